/*
 * Tests the value-stream format through an in-memory store and through the file store. The
 * byte-exact test fixes the layout of every type; a file round trip is followed by reading every
 * truncated prefix of the same file; further tests feed bogus lengths and counts, the 256-element
 * cap on vectors of vxstring, the file store's open modes, and check that reopening, copying,
 * assigning and releasing a file store hold exactly one descriptor.
 */
#include "foundation/persist_store.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#endif

#include <cstring>
#include <functional>
#include <string>

#include "foundation/file_store.h"
#include "testing/memory_store.h"
#include "testing/test_support.h"

namespace {

using vxtest::MemoryStore;

// Upper-case hex pairs separated by single spaces, the form of the expected strings: bytes 0x34
// 0x12 give "34 12".
std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Each value is cast to char, which lets tests write raw bytes such as 0x00 and 0xFF without
// escapes; only the low 8 bits of a value are kept.
std::string Bytes(std::initializer_list<unsigned> list) {
  std::string out;
  for (unsigned b : list) out += static_cast<char>(b);
  return out;
}

// Copies all size() bytes, so embedded NULs take part in comparisons.
std::string S(const vxstring& s) { return std::string(s.data(), s.size()); }

TEST(PersistStoreTest, WritesEachTypeInItsExactBytes) {
  SYSTEMTIME time = {2026, 12, 6, 12, 21, 55, 7, 999};
  vxstring with_nul("a");
  // The text becomes "a", NUL, "b", three bytes, which the case below expects written with length
  // 3.
  with_nul.push_back('\0');
  with_nul += "b";
  struct Case {
    const char* name;
    std::function<LONG(IVXPersistStore&)> write;
    // The expected dump of the store's bytes in the form Hex produces; for "int", -2 in two's
    // complement is FE FF FF FF, low byte first.
    const char* hex;
  } cases[] = {
      {"uchar", [](IVXPersistStore& s) { return s.Write(static_cast<unsigned char>(0xAB)); }, "AB"},
      {"true", [](IVXPersistStore& s) { return s.Write(true); }, "01"},
      {"false", [](IVXPersistStore& s) { return s.Write(false); }, "00"},
      {"ushort", [](IVXPersistStore& s) { return s.Write(static_cast<unsigned short>(0x1234)); }, "34 12"},
      {"int", [](IVXPersistStore& s) { return s.Write(-2); }, "FE FF FF FF"},
      {"uint", [](IVXPersistStore& s) { return s.Write(0x01020304u); }, "04 03 02 01"},
      {"long", [](IVXPersistStore& s) { return s.Write(-2L); }, "FE FF FF FF"},
#if !defined(_WIN32)  // long has 32 bits there: nothing to cut
      {"wide long", [](IVXPersistStore& s) { return s.Write(0x100000005L); }, "05 00 00 00"},
#endif
      {"double", [](IVXPersistStore& s) { return s.Write(1.0); }, "00 00 00 00 00 00 F0 3F"},
      {"time", [&](IVXPersistStore& s) { return s.Write(time); },
       "EA 07 0C 00 06 00 0C 00 15 00 37 00 07 00 E7 03"},
      {"chars", [](IVXPersistStore& s) { return s.Write("ab"); }, "02 00 00 00 61 62"},
      {"null chars", [](IVXPersistStore& s) { return s.Write(static_cast<const char*>(nullptr)); },
       "00 00 00 00"},
      {"vxstring", [](IVXPersistStore& s) { return s.Write(vxstring("ab")); }, "02 00 00 00 61 62"},
      {"empty vxstring", [](IVXPersistStore& s) { return s.Write(vxstring()); }, "00 00 00 00"},
      {"vxstring with NUL", [&](IVXPersistStore& s) { return s.Write(with_nul); }, "03 00 00 00 61 00 62"},
      {"text buffer", [](IVXPersistStore& s) { return s.Write(CvxTextBuff("xy")); }, "02 00 00 00 78 79"},
      {"null text buffer", [](IVXPersistStore& s) { return s.Write(CvxTextBuff()); }, "00 00 00 00"},
      {"vector", [](IVXPersistStore& s) { return s.Write(std::vector<vxstring>{"a", "bc"}); },
       "02 00 00 00 01 00 00 00 61 02 00 00 00 62 63"},
      {"set", [](IVXPersistStore& s) { return s.Write(std::set<vxstring>{"b", "a"}); },
       "02 00 00 00 01 00 00 00 61 01 00 00 00 62"},
      {"empty vector", [](IVXPersistStore& s) { return s.Write(std::vector<CvxTextBuff>()); },
       "00 00 00 00"},
      {"buffer vector", [](IVXPersistStore& s) { return s.Write(std::vector<CvxTextBuff>{"q", ""}); },
       "02 00 00 00 01 00 00 00 71 00 00 00 00"},
      {"buffer set", [](IVXPersistStore& s) { return s.Write(std::set<CvxTextBuff>{"z"}); },
       "01 00 00 00 01 00 00 00 7A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh store per case keeps bytes from one case out of the next.
    MemoryStore store;
    EXPECT_EQ(c.write(store), S_OK);
    EXPECT_EQ(Hex(store.bytes), c.hex);
  }
}

TEST(PersistStoreTest, ReadsWhatTheFormatSays) {
  MemoryStore store;
  // 07 reads as true (any non-zero byte), 00 as false, FE FF FF FF as long -2 by sign extension,
  // then a length of 2 with the bytes 'a' and NUL.
  store.bytes = Bytes({0x07, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x61, 0x00});
  // Each variable starts opposite to what the read must give, so a read that changes nothing fails
  // the test.
  bool b = false, zero = true;
  long l = 0;
  CvxTextBuff text;
  EXPECT_EQ(store.Read(b), S_OK);
  EXPECT_TRUE(b);
  EXPECT_EQ(store.Read(zero), S_OK);
  EXPECT_FALSE(zero);
  EXPECT_EQ(store.Read(l), S_OK);
  EXPECT_EQ(l, -2);
  // A text buffer ends at its first NUL.
  EXPECT_EQ(store.Read(text), S_OK);
  EXPECT_STREQ(text, "a");
}

// Every type written through a file and read back, then the same file cut
// short at every length: each cut fails with E_FAIL and never crashes.
class FileStoreTest : public testing::Test {
 protected:
  // Declared before m_path, so the directory exists when m_path is initialized from it.
  vxtest::TempDir m_dir;
  std::string m_path = m_dir.File("values.bin");
};

// One field of each type in the format, each zero or empty by default, so a fresh Values shows
// only what was read into it.
struct Values {
  unsigned char uc = 0;
  bool flag = false;
  unsigned short us = 0;
  int i = 0;
  unsigned int u = 0;
  long l = 0;
  double d = 0;
  SYSTEMTIME time{};
  CvxTextBuff buff;
  vxstring str;
  std::vector<vxstring> vec;
  std::set<vxstring> set;
  std::vector<CvxTextBuff> buff_vec;
  std::set<CvxTextBuff> buff_set;
};

// Writes the fields in one fixed order and stops at the first failure, returning its code; ReadAll
// must follow the same order.
LONG WriteAll(IVXPersistStore& s, const Values& v) {
  LONG hr = S_OK;
  for (auto step : std::initializer_list<std::function<LONG()>>{
           [&] { return s.Write(v.uc); }, [&] { return s.Write(v.flag); }, [&] { return s.Write(v.us); },
           [&] { return s.Write(v.i); }, [&] { return s.Write(v.u); }, [&] { return s.Write(v.l); },
           [&] { return s.Write(v.d); }, [&] { return s.Write(v.time); }, [&] { return s.Write(v.buff); },
           [&] { return s.Write(v.str); }, [&] { return s.Write(v.vec); }, [&] { return s.Write(v.set); },
           [&] { return s.Write(v.buff_vec); }, [&] { return s.Write(v.buff_set); }}) {
    if (FAILED(hr = step())) return hr;
  }
  return hr;
}

// Returning the first failing code is what lets the truncation loop expect E_FAIL.
LONG ReadAll(IVXPersistStore& s, Values& v) {
  LONG hr = S_OK;
  for (auto step : std::initializer_list<std::function<LONG()>>{
           [&] { return s.Read(v.uc); }, [&] { return s.Read(v.flag); }, [&] { return s.Read(v.us); },
           [&] { return s.Read(v.i); }, [&] { return s.Read(v.u); }, [&] { return s.Read(v.l); },
           [&] { return s.Read(v.d); }, [&] { return s.Read(v.time); }, [&] { return s.Read(v.buff); },
           [&] { return s.Read(v.str); }, [&] { return s.Read(v.vec); }, [&] { return s.Read(v.set); },
           [&] { return s.Read(v.buff_vec); }, [&] { return s.Read(v.buff_set); }}) {
    if (FAILED(hr = step())) return hr;
  }
  return hr;
}

TEST_F(FileStoreTest, RoundTripsEveryTypeAndFailsOnEveryShortFile) {
  Values in;
  in.uc = 200;
  in.flag = true;
  in.us = 65000;
  in.i = -123456;
  in.u = 4000000000u;
  in.l = -7;
  in.d = -0.1;
  in.time = {1999, 12, 5, 31, 23, 59, 59, 999};
  in.buff = CvxTextBuff("buffer text");
  // A byte above 0x7F and a trailing NUL check that texts carry any byte.
  in.str = vxstring("caf\xE9");
  in.str.push_back('\0');
  // The empty middle element checks that a zero length reads back as an empty text.
  in.vec = {"one", "", "three"};
  in.set = {"b", "a"};
  in.buff_vec = {"x", "y z"};
  in.buff_set = {"p", "q"};
  {
    // The inner block destroys the writer before the file is read back; the whole test depends on
    // the content being complete in the file by then.
    IVXFileStore out;
    ASSERT_EQ(out.Open(m_path.c_str(), IVXFileStore::eFileWrite), S_OK);
    ASSERT_EQ(WriteAll(out, in), S_OK);
  }
  const std::string whole = vxtest::ReadFile(m_path);
  Values back;
  {
    IVXFileStore store;
    ASSERT_EQ(store.Open(m_path.c_str(), IVXFileStore::eFileRead), S_OK);
    ASSERT_EQ(ReadAll(store, back), S_OK);
    unsigned char extra;
    // One more byte must fail: the file holds nothing past the values.
    EXPECT_EQ(store.Read(extra), E_FAIL);
  }
  EXPECT_EQ(back.uc, in.uc);
  EXPECT_EQ(back.flag, in.flag);
  EXPECT_EQ(back.us, in.us);
  EXPECT_EQ(back.i, in.i);
  EXPECT_EQ(back.u, in.u);
  EXPECT_EQ(back.l, in.l);
  EXPECT_EQ(back.d, in.d);
  // Compared with memcmp because SYSTEMTIME has no equality operator.
  EXPECT_EQ(std::memcmp(&back.time, &in.time, sizeof in.time), 0);
  EXPECT_STREQ(back.buff, in.buff);
  EXPECT_EQ(S(back.str), S(in.str));
  EXPECT_EQ(back.vec, in.vec);
  EXPECT_EQ(back.set, in.set);
  ASSERT_EQ(back.buff_vec.size(), 2u);
  EXPECT_STREQ(back.buff_vec[1], "y z");
  EXPECT_EQ(back.buff_set.size(), 2u);

  // Every prefix is strictly shorter than the whole file and every field is required, so some read
  // runs short and ReadAll must return E_FAIL; cut 0 fails on the first byte.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    vxtest::WriteFile(m_path, whole.substr(0, cut));
    IVXFileStore store;
    ASSERT_EQ(store.Open(m_path.c_str(), IVXFileStore::eFileRead), S_OK);
    Values partial;
    EXPECT_EQ(ReadAll(store, partial), E_FAIL);
  }
}

TEST_F(FileStoreTest, CountsLargerThanTheFileFailWithoutAllocating) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"huge length", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'})},
      {"length past the end", Bytes({0x05, 0x00, 0x00, 0x00, 'a', 'b'})},
      {"short length", Bytes({0x05, 0x00})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::WriteFile(m_path, c.bytes);
    IVXFileStore store;
    // Starting from "stale" shows that a failed read empties the text instead of leaving the old
    // content.
    vxstring str("stale");
    ASSERT_EQ(store.Open(m_path.c_str(), IVXFileStore::eFileRead), S_OK);
    EXPECT_EQ(store.Read(str), E_FAIL);
    EXPECT_EQ(S(str), "");
    CvxTextBuff buff("stale");
    // Reopening rewinds to the start for the second reader.
    ASSERT_EQ(store.Open(m_path.c_str(), IVXFileStore::eFileRead), S_OK);
    EXPECT_EQ(store.Read(buff), E_FAIL);
    EXPECT_STREQ(buff, "");
  }

