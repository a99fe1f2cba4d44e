// vxstring against std::string: one-character appends, assignment, find, and
// Format against snprintf into a std::string.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "foundation/vxstring.h"

namespace {

// Builds an n-character string from empty one push_back at a time, so every regrowth of the buffer
// is timed; i & 15 cycles the characters through 'a' to 'p', e.g. i = 17 gives 'b'.
template <class S>
void BM_AppendChar(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    S s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + (i & 15)));
    // Passing the data pointer to DoNotOptimize keeps the built string from being dropped as
    // unused work.
    benchmark::DoNotOptimize(s.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
// Range(16, 1 << 14) runs lengths 16, 128, 1024, 8192 and 16384 with the library's default factor
// of 8.
BENCHMARK_TEMPLATE(BM_AppendChar, vxstring)->Range(16, 1 << 14);
BENCHMARK_TEMPLATE(BM_AppendChar, std::string)->Range(16, 1 << 14);

// A large text built a character at a time, and eight characters at a time,
// from an empty string: the growth of the block behind the capacity keeps
// this linear.
template <class S>
void BM_Build_PushBack(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    S s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + (i & 15)));
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK_TEMPLATE(BM_Build_PushBack, vxstring)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Build_PushBack, std::string)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

template <class S>
void BM_Build_Append8(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    S s;
    // Both arguments are multiples of 8, so each pass appends exactly n bytes, matching the bytes
    // reported below.
    for (std::size_t i = 0; i < n; i += 8) s += "abcdefgh";
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK_TEMPLATE(BM_Build_Append8, vxstring)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Build_Append8, std::string)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

template <class S>
void BM_Assign(benchmark::State& state) {
  // The long text is made once outside the timed loop, so only the assignments are timed.
  const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
  // s outlives the iterations, so each long assignment after the first can reuse the capacity the
  // earlier ones left.
  S s;
  for (auto _ : state) {
    s = text.c_str();
    benchmark::DoNotOptimize(s.data());
    s = "short";
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK_TEMPLATE(BM_Assign, vxstring)->Range(8, 4096);
BENCHMARK_TEMPLATE(BM_Assign, std::string)->Range(8, 4096);

template <class S>
void BM_Find(benchmark::State& state) {
  std::string text;
  while (text.size() < static_cast<std::size_t>(state.range(0))) text += "the quick brown fox jumps over ";
  text += "needle";
  const S s(text.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(s.find("needle"));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK_TEMPLATE(BM_Find, vxstring)->Range(64, 1 << 16);
BENCHMARK_TEMPLATE(BM_Find, std::string)->Range(64, 1 << 16);

void BM_Format_VxString(benchmark::State& state) {
  vxstring s;
  for (auto _ : state) {
    // Uses the same format and arguments as the snprintf benchmark below, so both produce the same
    // text.
    s.Format("%s: %d items at %.2f (%08x)", "result page", 1234, 3.14159, 0xBEEFu);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_Format_VxString);

void BM_Format_SnprintfStdString(benchmark::State& state) {
  std::string s;
  for (auto _ : state) {
    // The sizing call with a null buffer writes nothing and returns the length. The second call
    // writes those n characters plus a terminator into the size() + 1 bytes that std::string
    // keeps.
    int n = std::snprintf(nullptr, 0, "%s: %d items at %.2f (%08x)", "result page", 1234, 3.14159, 0xBEEFu);
    s.resize(static_cast<std::size_t>(n));
    std::snprintf(&s[0], s.size() + 1, "%s: %d items at %.2f (%08x)", "result page", 1234, 3.14159, 0xBEEFu);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_Format_SnprintfStdString);

}  // namespace
