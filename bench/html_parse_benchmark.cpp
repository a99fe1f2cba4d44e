// The HTML tokenizer on real result and documentation pages, walked the way
// the default results parser walks them (every token; GetParam("href") on
// each a tag; the text up to its /a), side by side with libxml2's HTML parser
// in SAX mode doing the same walk, and with the limit: reading the file and
// finding every '<' with memchr.
//
// The pages are read at run time from the folder named by VX_BENCH_PAGES
// (default ../shared/bench-pages, relative to the current folder); without
// it the benchmarks are not registered. Reported: bytes per second and links
// per second, for all pages together and for each page. The *_Tokens pair
// reads every token and does nothing else (libxml2 with callbacks that only
// count), which separates the tokenizer from the work of the walk (string
// copies and comparisons in the caller).
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/vxstring.h"
#include "html/html_parse.h"

namespace {

struct Page {
  std::string name;
  std::string path;
  std::int64_t bytes;
};

// What the default results parser does with one page; returns the number of
// links it would record.
__attribute__((noinline)) std::int64_t WalkWithHtmlParse(const char* path) {
  std::int64_t links = 0;
  CHtmlParse parser;
  parser.Load(path);
  while (!parser.GetEof()) {
    if (parser.GetIsTag() && parser.GetTagName() == "a") {
      const vxstring href = parser.GetParam("href", "");
      if (!href.empty()) {
        // The title grows as std::string does, on both sides, in a buffer
        // kept from page to page: what is measured is the tokenizer, not the
        // growth rule or the allocations of the string that collects the
        // text (a link left open collects the rest of the page).
        static std::string title;
        title.clear();
        parser.Next();
        while (!parser.GetEof()) {
          if (!parser.GetIsTag()) {
            const vxstring text = parser.GetText();
            title.append(text.data(), text.size());
          } else if (parser.GetTagName() == "/a")
            break;
          parser.Next();
        }
        benchmark::DoNotOptimize(title.data());
        if (href[0] != '/') ++links;
      }
    }
    parser.Next();
  }
  return links;
}

// Every token and nothing else: the tokenizer's own share of the walk.
__attribute__((noinline)) std::int64_t TokensWithHtmlParse(const char* path) {
  std::int64_t tags = 0;
  CHtmlParse parser;
  parser.Load(path);
  for (; !parser.GetEof(); parser.Next()) tags += parser.GetIsTag();
  return tags;
}

// The same walk with libxml2's SAX callbacks.
struct SaxWalk {
  std::int64_t links = 0;
  bool in_link = false;
  bool relative = false;
  std::string& title = KeptTitle();
  static std::string& KeptTitle() {
    static std::string title;
    return title;
  }
};

void SaxStart(void* ctx, const xmlChar* name, const xmlChar** attributes) {
  auto* walk = static_cast<SaxWalk*>(ctx);
  if (std::strcmp(reinterpret_cast<const char*>(name), "a") != 0 || attributes == nullptr) return;
  for (const xmlChar** a = attributes; a[0] != nullptr; a += 2) {
    if (std::strcmp(reinterpret_cast<const char*>(a[0]), "href") == 0 && a[1] != nullptr && a[1][0] != 0) {
      walk->in_link = true;
      walk->relative = a[1][0] == '/';
      walk->title.clear();
    }
  }
}

void SaxEnd(void* ctx, const xmlChar* name) {
  auto* walk = static_cast<SaxWalk*>(ctx);
  if (walk->in_link && std::strcmp(reinterpret_cast<const char*>(name), "a") == 0) {
    benchmark::DoNotOptimize(walk->title.data());
    if (!walk->relative) ++walk->links;
    walk->in_link = false;
  }
}

void SaxCharacters(void* ctx, const xmlChar* text, int length) {
  auto* walk = static_cast<SaxWalk*>(ctx);
  if (walk->in_link) walk->title.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

void SaxQuiet(void*, const char*, ...) {}

__attribute__((noinline)) std::int64_t WalkWithLibxml2(const char* path) {
  htmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.startElement = SaxStart;
  sax.endElement = SaxEnd;
  sax.characters = SaxCharacters;
  sax.warning = SaxQuiet;
  sax.error = SaxQuiet;
  SaxWalk walk;
  htmlParserCtxtPtr ctxt = htmlCreateFileParserCtxt(path, nullptr);
  if (ctxt == nullptr) return 0;
  htmlCtxtUseOptions(ctxt, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  std::memcpy(ctxt->sax, &sax, sizeof sax);
  ctxt->userData = &walk;
  htmlParseDocument(ctxt);
  ctxt->userData = nullptr;
  htmlFreeParserCtxt(ctxt);
  return walk.links;
}

// libxml2's parser with callbacks that only count the elements.
void SaxCount(void* ctx, const xmlChar*, const xmlChar**) { ++*static_cast<std::int64_t*>(ctx); }

__attribute__((noinline)) std::int64_t TokensWithLibxml2(const char* path) {
  htmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.startElement = SaxCount;
  sax.warning = SaxQuiet;
  sax.error = SaxQuiet;
  std::int64_t tags = 0;
  htmlParserCtxtPtr ctxt = htmlCreateFileParserCtxt(path, nullptr);
  if (ctxt == nullptr) return 0;
  htmlCtxtUseOptions(ctxt, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  std::memcpy(ctxt->sax, &sax, sizeof sax);
  ctxt->userData = &tags;
  htmlParseDocument(ctxt);
  ctxt->userData = nullptr;
  htmlFreeParserCtxt(ctxt);
  return tags;
}

// The limit: read the file, find every '<'.
__attribute__((noinline)) std::int64_t ReadAndFindTags(const char* path) {
  static std::vector<char> buffer(64 * 1024);
  std::int64_t tags = 0;
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return 0;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
    const char* p = buffer.data();
    const char* end = p + n;
    while ((p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)))) != nullptr) {
      ++tags;
      ++p;
    }
  }
  std::fclose(f);
  return tags;
}

