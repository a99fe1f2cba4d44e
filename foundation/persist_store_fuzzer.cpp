// Fuzz target of the value-stream reader. The input's first bytes pick a
// sequence of typed reads; the rest becomes a file that a file store reads
// with them. Each value read is written to a second stream, which is then
// read back with the same sequence: the values must come back equal, and a
// failed text read must leave an empty text.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <type_traits>
#include <string>
#include <vector>

#include "foundation/file_store.h"
#include "foundation/persist_store.h"
#include "testing/memory_store.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

using vxtest::MemoryStore;

std::string Text(const vxstring& s) { return std::string(s.data(), s.size()); }
std::string Text(const CvxTextBuff& s) { return std::string(static_cast<const char*>(s)); }

template <typename C>
std::vector<std::string> Texts(const C& c) {
  std::vector<std::string> out;
  for (const auto& t : c) out.push_back(Text(t));
  return out;
}

bool Same(unsigned char a, unsigned char b) { return a == b; }
bool Same(bool a, bool b) { return a == b; }
bool Same(unsigned short a, unsigned short b) { return a == b; }
bool Same(int a, int b) { return a == b; }
bool Same(unsigned int a, unsigned int b) { return a == b; }
bool Same(long a, long b) { return a == b; }
bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Same(const SYSTEMTIME& a, const SYSTEMTIME& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Same(const vxstring& a, const vxstring& b) { return Text(a) == Text(b); }
bool Same(const CvxTextBuff& a, const CvxTextBuff& b) { return Text(a) == Text(b); }
template <typename C>
bool Same(const C& a, const C& b) {
  return Texts(a) == Texts(b);
}

bool IsEmpty(const vxstring& s) { return s.size() == 0; }
bool IsEmpty(const CvxTextBuff& s) { return s.size() == 0; }
template <typename T>
bool IsEmpty(const T&) { return true; }
template <typename T>
constexpr bool kIsText = std::is_same_v<T, vxstring> || std::is_same_v<T, CvxTextBuff>;

// Reads one T from `in`; on success writes it to `out` and reads it back
// from `check`, which `out` has filled by then.
template <typename T>
bool Step(IVXPersistStore& in, MemoryStore& out) {
  T value{};
  LONG hr = in.Read(value);
  if (FAILED(hr)) {
    Check(hr == E_FAIL);
    if constexpr (kIsText<T>) Check(IsEmpty(value));
    return false;
  }
  Check(hr == S_OK);
  Check(SUCCEEDED(out.Write(value)));
  T again{};
  Check(out.Read(again) == S_OK);
  Check(Same(value, again));
  return true;
}

bool StepOf(int kind, IVXPersistStore& in, MemoryStore& out) {
  switch (kind) {
    case 0: return Step<unsigned char>(in, out);
    case 1: return Step<bool>(in, out);
    case 2: return Step<unsigned short>(in, out);
    case 3: return Step<int>(in, out);
    case 4: return Step<unsigned int>(in, out);
    case 5: return Step<long>(in, out);
    case 6: return Step<double>(in, out);
    case 7: return Step<SYSTEMTIME>(in, out);
    case 8: return Step<CvxTextBuff>(in, out);
    case 9: return Step<vxstring>(in, out);
    case 10: return Step<std::vector<vxstring>>(in, out);
    case 11: return Step<std::set<vxstring>>(in, out);
    case 12: return Step<std::vector<CvxTextBuff>>(in, out);
    default: return Step<std::set<CvxTextBuff>>(in, out);
  }
}

// On a memory file system where there is one: rewriting a file on a disk
// file system thousands of times a second is what would be measured.
const std::string& FilePath() {
  static const std::string path =
      (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/persist_store_fuzzer.") +
      std::to_string(getpid());
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (size > 1 << 16) return 0;
  FuzzedDataProvider provider(data, size);
  std::vector<int> kinds(provider.ConsumeIntegralInRange<size_t>(1, 8));
  for (int& k : kinds) k = provider.ConsumeIntegralInRange(0, 13);
  const std::string content = provider.ConsumeRemainingBytesAsString();

  FILE* f = std::fopen(FilePath().c_str(), "wb");
  Check(f != nullptr);
  Check(std::fwrite(content.data(), 1, content.size(), f) == content.size());
  std::fclose(f);

  IVXFileStore store;
  Check(store.Open(FilePath().c_str(), IVXFileStore::eFileRead) == S_OK);
  // The open store keeps the content; no file outlives the run.
  std::remove(FilePath().c_str());
  MemoryStore out;
  for (int kind : kinds)
    if (!StepOf(kind, store, out)) break;
  Check(store.Close() == S_OK);
  return 0;
}
