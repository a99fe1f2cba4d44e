// A client program outside the library's tree: it sees only the installed
// headers and uses the exported interface.
#include <vxbase.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace {
// Counts failed checks; main exits with 1 when it is nonzero.
int g_failures = 0;

// Reports and counts a failure but carries on, so every Use function runs and all failures show in
// one run.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "client: %s failed\n", what);
    ++g_failures;
  }
}

void UseVersion() {
  DLLVERSIONINFO info = {};
  // Expects the call to fill in major version 7 and a cbSize of 20, and to return E_FAIL for a
  // null pointer.
  Check(DllGetVersion(&info) == S_OK && info.dwMajorVersion == 7 && info.cbSize == 20,
        "DllGetVersion");
  Check(DllGetVersion(nullptr) == E_FAIL, "DllGetVersion(null)");
  Check(IsWindows2000(), "IsWindows2000");
  std::printf("vxbase %u.%u.%u\n", (unsigned)info.dwMajorVersion, (unsigned)info.dwMinorVersion,
              (unsigned)info.dwBuildNumber);
}

void UseString() {
  vxstring s("banana");
  // "banana" has three 'a's, which become "bonono". Its three 'o's are then removed, leaving
  // "bnn".
  Check(s.Replace('a', 'o') == 3 && s == "bonono", "vxstring::Replace");
  Check(s.Remove('o') == 3 && s == "bnn", "vxstring::Remove");
  s.Format("%d-%s", 7, "ab");
  Check(s == "7-ab" && s.size() == 4, "vxstring::Format");
  vxstring t = s + "cd";
  t.append(20, 'x');
  // t is "7-abcd" plus 20 'x's: 26 bytes, with "cd" at 4 and the first 'x' at 6.
  Check(t.substr(4, 2) == "cd" && t.find('x') == 6 && t.size() == 26 && t.capacity() >= 26, "vxstring growth");
  vxstring resource;
  Check(!resource.LoadStringA(1, nullptr), "vxstring::LoadStringA of another module");
  vxstringvector v{"b", "a"};
  vxstringset set(v.begin(), v.end());
  Check(*set.begin() == "a", "std::set of vxstring");
}

void UseLocks() {
  VXCriticalSection section;
  Check(section.Lock() && section.Unlock(), "VXCriticalSection");
  Check(static_cast<CRITICAL_SECTION*>(section) != nullptr, "VXCriticalSection record");
  // Constructed with true, the lock is already held once, so after Lock the count must be 2.
  // LeaveAll then drops every remaining hold.
  VXCriticalSectionLock lock(section, true);
  lock.Lock();
  Check(lock.GetCount() == 2, "VXCriticalSectionLock::Lock");
  lock.Unlock();
  lock.LeaveAll();
  Check(lock.GetCount() == 0, "VXCriticalSectionLock::LeaveAll");
}