template <std::int64_t (*Walk)(const char*)>
void RunWalk(benchmark::State& state, const std::vector<Page>& pages, bool count_links) {
  std::int64_t links = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (const Page& page : pages) {
      links += Walk(page.path.c_str());
      bytes += page.bytes;
    }
  }
  state.SetBytesProcessed(bytes);
  if (count_links) state.counters["links"] = benchmark::Counter(static_cast<double>(links), benchmark::Counter::kIsRate);
}

std::vector<Page> FindPages() {
  const char* env = std::getenv("VX_BENCH_PAGES");
  const std::filesystem::path folder = (env != nullptr && *env != '\0') ? env : "../shared/bench-pages";
  std::vector<Page> pages;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".html") continue;
    pages.push_back({entry.path().stem().string(), entry.path().string(),
                     static_cast<std::int64_t>(entry.file_size(ec))});
  }
  std::sort(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.name < b.name; });
  return pages;
}

int Register() {
  static const std::vector<Page> pages = FindPages();
  if (pages.empty()) {
    std::fprintf(stderr, "html_parse_benchmark: no pages (set VX_BENCH_PAGES); skipped\n");
    return 0;
  }
  xmlInitParser();
  CHtmlParse::InitGlobalHackTable();
  auto add = [](const std::string& suffix, const std::vector<Page>& set) {
    benchmark::RegisterBenchmark(("BM_HtmlParse_Walk/" + suffix).c_str(),
                                 [set](benchmark::State& s) { RunWalk<WalkWithHtmlParse>(s, set, true); });
    benchmark::RegisterBenchmark(("BM_Libxml2Sax_Walk/" + suffix).c_str(),
                                 [set](benchmark::State& s) { RunWalk<WalkWithLibxml2>(s, set, true); });
    benchmark::RegisterBenchmark(("BM_Limit_ReadMemchr/" + suffix).c_str(),
                                 [set](benchmark::State& s) { RunWalk<ReadAndFindTags>(s, set, false); });
  };
  add("all", pages);
  benchmark::RegisterBenchmark("BM_HtmlParse_Tokens/all",
                               [](benchmark::State& s) { RunWalk<TokensWithHtmlParse>(s, pages, false); });
  benchmark::RegisterBenchmark("BM_Libxml2Sax_Tokens/all",
                               [](benchmark::State& s) { RunWalk<TokensWithLibxml2>(s, pages, false); });
  for (const Page& page : pages) add(page.name, {page});
  return 0;
}

const int registered = Register();

}  // namespace
