// The search-engine framework's hot paths: the default result parser over
// pages of growing size, the counting lock taken and given back, and finding
// a resource by ID in the set of all resources (a linear walk, as catalogs
// load their items).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "searchengine/se_handler.h"
#include "searchengine/se_resource.h"
#include "searchengine/se_results.h"

namespace {

// Makes the protected counting-lock calls public for the benchmarks below and gives the handler a
// fixed engine ID.
class BenchHandler : public CSEHandlerImpl {
 public:
  const char* GetEngineGuid() override { return "benchengine000000000000000"; }
  using CSEHandlerImpl::LockSemaphore;
  using CSEHandlerImpl::UnlockSemaphore;
};

// A result page with `links` records, each with a summary paragraph.
std::string MakePage(int links) {
  std::string page = "<html><head><title>Results</title></head><body>\n";
  for (int i = 0; i < links; ++i) {
    // Each record has an absolute link with an entity in its query, bold markup inside the link
    // text, and a paragraph with an entity and italic markup after it.
    page += "<div class=\"result\"><a href=\"https://example.org/doc?id=" + std::to_string(i) +
            "&amp;from=search\" target=\"_blank\">Result <b>" + std::to_string(i) +
            "</b> of the search</a><p>Summary text with an entity &nbsp; and <i>markup</i>.</p></div>\n";
  }
  // The closing link's href starts with '/', unlike the records' links, and it is not counted in
  // the items reported.
  return page + "<a href=\"/next\">Next</a></body></html>\n";
}

void BM_ParseResultsFile_Links(benchmark::State& state) {
  const int links = static_cast<int>(state.range(0));
  // The process ID in the name keeps two benchmark runs at once from writing the same file.
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("vxbase_bench_page_" + std::to_string(::getpid()) + ".html");
  {
    std::ofstream out(path, std::ios::binary);
    out << MakePage(links);
  }
  BenchHandler handler;
  for (auto _ : state) {
    // A new results object each iteration, so every parse starts with no URLs recorded.
    CSEResultsImpl results;
    handler.ParseResultsFile("", path.c_str(), results);
    unsigned int count = 0;
    results.GetURLCount(count);
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
  state.SetItemsProcessed(state.iterations() * links);
  std::filesystem::remove(path);
}
// With the default multiplier of 8 this runs pages of 8, 64, 512 and 4096 records.
BENCHMARK(BM_ParseResultsFile_Links)->Range(8, 4096);

void BM_CountingLock_LockUnlock(benchmark::State& state) {
  ULONG wait = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(BenchHandler::LockSemaphore("bench-lock", 4, 10, wait));
    BenchHandler::UnlockSemaphore("bench-lock");
  }
}
// Every thread uses the same name, so with 2 or 4 threads they compete for one lock.
BENCHMARK(BM_CountingLock_LockUnlock)->ThreadRange(1, 4);

void BM_CountingLock_Refused(benchmark::State& state) {
  ULONG wait = 0;
  // This first call is made before timing starts, so every timed call finds the name already used.
  BenchHandler::LockSemaphore("bench-lock-full", 0, 10, wait);
  for (auto _ : state) benchmark::DoNotOptimize(BenchHandler::LockSemaphore("bench-lock-full", 0, 10, wait));
}
BENCHMARK(BM_CountingLock_Refused);

void BM_ResourceSet_FindById(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<SEResource*> owned;
  SEResourceSet all;
  for (int i = 0; i < n; ++i) {
    owned.push_back(new SEResource(SEResourceID("abcdefghij0123456789abcdef", i), nullptr, "r"));
    all.add(owned.back());
  }
  // Searching for the last resource added, from begin(), makes the walk visit all n entries if the
  // set keeps the order they were added in.
  const SEResourceID last("abcdefghij0123456789abcdef", n - 1);
  for (auto _ : state) benchmark::DoNotOptimize(all.find_by_id(all.begin(), last));
  for (SEResource* r : owned) r->Release();
}
BENCHMARK(BM_ResourceSet_FindById)->Range(8, 1024);

}  // namespace