  // A set or a list of text buffers keeps what it read before the failure.
  vxtest::WriteFile(m_path, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 'a', 1, 0, 0, 0, 'b', 9}));
  IVXFileStore store;
  std::set<vxstring> set{"old"};
  ASSERT_EQ(store.Open(m_path.c_str(), IVXFileStore::eFileRead), S_OK);
  EXPECT_EQ(store.Read(set), E_FAIL);
  EXPECT_EQ(set, (std::set<vxstring>{"a", "b"}));
  std::vector<CvxTextBuff> buffs{"old"};
  ASSERT_EQ(store.Open(m_path.c_str(), IVXFileStore::eFileRead), S_OK);
  EXPECT_EQ(store.Read(buffs), E_FAIL);
  ASSERT_EQ(buffs.size(), 2u);
  EXPECT_STREQ(buffs[1], "b");
  // A list of vxstring refuses such a count before it touches the list.
  std::vector<vxstring> vec{"old"};
  ASSERT_EQ(store.Open(m_path.c_str(), IVXFileStore::eFileRead), S_OK);
  EXPECT_EQ(store.Read(vec), E_FAIL);
  // The count is above 256, so the read fails before clearing and "old" remains.
  EXPECT_EQ(vec, std::vector<vxstring>{"old"});
}

