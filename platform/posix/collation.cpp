// POSIX collation: strcoll_l with a locale object made once from the
// environment's LC_COLLATE (newlocale with ""), so the process's global
// locale (setlocale, which the library never calls) plays no part. When the
// environment names no installed locale, plain strcmp stands in for the "C"
// locale's byte order.
#include "platform/collation.h"

#include <locale.h>
#include <string.h>

namespace vx::platform {
namespace {
// Never freed: comparisons may run from static destructors.
locale_t UserCollation() {
  static const locale_t locale = newlocale(LC_COLLATE_MASK, "", static_cast<locale_t>(0));
  return locale;
}
}  // namespace

int CompareByUserCollation(const char* a, const char* b) {
  locale_t locale = UserCollation();
  if (locale == static_cast<locale_t>(0)) return strcmp(a, b);
  return strcoll_l(a, b, locale);
}

}  // namespace vx::platform
