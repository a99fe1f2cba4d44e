// The names of the catalogs that SEResourceCatalogSet::Load keeps; the
// tool checks a new catalog's name against them.
#ifndef VXBASE_SEARCHENGINE_SE_CATALOG_NAMES_INTERNAL_H
#define VXBASE_SEARCHENGINE_SE_CATALOG_NAMES_INTERNAL_H

#include <cstring>

namespace vx::detail {

// The only catalog names that SEResourceCatalogSet::Load keeps (exact text).
inline constexpr const char* kKnownCatalogNames[] = {
    "PubMed",
    "ATS - American Thoracic Society",
    "Biosis Ovid Countway Library",
    "ECommons",
    "EMBASE Ovid Countway Library",
    "General WEB",
    "MEDLINE Ovid MGH - Vizodud full articles",
    "MEDLINE Ovid (On-Site or VPN)",
    "PubMed - Vizodud",
    "PubMed - RUVE VOVE and DARO",
    "PubMed - Johns Hopkins",
    "PubMed - MGH Treadwell Library",
    "PubMed - NIH Library",
    "PubMed - Stanford",
    "SCI - Countway Digital Library",
    "US PTO",
    "PubMed - UCSF",
    "CRISP",
    "PubMed - Chiron Library",
    "NCBI",
    "Federated Search",
    "PubMed - Vevidoda",
    "Google Scholar",
    "PubMed - Demo",
    "MEDLINE Ovid Vevidoda",
    "MEDLINE Ovid Demo",
    "US PTO Applications",
    "PDF Library Import",
};

inline bool IsKnownCatalogName(const char* name) {
  for (const char* known : kKnownCatalogNames)
    if (std::strcmp(known, name) == 0) return true;
  return false;
}

}  // namespace vx::detail

#endif