TEST(PersistStoreTest, VectorOfStringsTakesAtMost256) {
  // 256 is the largest accepted count and 257 the smallest refused one.
  for (unsigned count : {256u, 257u}) {
    SCOPED_TRACE(count);
    MemoryStore store;
    // The count goes first, then that many texts, the layout Read expects.
    store.Write(count);
    for (unsigned i = 0; i < count; ++i) store.Write("x");
    std::vector<vxstring> vec{"old"};
    if (count == 256) {
      EXPECT_EQ(store.Read(vec), S_OK);
      EXPECT_EQ(vec.size(), 256u);
    } else {
      EXPECT_EQ(store.Read(vec), E_FAIL);
      EXPECT_EQ(vec, std::vector<vxstring>{"old"});
    }
  }
}

// The files this process holds open: its descriptors, or on Windows its
// handles (a leaked file handle shows there as a leaked descriptor does).
int OpenDescriptors() {
#ifdef _WIN32
  DWORD handles = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &handles);
  return static_cast<int>(handles);
#else
  // Counts the entries of /proc/self/fd, which include "." and ".." and the descriptor of this
  // listing; only differences between two counts matter.
  int n = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (readdir(dir)) ++n;
  closedir(dir);
  return n;
#endif
}

TEST_F(FileStoreTest, OpenModesAndResults) {
  IVXFileStore store;
  EXPECT_EQ(store.Open(m_path.c_str(), IVXFileStore::eFileRead), E_FAIL);  // missing
  EXPECT_EQ(store.Open(m_dir.File("no/such/dir").c_str(), IVXFileStore::eFileWrite), E_FAIL);
  EXPECT_EQ(store.Open(nullptr, IVXFileStore::eFileWrite), E_FAIL);
  for (int mode : {0, 4, -1}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(store.Open(m_path.c_str(), static_cast<IVXFileStore::eFileMode>(mode)), E_INVALIDARG);
  }
  // None of the failed opens created the file.
  EXPECT_FALSE(vxtest::FileExists(m_path));
  // A store that is not open refuses writes and a close.
  EXPECT_EQ(store.RawWrite("x", 1), E_FAIL);
  EXPECT_EQ(store.Close(), E_FAIL);

  vxtest::WriteFile(m_path, "abcdef");
  // Read-write keeps the content and starts at the beginning.
  ASSERT_EQ(store.Open(m_path.c_str(), IVXFileStore::eFileReadWrite), S_OK);
  EXPECT_EQ(store.Open(m_path.c_str(), static_cast<IVXFileStore::eFileMode>(9)), S_OK);
  char two[2];
  EXPECT_EQ(store.RawRead(two, 2), S_OK);
  EXPECT_EQ(std::string(two, 2), "ab");
  // After reading two bytes the position is 2, so "XY" overwrites "cd" in place: "abcdef" becomes
  // "abXYef".
  EXPECT_EQ(store.RawWrite("XY", 2), S_OK);
  EXPECT_EQ(store.Close(), S_OK);
  // A second close fails, since the store is already closed.
  EXPECT_EQ(store.Close(), E_FAIL);
  EXPECT_EQ(vxtest::ReadFile(m_path), "abXYef");

  // Read only refuses writes; write only empties the file.
  ASSERT_EQ(store.Open(m_path.c_str(), IVXFileStore::eFileRead), S_OK);
  EXPECT_EQ(store.RawWrite("z", 1), E_FAIL);
  // Container and text writes fail too, at their leading length.
  EXPECT_EQ(store.Write(std::vector<vxstring>{"a"}), E_FAIL);
  EXPECT_EQ(store.Write("text"), E_FAIL);
  // Reopening for writing empties the file, and the store now refuses reads.
  ASSERT_EQ(store.Open(m_path.c_str(), IVXFileStore::eFileWrite), S_OK);
  EXPECT_EQ(vxtest::ReadFile(m_path), "");
  EXPECT_EQ(store.RawRead(two, 1), E_FAIL);
}

