// The settings schema tables. Each row is one registration; rows are in the
// order in which the start-up writes them. Mode letters: I writes a missing
// key only, A rewrites at every start, V718/V604/V608/V613 rewrite when the
// settings file comes from a version below the threshold (see
// settings_schema_internal.h).
#include "settings/settings_schema_internal.h"

#include <cstdlib>
#include <iterator>

namespace vx::detail {
namespace {

using K = SchemaKind;
using M = SchemaMode;
using S = SchemaSource;

constexpr M I = M::kIfMissing;
constexpr M A = M::kAlways;
constexpr M V718 = M::kV718;
constexpr M V604 = M::kV604;
constexpr M V608 = M::kV608;
constexpr M V613 = M::kV613;

// Integer constant row: the positional initializer follows SchemaEntry's field order, the unused
// double and text fields stay zero and null, and the source is kConstant.
constexpr SchemaEntry Int(const char* name, int value, M mode) {
  return {name, K::kInt, mode, value, 0.0, nullptr, S::kConstant};
}
constexpr SchemaEntry Dbl(const char* name, double value, M mode) {
  return {name, K::kDouble, mode, 0, value, nullptr, S::kConstant};
}
constexpr SchemaEntry Txt(const char* name, const char* value, M mode) {
  return {name, K::kText, mode, 0, 0.0, value, S::kConstant};
}
// Row whose value RegisterSchemaBlock takes from StartupValues at registration instead of the
// table; text is used only by kEngineModule rows, as the module's base name.
constexpr SchemaEntry Derived(const char* name, K kind, M mode, S source, const char* text = nullptr) {
  return {name, kind, mode, 0, 0.0, text, source};
}

// Font-and-colour texts: colours, height, width, escapement, orientation,
// weight, italic, underline, strike-out, charset, precisions, quality,
// pitch and family, face.
constexpr const char kAppearanceBold[] = "4194432 16777215 -12 0 0 0 700 0 0 0 0 3 2 1 34 Microsoft Sans Serif";
// Differs from the bold text only in the weight field, 400 instead of 700.
constexpr const char kAppearanceNormal[] = "4194432 16777215 -12 0 0 0 400 0 0 0 0 3 2 1 34 Microsoft Sans Serif";

// Registered first with the conditions of the current version, and again after a file older than
// 3.0 has been deleted, so the new file also starts with its checksum path.
constexpr SchemaEntry kChecksum[] = {
    Derived("system_chksm", K::kText, A, S::kChecksumFile),
};

// version_number is rewritten here at every start, so Initialize reads the old version before this
// block. data_dir must stay last, as the test checks, and the backup offer reads it right after
// this block.
constexpr SchemaEntry kBlock1[] = {
    Int("display_NoShowWelcome", 1, A),
    Int("display_search_help_off", 0, I),
    Dbl("version_number", 7.419, A),
    Int("preread_yardstick", 0, I),
    Int("preread_minNumYardstickKeywords", 2, I),
    Int("preread_minNumYardstickKeywordsUnique", 1, I),
    Int("preread_minNumComponentKeywords", 3, I),
    Int("preread_minNumComponentKeywordsUnique", 1, I),
    Int("preread_useParagraphsAsComponentEnds", 1, I),
    Int("preread_useStemming", 1, I),
    Int("preread_iLengthyAnalysisWarning", 30, I),
    Int("preread_iAnalysisUpperBoundary", 200, I),
    Int("search_fixed_chunk_size_defined", 0, I),
    Int("search_max_results_per_search", 20, I),
    Int("search_max", 30, I),
    Int("search_pubmed_results", 35, I),
    Int("search_numberParallelDownloads", 10, I),
    Int("search_numberParallelProcLoops", 10, I),
    Int("search_MaxDownloadSize", 1024, I),
    Int("search_MaxDownloadTime", 30, I),
    Int("search_internal_term_limit", 10000, I),
    Int("search_timeout", 40, I),
    Int("search_PsSearchInterval", 2, I),
    Int("search_DeleteIntermidiateResults", 1, I),
    Int("search_PsSnooze", 1, I),
    Int("search_HwDepth", 3, A),
    Int("search_HwPack", 1, I),
    Int("search_HwDelay", 30, I),
    Int("search_ElsDepth", 50, A),
    Int("search_ElsPack", 1, I),
    Int("search_ElsDelay", 15, I),
    Int("search_AcsDepth", 50, A),
    Int("search_AcsPack", 1, I),
    Int("search_AcsDelay", 15, I),
    Int("search_searchtype", 2, I),
    Int("search_retryAttempts", 3, I),
    Txt("annotation_keyword1", "Project", I),
    Txt("annotation_keyword2", "Collaborator", I),
    Txt("annotation_keyword3", "Publication", I),
    Txt("annotation_keyword4", "References", I),
    Txt("annotation_keyword5", "Related to", I),
    Txt("annotation_descritpiontitle", "Description", I),
    Int("display_resultlistoptions", 0, I),
    Int("publish_term_limit", 20, I),
    Int("publish_algorithm0_term_limit", 20, I),
    Int("publish_algorithm1_term_limit", 20, I),
    Int("publish_calculate_workspace_connections", 0, I),
    Int("publish_exclude_same_query", 1, I),
    Int("enrich_weight_complete_components", 2, I),
    Int("display_enrichment_times", 0, I),
    Int("display_WeightsAsSums", 0, I),
    Int("MWT_max_mwts", 30, I),
    Int("MWT_MultiWord", 2, I),
    Int("MWT_max_words_per_mwt", 20, I),
    Txt("daro_ruve_home_base", "", A),
    Derived("data_dir", K::kText, I, S::kDataFolder),
};

// Written after the backup offer has reopened the batch; most rows only fill missing keys.
constexpr SchemaEntry kBlock3[] = {
    Int("enrich_getupdate_depth", 1, I),
    Int("pathfinder_type", 0, I),
    Int("search_internal_on", 0, A),
    Txt("search_file_path", "", I),
    Txt("search_last_search", "", I),
    Int("search_default_stop", 0, I),
    Int("search_stoplist_on", 1, I),
    Int("search_show_mask", 0x44160, A),
    Int("doc_term_show_mask", -1, I),
    Int("search_term_show_mask", -1, I),
    Int("logging_on", 0, I),
    Int("logging_trace_level", 4, I),
    Int("system_save_as_text_too", 0, I),
    Int("display_algorithm_terms", 0, I),
    Int("display_stemmed_MWTs", 0, I),
    Int("display_PdfMarkup", 1, I),
    Int("display_PdfSeparateWnd", 0, I),
    Int("display_ws_folder_document_count", 1, I),
    Int("display_viewallEdges", 0, I),
    Int("display_viewSelectedEdges", 0, I),
    Int("display_viewWeights", 0, I),
    Int("display_showHighlights", 1, I),
    Int("display_browserHistorySize", 10, I),
    Int("system_add_pdf_extension", 0, I),
    Int("system_dis_indexing", 0, I),
    Int("display_export_warning_limit", 0x100000, I),
    Int("display_results_stack", 1, I),
};

// Example with old 7.0: v718 holds, so the V718 rows overwrite, both cache rows are written
// always, and the two V718IfMissing rows only fill gaps. With old 7.3 the V718 rows only fill gaps
// and the cache rows are skipped, leaving the caches to kBlock10.
constexpr SchemaEntry kBlock5[] = {
    Int("system_ws_cache", 3, M::kAlwaysIfV718),
    Int("system_search_cache", 5, M::kAlwaysIfV718),
    Txt("display_sr_ColumnsOrder", "0 1 2 3 4 5 7 6 8 9 10 12 11", V718),
    Int("display_results_sort_column", 4, V718),
    Int("display_results_sort_descending", 1, V718),
    Int("display_component_lines", 3, M::kV718IfMissing),
    Int("display_results_stack", 1, V718),
    Int("display_search_component_lines", 0, M::kV718IfMissing),
    Int("display_AddTenthPercent", -44, V718),
    Int("display_SaveTenthPercent", -30, V718),
    Int("display_NumberTenthPercent", -30, V718),
    Int("display_IntExtTenthPercent", -40, V718),
    Int("display_TitleTenthPercent", -620, V718),
    Int("display_AuthorTenthPercent", -105, V718),
    Int("display_ScoreTenthPercent", -57, V718),
    Int("display_AdjustedScoreTenthPercent", -37, V718),
    Int("display_UrlTenthPercent", -202, V718),
    Int("display_SourceTenthPercent", -60, V718),
    Int("display_FileSizeTenthPercent", -60, V718),
    Int("display_DateTenthPercent", -70, V718),
    Int("display_QueryTenthPercent", -110, V718),
    Int("display_EngineTenthPercent", -147, V718),
    Int("display_StateTenthPercent", -60, V718),
    Int("display_DownloadTimeTenthPercent", -60, V718),
    Int("display_RankTenthPercent", -90, V718),
    Int("display_HighlightCountTenthPercent", -80, V718),
    Int("display_ConceptCountTenthPercent", -80, V718),
    Int("display_PathfinderScoreTenthPercent", -57, V718),
    Int("display_PrereadScoreTenthPercent", -80, V718),
    Int("display_WordCountTenthPercent", -40, I),
};

// V604 needs 0 < old < 6.04, so an old version of exactly 6.04 writes these rows only when
// missing. The last five rows are always IfMissing.
constexpr SchemaEntry kBlock6[] = {
    Txt("display_ws_ColumnsOrder", "0 1 2 3 4 5 6 7 8 9 10 11", V604),
    Int("display_ws_component_lines", 0, V604),
    Int("display_ws_SaveTenthPercent", -30, V604),
    Int("display_ws_NumberTenthPercent", -30, V604),
    Int("display_ws_IntExtTenthPercent", -40, V604),
    Int("display_ws_AuthorTenthPercent", -105, V604),
    Int("display_ws_TitleTenthPercent", -536, V604),
    Int("display_ws_AdjustedScoreTenthPercent", -47, V604),
    Int("display_ws_UrlTenthPercent", -202, V604),
    Int("display_ws_SourceTenthPercent", -60, V604),
    Int("display_ws_FileSizeTenthPercent", -60, V604),
    Int("display_ws_DateTenthPercent", -70, V604),
    Int("display_ws_QueryTenthPercent", -110, V604),
    Int("display_ws_DownloadTimeTenthPercent", -60, V604),
    Int("display_ws_HighlightCountTenthPercent", -80, V604),
    Int("display_ws_ConceptCountTenthPercent", -80, V604),
    Int("display_ws_PathfinderScoreTenthPercent", -57, V604),
    Int("display_ws_ScoreTenthPercent", -105, V604),
    Int("display_ws_PrereadScoreTenthPercent", -80, V604),
    Int("display_ws_WordCountTenthPercent", -40, I),
    Int("display_ws_sort_column", 3, I),
    Int("display_ws_sort_descending", 1, I),
    Int("display_ws_stack", 0, I),
    Int("display_ws_icon", 0, I),
};

// Initialize registers these only while engineDLLs_main is still empty, and that key is filled at
// every start by kEngineModules right after.
constexpr SchemaEntry kDefaultEngines[] = {
    Txt("engines_engine0", "fgcd5dforjf4j9q7m6g2aoofs8", I),
    Txt("engines_engine1", "0b6c6t4qg5fkd15r3cr66d7ieg", I),
    Txt("engines_engine2", "ojdqrajl7bsk3avk5f7ol8ph68", I),
};

// The text is a base name; EngineModulePath joins the module folder, the name and the platform's
// module extension, and mode A refreshes the path at every start.
constexpr SchemaEntry kEngineModules[] = {
    Derived("engineDLLs_main", K::kText, A, S::kEngineModule, "semain"),
    Derived("engineDLLs_science", K::kText, A, S::kEngineModule, "sescience"),
    Derived("engineDLLs_legal", K::kText, A, S::kEngineModule, "selegal"),
    Derived("engineDLLs_index", K::kText, A, S::kEngineModule, "seindex"),
};

// Only the left-pane share is rewritten at every start; the other shares keep the user's value.
constexpr SchemaEntry kBlock8[] = {
    Int("display_viewRawResults", 0, I),
    Int("display_percent_list", 100, I),
    Int("display_percent_browser", 0, I),
    Int("display_percent_last_list", 47, I),
    Int("display_last_list_id", 1, I),
    Int("display_percent_left_pane", 17, A),
    Int("display_percent_components", 50, I),
};

// V608 has no lower bound, so a file without a version (old -1.0) also rewrites the first three
// rows.
constexpr SchemaEntry kBlock9[] = {
    Txt("display_Unviewed_Results_appearance", kAppearanceBold, V608),
    Txt("display_Viewed_Results_appearance", kAppearanceNormal, V608),
    Txt("display_ws_element_appearance", kAppearanceBold, V608),
    Txt("display_ws_viewed_element_appearance", kAppearanceNormal, I),
    Txt("display_complete_highlight_appearance", "0 16777215 -13 0 0 0 400 0 0 0 0 1 2 1 34 MS Sans Serif", I),
    Txt("display_partial_highlight_appearance", "8421376 16777215 -13 0 0 0 400 0 0 0 0 1 2 1 34 MS Sans Serif", I),
    Txt("display_browser_complete_highlight_appearance", "0 10485759 -13 0 0 0 400 0 0 0 0 1 2 1 34 MS Sans Serif", I),
    Txt("display_browser_partial_highlight_appearance", "0 16773606 -13 0 0 0 400 0 0 0 0 1 2 1 34 MS Sans Serif", I),
    Txt("display_concept_appearance", "4194368 16777215 -13 0 0 0 400 0 0 0 0 1 2 1 34 MS Sans Serif", I),
    Txt("display_collapsed_appearance", "10485760 12632256 -12 0 0 0 400 0 0 0 0 3 2 1 34 Arial", I),
    Txt("display_tab_appearance", "0 14465208 -11 0 0 0 700 0 0 0 0 1 2 1 34 MS Sans Serif", I),
    Txt("display_inactive_tab_appearance", "0 12632256 -11 0 0 0 400 0 0 0 0 1 2 1 34 MS Sans Serif", I),
};

// Colours are COLORREF values, 0x00BBGGRR.
constexpr SchemaEntry kBlock10[] = {
    Int("display_analysis_never_displayed", 1, I),
    Int("display_highlight_stop", 0, I),
    Int("display_stop_color", 255, I),
    Int("display_highlight_URL", 0, I),
    Int("display_URL_color", 0xFF0000, I),
    Int("display_highlight_key", 0, I),
    Int("display_keyword_color", 0x408000, I),
    Int("display_search_component_indent", 125, I),
    Int("display_ws_component_indent", 125, I),
    Int("system_ws_cache", 3, I),
    Int("system_search_cache", 5, I),
    Dbl("dochash_simil_param1", 1.1, I),
    Dbl("dochash_simil_param2", 1.1, I),
};

// Initialize fills user name, company and cookies into the StartupValues just before this block,
// with browser version and build 0. The build number is written as text by std::to_string, and
// user_name and user_company stay as the user left them.
constexpr SchemaEntry kUser[] = {
    Derived("user_IeVersion", K::kInt, A, S::kBrowserVersion),
    Derived("user_IeBuild", K::kText, A, S::kBrowserBuild),
    Int("user_CheckIeVersion", 1, I),
    Derived("user_name", K::kText, I, S::kUserName),
    Derived("user_company", K::kText, I, S::kUserCompany),
    Derived("user_cookies", K::kText, A, S::kUserCookies),
};

// Raises the parallelism values that kBlock1 sets to 10 only when missing. Old 7.1 writes 50 here;
// old 7.2 or a file without a version skips both rows.
constexpr SchemaEntry kBlock12[] = {
    Int("search_numberParallelDownloads", 50, M::kAlwaysIfV71),
    Int("search_numberParallelProcLoops", 50, M::kAlwaysIfV71),
};

// V613 has no lower bound either, so old versions -1.0 and 0.0 rewrite these weights as well.
constexpr SchemaEntry kBlock13[] = {
    Int("HW_SEEmbo", 205, V613),
    Int("HW_SEEndocrin", 205, V613),
    Int("HW_SEEndocrinRev", 205, V613),
    Int("HW_SEJbc", 205, V613),
    Int("HW_SEJcb", 205, V613),
    Int("HW_SEMcb", 205, V613),
    Int("HW_SEMmbr", 205, V613),
    Int("HW_SEMolEndocrin", 205, V613),
    Int("HW_SEgendev", 205, V613),
    Int("HW_SEgenres", 205, V613),
    Int("HW_SEjb", 205, V613),
    Int("HW_SEjvi", 205, V613),
    Int("HW_SEnar", 205, V613),
    Int("HW_SEplantcell", 205, V613),
    Int("HW_SEpph", 205, V613),
    Int("HW_SESciMag", 205, V613),
    Int("HW_SEPnas", 105, V613),
};

// Registered at step 12 and again by SeedCatalogs. Because both registrations use IfMissing, the
// repeat writes only keys that are still absent.
constexpr SchemaEntry kChannelBase[] = {
    Txt("ChannelBase_ovid_base", "http://gateway.ovid.com/autologin.html", I),
    Txt("ChannelBase_ovid_server", "http://gateway.ovid.com/gw2/ovidweb.cgi?", I),
};

// N is deduced from the array's type, so a row added to a table changes its count without further
// edits.
template <std::size_t N>
constexpr SchemaBlock Block(const SchemaEntry (&rows)[N]) {
  // The block points into the static array; nothing is copied and the rows live for the whole
  // program.
  return {rows, N};
}

}  // namespace

// One named block per registration step, in the order Initialize and SeedCatalogs use them. Block
// and the rows are constexpr, so these objects are constant-initialized and valid before any
// dynamic initialization runs.
const SchemaBlock kSchemaChecksum = Block(kChecksum);
const SchemaBlock kSchemaBlock1 = Block(kBlock1);
const SchemaBlock kSchemaBlock3 = Block(kBlock3);
const SchemaBlock kSchemaBlock5 = Block(kBlock5);
const SchemaBlock kSchemaBlock6 = Block(kBlock6);
const SchemaBlock kSchemaDefaultEngines = Block(kDefaultEngines);
const SchemaBlock kSchemaEngineModules = Block(kEngineModules);
const SchemaBlock kSchemaBlock8 = Block(kBlock8);
const SchemaBlock kSchemaBlock9 = Block(kBlock9);
const SchemaBlock kSchemaBlock10 = Block(kBlock10);
const SchemaBlock kSchemaUser = Block(kUser);
const SchemaBlock kSchemaBlock12 = Block(kBlock12);
const SchemaBlock kSchemaBlock13 = Block(kBlock13);
const SchemaBlock kSchemaChannelBase = Block(kChannelBase);

// The same fourteen arrays in the same order as the named blocks, each wrapped again by Block; the
// tests walk this list to count calls and names.
const SchemaBlock kSchemaAllBlocks[] = {
    Block(kChecksum), Block(kBlock1),  Block(kBlock3),  Block(kBlock5),         Block(kBlock6),
    Block(kDefaultEngines), Block(kEngineModules), Block(kBlock8), Block(kBlock9), Block(kBlock10),
    Block(kUser),     Block(kBlock12), Block(kBlock13), Block(kChannelBase),
};
// std::size on the array, so the count follows any edit of the list above.
const std::size_t kSchemaAllBlockCount = std::size(kSchemaAllBlocks);

// Must match the version_number literal in kBlock1; the test compares CurrentVersion with 7.419.
const char kCurrentVersionText[] = "7.419";

// Parses the text without an end pointer, giving the same double as the literal 7.419.
double CurrentVersion() { return std::strtod(kCurrentVersionText, nullptr); }

// SeedCatalogs compares the part of "SearchEngineCatalogDef My Documents_item0" before the comma
// with this text, and writes it back followed by a comma and the folder's item number.
const char kLocalDirectoryEngineGuid[] = "6v1vs2ce5u04p7su71u7qonmvc";

// Every comparison with NaN is false, so a version that is not a number meets no condition.
VersionConditions VersionConditions::For(double old) {
  VersionConditions c;
  // The lower bound keeps files without a version (-1.0) and version 0 out of V718 and V604.
  c.v718 = old > 0 && old < 7.18;
  c.v604 = old > 0 && old < 6.04;
  c.v608 = old < 6.08;
  c.v613 = old < 6.13;
  // Inclusive: old exactly 7.1 still meets v71.
  c.v71 = old <= 7.1;
  return c;
}

// Returns false only for kAlwaysIfV718 and kAlwaysIfV71 whose condition fails, or for an
// out-of-range mode. The group modes return true with *always set to their condition, so a failed
// condition falls back to an IfMissing write instead of a skip.
bool ResolveSchemaMode(SchemaMode mode, const VersionConditions& c, bool* always) {
  switch (mode) {
    case SchemaMode::kIfMissing: *always = false; return true;
    case SchemaMode::kAlways: *always = true; return true;
    case SchemaMode::kV718: *always = c.v718; return true;
    case SchemaMode::kV604: *always = c.v604; return true;
    case SchemaMode::kV608: *always = c.v608; return true;
    case SchemaMode::kV613: *always = c.v613; return true;
    // Both branches of the V718 group write this row only when missing, so the condition is not
    // consulted.
    case SchemaMode::kV718IfMissing: *always = false; return true;
    // Example with old 7.3: v718 is false, the row is skipped, and *always is left set to true
    // without being used.
    case SchemaMode::kAlwaysIfV718: *always = true; return c.v718;
    case SchemaMode::kAlwaysIfV71: *always = true; return c.v71;
  }
  // Reached only when mode holds a value outside the nine enumerators; RegisterSchemaBlock then
  // skips the row.
  return false;
}

}  // namespace vx::detail