void UseGuids() {
  const GUID known = {0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
  // Room for the 26 characters of an encoded GUID and the terminating NUL.
  char text[27];
  EncodeGUID(text, known);
  Check(std::strcmp(text, "6ch1202l8hrmd24platspnfevs") == 0, "EncodeGUID");
  GUID back;
  DecodeGUID(back, text);
  Check(back == known, "DecodeGUID");
  GUID fresh = {};
  // Expects a fresh GUID to be nonzero and its encoded form to be 26 characters.
  Check(CreateGuid(fresh) == 0 && fresh != GUID{}, "CreateGuid");
  vxstring encoded;
  Check(CreateEncodedGuid(encoded) == 0 && encoded.size() == 26, "CreateEncodedGuid");
}

void UseTextBuffers() {
  CvxTextBuff a("ab"), b(a), c;
  c = b;
  CvxTextBuff joined(std::vector<CvxTextBuff>{a, "c"});
  // Joining puts one space between parts, so "ab" and "c" make "ab c".
  Check(std::strcmp(joined, "ab c") == 0 && joined.size() == 4, "CvxTextBuff from a vector");
  std::set<CvxTextBuff> set{"b", "a"};
  CvxTextBuff from_set(set);
  // A set joins in its sorted order.
  Check(std::strcmp(from_set, "a b") == 0, "CvxTextBuff from a set");
  joined = set;
  from_set = std::vector<CvxTextBuff>{"x"};
  Check(a.compare(c) == 0 && a == c && !(a < c) && !(a > c), "CvxTextBuff comparisons");
  std::vector<std::vector<CvxTextBuff>> nested{{a, b}, {c}};
  Check(nested[0].size() == 2, "std::vector of vectors of CvxTextBuff");
  c.resize(8);
  Check(c.size() == 0, "CvxTextBuff::resize");
  c.clear();
}

void UseStringFunctions() {
  vxstring upper("ABC");
  Check(StrCompare(upper, "ABC") == 0 && StrCompare("ABD", upper) > 0 &&
            StrCompare(upper, vxstring("ABB")) > 0,
        "StrCompare");
  Check(StrCompareNoCase(upper, "abc") == 0 && StrCompareNoCase("abc", upper) == 0 &&
            StrCompareNoCase(upper, vxstring("abc")) == 0,
        "StrCompareNoCase");
  StrToLower(upper);
  Check(upper == "abc", "StrToLower");
  StrToUpper(upper);
  Check(upper == "ABC", "StrToUpper");
  // '-' counts as a space, matching StrRemoveWhitespace trimming "- abc -" to "abc".
  Check(VX_isalpha('a') && VX_isalnum('1') && VX_isdigit('2') && VX_isprint(' ') &&
            VX_isspace('-') == 1 && !VX_isalpha(200),
        "VX_is* classes");
  vxstring padded("- abc -");
  StrRemoveWhitespace(padded);
  Check(padded == "abc", "StrRemoveWhitespace");
  std::vector<vxstring> words;
  StrBreakUpIntoWords(vxstring("a,b;c"), words);
  // ',' and ';' separate words too.
  Check(words.size() == 3, "StrBreakUpIntoWords");
  vxstring line;
  StrJoinFromWords(words, line);
  Check(line == "a b c", "StrJoinFromWords(vector)");
  Check(StrJoinFromWords(std::set<vxstring>{"b", "a"}) == "a b", "StrJoinFromWords(set)");
  char fields[] = "a,,b";
  // Empty fields are kept: "a,,b" gives "a", then an empty field, then "b", then null.
  Check(std::strcmp(strtoknoeat(fields, ","), "a") == 0 && *strtoknoeat(nullptr, ",") == '\0' &&
            std::strcmp(strtoknoeat(nullptr, ","), "b") == 0 && strtoknoeat(nullptr, ",") == nullptr,
        "strtoknoeat");
  unsigned short wide[] = {'h', 'i', 0};
  Check(BSTR2String(wide) == "hi" && BSTR2String(nullptr).empty(), "BSTR2String");
}

void UseUrlCodecs() {
  vxstring out;
  EncodeURL(vxstring("a b_c~"), out);
  // Space, '_' and '~' are escaped, with lower-case hex digits.
  Check(out == "a%20b%5fc%7e", "EncodeURL");
  EncodeSearch(vxstring("a+b 10"), out);
  Check(out == "a%2bb%201%30", "EncodeSearch");
  // '+' stays '+'; it is not read as a space.
  Check(DecodeUrlData("a%20b+c", out) && out == "a b+c", "DecodeUrlData");
  EncodeFileAsURL("/My Docs/a.pdf", out);
  Check(out == "file:///My%20Docs/a.pdf", "EncodeFileAsURL");
  vxstring path;
  Check(DecodeURLAsFile(out.c_str(), path) && path == "/My Docs/a.pdf", "DecodeURLAsFile");
  Check(CanonicalizeFileUrl(vxstring("file:///tmp/a%20b")) == "/tmp/a b", "CanonicalizeFileUrl");
  char server[kUrlPartBufferSize], object[kUrlPartBufferSize];
  DWORD service = 0;
  unsigned short port = 0;
  // Expects port 80 for http when the URL names none, and the object to keep its query.
  Check(ParseURL("http://host/x?q=1", service, server, object, port) && service == kUrlServiceHttp &&
            port == 80 && std::strcmp(server, "host") == 0 && std::strcmp(object, "/x?q=1") == 0,
        "ParseURL");
  // The result goes to a temporary and is not checked.
  SplitUrl("http://host/", std::vector<vxstring>());
}

// A stream of the client's own, over memory.
struct MemoryStore : IVXPersistStore {
  std::string bytes;
  std::size_t pos = 0;
  // Deletes itself, so it must be made with new and never touched after Release.
  void Release() override { delete this; }
  LONG RawWrite(const void* data, unsigned int count) override {
    bytes.append(static_cast<const char*>(data), count);
    return S_OK;
  }
  LONG RawRead(void* data, unsigned int count) override {
    // pos never passes the size, so the subtraction can't wrap. A short read fails without
    // consuming anything.
    if (bytes.size() - pos < count) return E_FAIL;
    std::memcpy(data, bytes.data() + pos, count);
    pos += count;
    return S_OK;
  }
};

void UseValueStreams() {
  MemoryStore* memory = new MemoryStore;
  // A string is written as a four-byte length, low byte first, then its bytes: 2, 0, 0, 0, 'a',
  // 'b'.
  Check(memory->Write(vxstring("ab")) == S_OK && memory->bytes == std::string("\x02\0\0\0ab", 6),
        "IVXPersistStore::Write");
  std::vector<vxstring> list;
  memory->Write(std::vector<vxstring>{"x"});
  vxstring text;
  // Values come back in the order they were written, from the front of the same buffer.
  Check(memory->Read(text) == S_OK && text == "ab" && memory->Read(list) == S_OK && list.size() == 1,
        "IVXPersistStore::Read");
  memory->Release();

  // The process id keeps concurrent runs from sharing a file.
  const std::string path = "/tmp/vxbase-client-" + std::to_string(::getpid()) + ".bin";
  const char* file = path.c_str();
  IVXFileStore* store = new IVXFileStore;
  Check(store->Open(file, IVXFileStore::eFileWrite) == S_OK && store->Write(2.5) == S_OK &&
            store->Write(std::set<CvxTextBuff>{"t"}) == S_OK && store->Close() == S_OK,
        "IVXFileStore writing");
  double d = 0;
  std::set<CvxTextBuff> set;
  // The store is reopened for reading after Close. The third Read must fail once both values are
  // used up.
  Check(store->Open(file, IVXFileStore::eFileRead) == S_OK && store->Read(d) == S_OK && d == 2.5 &&
            store->Read(set) == S_OK && set.size() == 1 && store->Read(d) == E_FAIL,
        "IVXFileStore reading");
  Check(store->Open(file, static_cast<IVXFileStore::eFileMode>(7)) == S_OK, "IVXFileStore::Open mode");
  store->Release();
  std::remove(file);
}

void UseLogs() {
  Check(std::strcmp(systemLog.GetFilename(), "Pelvo.log") == 0 && !systemLog.IsEnabled() &&
            std::strcmp(errorLog.GetFilename(), "PelvoError.log") == 0 && errorLog.IsTrace(0x04),
        "systemLog and errorLog");
  std::string path = "/tmp/vxbase-client-" + std::to_string(::getpid()) + ".log";
  {
    // Only errors are enabled, so the warning must not reach the file.
    CLog log(path.c_str(), 0x07, nullptr);  // enabled, queued, errors
    log.LogError("from the client %d", 42);
    log.LogWarn("not written");
  }
  // The log was destroyed at the end of the block above, so its queued entries are expected to be
  // in the file by now.
  char buffer[256] = {};
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    // Reading one byte less than the zeroed buffer keeps it NUL-terminated for strstr. If the file
    // is missing, the buffer stays empty and the check fails.
    std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
  }
  std::remove(path.c_str());
  Check(std::strstr(buffer, " ERR: from the client 42\r\n") != nullptr &&
            std::strstr(buffer, "not written") == nullptr,
        "CLog");
}
}  // namespace

int main() {
  UseVersion();
  UseString();
  UseLocks();
  UseGuids();
  UseTextBuffers();
  UseStringFunctions();
  UseUrlCodecs();
  UseValueStreams();
  UseLogs();
  return g_failures == 0 ? 0 : 1;
}