TEST_F(FileStoreTest, NeitherReopeningNorCopyingSharesOrLeaksADescriptor) {
  vxtest::WriteFile(m_path, "abc");
  const int before = OpenDescriptors();
  // Wine's GetProcessHandleCount is a stub that reports no handles at all.
  if (before == 0 && vxtest::UnderWine()) GTEST_SKIP() << "Wine does not count a process's handles";
  IVXFileStore store;
  // Three opens leave one descriptor more than before, so each reopen gave up the previous one.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(store.Open(m_path.c_str(), IVXFileStore::eFileRead), S_OK);
  EXPECT_EQ(OpenDescriptors(), before + 1);

  char c;
  IVXFileStore copy(store);
  // The copy does not share the descriptor: its read and close fail.
  EXPECT_EQ(copy.RawRead(&c, 1), E_FAIL);
  EXPECT_EQ(copy.Close(), E_FAIL);
  IVXFileStore assigned;
  ASSERT_EQ(assigned.Open(m_path.c_str(), IVXFileStore::eFileRead), S_OK);
  // Assigning over an open store gives up that store's own descriptor, as the count back at before
  // + 1 shows.
  assigned = store;
  EXPECT_EQ(assigned.Close(), E_FAIL);
  EXPECT_EQ(OpenDescriptors(), before + 1);
  // The original still reads from the start.
  EXPECT_EQ(store.RawRead(&c, 1), S_OK);
  EXPECT_EQ(c, 'a');

  IVXFileStore* heap = new IVXFileStore;
  ASSERT_EQ(heap->Open(m_path.c_str(), IVXFileStore::eFileRead), S_OK);
  // Release destroys the heap store and frees its descriptor, leaving only the one that `store`
  // holds.
  heap->Release();
  EXPECT_EQ(OpenDescriptors(), before + 1);
}

}  // namespace
