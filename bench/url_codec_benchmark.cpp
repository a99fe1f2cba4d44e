// The URL codecs against libcurl's curl_easy_escape and curl_easy_unescape,
// on a short query text and on long mixed texts (mostly letters, with
// blanks, punctuation and bytes above 0x7F), in one run. Each encoder's
// output is the decoders' input. Bytes processed count the unencoded text.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

#include "foundation/url_codec.h"

namespace {

// A search text as an engine builds it, repeated up to `size` bytes.
std::string MixedText(std::size_t size) {
  static const char kPiece[] =
      "breast cancer AND (therapy OR \"gene expression\") 2005-2010 caf\xE9 r\xE9sum\xE9 x_y~z ";
  std::string text;
  while (text.size() < size) text += kPiece;
  text.resize(size);
  return text;
}

CURL* Curl() {
  static CURL* curl = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return curl_easy_init();
  }();
  return curl;
}

void BM_EncodeURL(benchmark::State& state) {
  const vxstring in(MixedText(static_cast<std::size_t>(state.range(0))).c_str());
  vxstring out;
  for (auto _ : state) {
    EncodeURL(in, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_EncodeSearch(benchmark::State& state) {
  const vxstring in(MixedText(static_cast<std::size_t>(state.range(0))).c_str());
  vxstring out;
  for (auto _ : state) {
    EncodeSearch(in, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_CurlEscape(benchmark::State& state) {
  const std::string in = MixedText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    char* out = curl_easy_escape(Curl(), in.data(), static_cast<int>(in.size()));
    benchmark::DoNotOptimize(out);
    curl_free(out);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_DecodeUrlData(benchmark::State& state) {
  vxstring encoded;
  EncodeSearch(vxstring(MixedText(static_cast<std::size_t>(state.range(0))).c_str()), encoded);
  vxstring out;
  for (auto _ : state) {
    DecodeUrlData(encoded.c_str(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_CurlUnescape(benchmark::State& state) {
  vxstring encoded;
  EncodeSearch(vxstring(MixedText(static_cast<std::size_t>(state.range(0))).c_str()), encoded);
  for (auto _ : state) {
    int length = 0;
    char* out = curl_easy_unescape(Curl(), encoded.c_str(), static_cast<int>(encoded.size()), &length);
    benchmark::DoNotOptimize(out);
    curl_free(out);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A malformed text: lone and truncated escapes everywhere.
void BM_DecodeUrlData_Malformed(benchmark::State& state) {
  std::string in;
  while (in.size() < static_cast<std::size_t>(state.range(0))) in += "%z%%4%";
  vxstring out;
  for (auto _ : state) {
    DecodeUrlData(in.c_str(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

BENCHMARK(BM_EncodeURL)->Arg(48)->Range(4096, 1 << 20);
BENCHMARK(BM_EncodeSearch)->Arg(48)->Range(4096, 1 << 20);
BENCHMARK(BM_CurlEscape)->Arg(48)->Range(4096, 1 << 20);
BENCHMARK(BM_DecodeUrlData)->Arg(48)->Range(4096, 1 << 20);
BENCHMARK(BM_CurlUnescape)->Arg(48)->Range(4096, 1 << 20);
BENCHMARK(BM_DecodeUrlData_Malformed)->Arg(4096);

}  // namespace
