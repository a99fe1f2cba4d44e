#include "foundation/url_codec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/url_codec_internal.h"
#include "testing/test_support.h"

namespace {

std::string S(const vxstring& s) { return std::string(s.data(), s.size()); }

std::string Hex(unsigned b) {
  static const char kHex[] = "0123456789abcdef";
  return std::string{'%', kHex[b >> 4], kHex[b & 15]};
}

const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// What each set writes unchanged, spelled out from its kept characters
// rather than from its escaped ones.
bool KeptByUrlSet(unsigned b) {
  return b != 0 && (std::strchr(kLetters, static_cast<int>(b)) ||
                    std::strchr("0123456789!$&'()*+,-./:;=?@[\\]^", static_cast<int>(b)));
}
bool KeptBySearchSet(unsigned b) {
  return b != 0 && (std::strchr(kLetters, static_cast<int>(b)) ||
                    std::strchr("123456789:;@[\\]^", static_cast<int>(b)));
}
bool KeptByFileSet(unsigned b) {
  return b >= 0x20 && b < 0x7F && !std::strchr(" `{|}~", static_cast<int>(b));
}
bool KeptByPosixFileSet(unsigned b) { return KeptByFileSet(b) && !std::strchr("%#?\\", static_cast<int>(b)); }

using vx::platform::LocalPathStyle;

std::string EncodePath(LocalPathStyle style, const std::string& path) {
  std::string url;
  vx::detail::EncodeFilePath(style, path.data(), path.size(), &url);
  return url;
}

TEST(UrlCodecTest, EveryByteThroughEachEscapeSet) {
  for (unsigned b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    std::string one(1, static_cast<char>(b));
    vxstring out;
    EncodeURL(vxstring(one.c_str()), out);
    EXPECT_EQ(S(out), KeptByUrlSet(b) ? one : Hex(b));
    EncodeSearch(vxstring(one.c_str()), out);
    EXPECT_EQ(S(out), KeptBySearchSet(b) ? one : Hex(b));
    std::string file = KeptByFileSet(b) ? one : Hex(b);
    if (b == ':') file = "|";
    if (b == '\\') file = "/";
    EXPECT_EQ(EncodePath(LocalPathStyle::kWindows, one), "file:///" + file);
    EncodeFileAsURL(("/" + one).c_str(), out);  // this platform's form
#ifdef _WIN32
    // A path from the root of the current drive gets that drive.
    std::string cwd;
    ASSERT_TRUE(vx::platform::CurrentFolder(&cwd));
    // "//" and "/\\" start a network path, which has no drive.
    const bool network = b == '/' || b == '\\';
    EXPECT_EQ(S(out), EncodePath(LocalPathStyle::kWindows, (network ? "" : cwd.substr(0, 2)) + "/" + one));
#else
    EXPECT_EQ(S(out), "file:///" + (KeptByPosixFileSet(b) ? one : Hex(b)));
#endif
  }
}

TEST(UrlCodecTest, EncodersOnKnownTexts) {
  struct Case {
    void (*encode)(const vxstring&, vxstring&);
    const char* in;
    const char* out;
  } cases[] = {
      {EncodeURL, "a b_c~", "a%20b%5fc%7e"},
      {EncodeURL, "x=1&y=2", "x=1&y=2"},
      {EncodeURL, "caf\xE9", "caf%e9"},
      {EncodeURL, "", ""},
      {EncodeSearch, "a+b 10", "a%2bb%201%30"},
      {EncodeSearch, "AZaz19:;@", "AZaz19:;@"},
      {EncodeSearch, "\xE9", "%e9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    vxstring out("stale");
    c.encode(vxstring(c.in), out);
    EXPECT_EQ(S(out), c.out);
  }
  // Up to the first NUL only; in and out may be one object.
  vxstring s("a b");
  s.push_back('\0');
  s += "c d";
  EncodeURL(s, s);
  EXPECT_EQ(S(s), "a%20b");
}

TEST(UrlCodecTest, DecodeUrlData) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"a%20b+c", "a b+c"},
      {"%4a%4A", "JJ"},
      {"", ""},
      {"%e9%E9", "\xE9\xE9"},
      // No check that the digits are hexadecimal: 'Z' is worth 35.
      {"%zz", "S"},
      {"%g0", std::string(1, '\0')},
      // A '%' with fewer than two characters after it stays as it is.
      {"%", "%"},
      {"a%", "a%"},
      {"a%4", "a%4"},
      {"%41%", "A%"},
      // "%%4" takes "%4" as its digits: (37 - 48) * 16 + 4 = 84.
      {"%%41", "T1"},
      // A decoded NUL is a byte of the result; what follows is kept.
      {"a%00b", std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    vxstring out("stale");
    EXPECT_TRUE(DecodeUrlData(c.in, out));
    EXPECT_EQ(S(out), c.out);
  }
  vxstring out("stale");
  EXPECT_TRUE(DecodeUrlData(nullptr, out));
  EXPECT_EQ(S(out), "");
  // The text may come from the very string that receives the result.
  vxstring same("x%41%42yz");
  DecodeUrlData(same.c_str(), same);
  EXPECT_EQ(S(same), "xAByz");
  same = "x%41%42yz";
  DecodeUrlData(same.c_str() + 1, same);
  EXPECT_EQ(S(same), "AByz");
}

// The decoding rule one character at a time, as the decoders must apply it
// whatever block sizes they work in.
std::string ReferenceDecode(const std::string& in) {
  auto value = [](char c) {
    int v = static_cast<signed char>(c);
    if (v >= 'a' && v <= 'z') v -= 32;
    return v > '@' ? v - 55 : v - '0';
  };
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && in.size() - i >= 3) {
      out += static_cast<char>(value(in[i + 1]) * 16 + value(in[i + 2]));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

TEST(UrlCodecTest, DecoderMatchesTheRuleOnDenseAndSparseEscapes) {
  // Texts of every length below 200 over a small alphabet rich in '%', so
  // that escapes fall on every offset of a block, overlap ("%%41") and run
  // into the end; then a long text with rare escapes.
  const char kAlphabet[] = "%%%aF09z\xE9#";
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 4000; ++round) {
    std::string in;
    std::size_t length = next() % 200;
    for (std::size_t i = 0; i < length; ++i) in += kAlphabet[next() % (sizeof kAlphabet - 1)];
    vxstring out;
    DecodeUrlData(in.c_str(), out);
    ASSERT_EQ(S(out), ReferenceDecode(in)) << in;
    std::string scalar(in.size(), '\0');
    scalar.resize(vx::detail::UnescapeScalarForTesting(in.data(), in.size(), scalar.data()));
    ASSERT_EQ(scalar, ReferenceDecode(in)) << in;
  }
  std::string sparse(100000, 'q');
  for (std::size_t i = 7; i + 3 < sparse.size(); i += 997) sparse.replace(i, 3, "%4a");
  vxstring out;
  DecodeUrlData(sparse.c_str(), out);
  EXPECT_EQ(S(out), ReferenceDecode(sparse));
}

TEST(UrlCodecTest, EncodeThenDecodeGivesTheTextBack) {
  std::string all;
  for (unsigned b = 1; b < 256; ++b) all += static_cast<char>(b);
  for (const std::string& text : {all, std::string(1 << 20, '%') + all + std::string(1000, 'x')}) {
    vxstring encoded, decoded;
    EncodeURL(vxstring(text.c_str()), encoded);
    DecodeUrlData(encoded.c_str(), decoded);
    EXPECT_EQ(S(decoded), text);
    EncodeSearch(vxstring(text.c_str()), encoded);
    DecodeUrlData(encoded.c_str(), decoded);
    EXPECT_EQ(S(decoded), text);
  }
}

// The Windows forms, through the core with the Windows path style.
TEST(UrlCodecTest, WindowsFileUrls) {
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {
      {"C:\\My Docs\\a.pdf", "file:///C|/My%20Docs/a.pdf"},
      {"C:\\a|b\\c d.txt", "file:///C|/a%7cb/c%20d.txt"},
      {"\\\\server\\share\\r%20#1.txt", "file://///server/share/r%20#1.txt"},
      {"", "file:///"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(EncodePath(LocalPathStyle::kWindows, c.path), c.url);
  }

  struct Decode {
    const char* url;
    bool ok;
    const char* path;
  } decodes[] = {
      {"file:///C|/My%20Docs/a.pdf", true, "C:\\My Docs\\a.pdf"},
      {"FILE:///c|/x/y%20z.pdf#page=2", true, "c:\\x\\y z.pdf"},
      // Without a drive the path starts at the root of the current drive,
      // as a URL names its file absolutely.
      {"file:///tmp/x", true, "\\tmp\\x"},
      {"file:////tmp/x", true, "\\tmp\\x"},
      {"file://///server/share/f", true, "\\\\server\\share\\f"},
      // An escaped '/' or '|' is data, not a separator or a drive.
      {"file:///a%2fb%7cc", true, "\\a/b|c"},
      {"file:///C%7c/x", true, "\\C|\\x"},
      // '#' inside an escape is one of its two characters, not a fragment.
      {"file:///a%#1b", true, "\\a1b"},
      {"file:///a%", true, "\\a%"},
      {"file:///a%2", true, "\\a%2"},
      {"file:///", true, "\\"},
      {"file:///a%00b", false, "kept"},
      {"\\\\server\\share\\f", true, "\\\\server\\share\\f"},
      {"./f", true, "./f"},
      {"c:/x", true, "c:/x"},
      {"Z:\\", true, "Z:\\"},
      {"http://host/f", false, "kept"},
      {"file://host/f", false, "kept"},
      {"C:x", false, "kept"},
      {"f", false, "kept"},
  };
  for (const Decode& d : decodes) {
    SCOPED_TRACE(d.url);
    std::string path = "kept";
    EXPECT_EQ(vx::detail::DecodeFileUrl(LocalPathStyle::kWindows, d.url, &path), d.ok);
    EXPECT_EQ(path, d.path);
  }
  for (const char* p : {"C:\\My Docs\\a.pdf", "D:\\{x}~`|y.txt", "\\\\srv\\share\\caf\xE9.doc", "\\rooted\\x y",
                        "C:\\a:b\\c"}) {
    SCOPED_TRACE(p);
    std::string back;
    ASSERT_TRUE(vx::detail::DecodeFileUrl(LocalPathStyle::kWindows, EncodePath(LocalPathStyle::kWindows, p).c_str(), &back));
    EXPECT_EQ(back, p);
  }
  // '#' is kept by the Windows encoder and ends the decoder's walk.
  std::string back;
  ASSERT_TRUE(vx::detail::DecodeFileUrl(LocalPathStyle::kWindows, EncodePath(LocalPathStyle::kWindows, "C:\\a#b.txt").c_str(), &back));
  EXPECT_EQ(back, "C:\\a");
}

#ifdef _WIN32
// This platform's forms: a local path is a Windows path in both directions.
TEST(UrlCodecTest, FileUrls) {
  std::string cwd;
  ASSERT_TRUE(vx::platform::CurrentFolder(&cwd));
  ASSERT_GE(cwd.size(), 3u);
  ASSERT_EQ(cwd[1], ':') << "the tests run from a folder on a drive";
  const std::string drive = cwd.substr(0, 2);
  std::string cwd_url = cwd;
  for (char& c : cwd_url) c = c == ':' ? '|' : c == '\\' ? '/' : c;
  if (cwd_url.back() != '/') cwd_url += '/';
  struct Case {
    const char* path;
    std::string url;
  } cases[] = {
      {"C:\\My Docs\\a.pdf", "file:///C|/My%20Docs/a.pdf"},
      {"c:/x/y.txt", "file:///c|/x/y.txt"},
      {"\\\\server\\share\\f", "file://///server/share/f"},
      // Relative paths are read against the current folder, a path from
      // the root against the current drive.
      {"\\tmp\\a b.pdf", "file:///" + drive.substr(0, 1) + "|/tmp/a%20b.pdf"},
      {"rel\\x", "file:///" + cwd_url + "rel/x"},
      {"./a b", "file:///" + cwd_url + "./a%20b"},
      {"", "file:///"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    vxstring url;
    EncodeFileAsURL(c.path, url);
    EXPECT_EQ(S(url), c.url);
  }
  vxstring url("stale");
  EncodeFileAsURL(nullptr, url);
  EXPECT_EQ(S(url), "file:///");

  struct Decode {
    const char* url;
    bool ok;
    const char* path;
  } decodes[] = {
      {"file:///C|/a%20b/x.html", true, "C:\\a b\\x.html"},
      {"file:///C:/a%20b/x.html", true, "C:\\a b\\x.html"},
      {"file:///tmp/x", true, "\\tmp\\x"},
      {"file:///", true, "\\"},
      {"file:///etc%00/x", false, "kept"},
      {"C:\\f", true, "C:\\f"},
      {"./f", true, "./f"},
      {"http://host/f", false, "kept"},
      {"file://host/f", false, "kept"},
      {"", false, "kept"},
      {"f", false, "kept"},
  };
  for (const Decode& d : decodes) {
    SCOPED_TRACE(d.url);
    vxstring path("kept");
    EXPECT_EQ(DecodeURLAsFile(d.url, path), d.ok);
    EXPECT_EQ(S(path), d.path);
  }
  vxstring path("kept");
  EXPECT_FALSE(DecodeURLAsFile(nullptr, path));
  EXPECT_EQ(S(path), "kept");
}

TEST(UrlCodecTest, FilePathRoundTrip) {
  std::string cwd;
  ASSERT_TRUE(vx::platform::CurrentFolder(&cwd));
  // '%' and '#' are kept by the Windows form, so paths holding them do not
  // come back; every other byte does.
  std::string every = "C:\\";
  for (int b = 1; b < 256; ++b)
    if (!std::strchr("%#:\\/", b)) every += static_cast<char>(b);
  for (const std::string& p : {std::string("C:\\a b\\x.html"), std::string("D:\\{x}~`|y.txt"),
                               std::string("C:\\caf\xE9\\\x80\xFF"), std::string("\\\\srv\\share\\f"), every}) {
    SCOPED_TRACE(p);
    vxstring url, back;
    EncodeFileAsURL(p.c_str(), url);
    ASSERT_TRUE(DecodeURLAsFile(url.c_str(), back));
    EXPECT_EQ(S(back), p);
  }
  // A relative path comes back absolute.
  vxstring url, back;
  EncodeFileAsURL("sub\\f.txt", url);
  ASSERT_TRUE(DecodeURLAsFile(url.c_str(), back));
  EXPECT_EQ(S(back), cwd + (cwd.back() == '\\' ? "" : "\\") + "sub\\f.txt");
  EXPECT_EQ(S(CanonicalizeFileUrl(url)), S(back));
  EncodeFileAsURL("C:\\a b\\x.html", url);
  EXPECT_EQ(S(CanonicalizeFileUrl(url)), "C:\\a b\\x.html");
}

TEST(UrlCodecTest, CanonicalizeFileUrl) {
  std::string cwd;
  ASSERT_TRUE(vx::platform::CurrentFolder(&cwd));
  const std::string drive = cwd.substr(0, 2);
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"file:///C|/a%20b.pdf", "C:\\a b.pdf"},
      {"file://localhost/C:/x/../y", "C:\\y"},
      {"file:///tmp/a%20b.pdf", drive + "\\tmp\\a b.pdf"},
      {"http://host/a%20b", "http://host/a%20b"},
      {"file://server/share/f", "file://server/share/f"},
      {"file:///a%00b", "file:///a%00b"},
      {"C:\\x", "C:\\x"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(S(CanonicalizeFileUrl(vxstring(c.in))), c.out);
  }
}
#else
// This platform's forms: a local path is a POSIX path in both directions.
TEST(UrlCodecTest, FileUrls) {
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {
      {"/tmp/a b.pdf", "file:///tmp/a%20b.pdf"},
      {"/r%20#1?x=y\\z|w:v", "file:///r%2520%231%3fx=y%5cz%7cw:v"},
      {"/caf\xE9", "file:///caf%e9"},
      {"/", "file:///"},
      {"", "file:///"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    vxstring url;
    EncodeFileAsURL(c.path, url);
    EXPECT_EQ(S(url), c.url);
  }
  vxstring url("stale");
  EncodeFileAsURL(nullptr, url);
  EXPECT_EQ(S(url), "file:///");
  // A relative path names a file of the current folder, not of the root.
  std::string cwd;
  ASSERT_TRUE(vx::platform::CurrentFolder(&cwd));
  for (const char* relative : {"relative/x", "etc/passwd", "./a b"}) {
    SCOPED_TRACE(relative);
    EncodeFileAsURL(relative, url);
    vxstring back;
    ASSERT_TRUE(DecodeURLAsFile(url.c_str(), back));
    EXPECT_EQ(S(back), (cwd == "/" ? "" : cwd) + "/" + relative);
  }

  struct Decode {
    const char* url;
    bool ok;
    const char* path;
  } decodes[] = {
      {"file:///tmp/a%20b.pdf", true, "/tmp/a b.pdf"},
      {"FILE:///x/y%20z.pdf#page=2", true, "/x/y z.pdf"},
      {"file:///C|/x", true, "/C|/x"},
      {"file:///a%2fb%7cc", true, "/a/b|c"},
      {"file:///a%", true, "/a%"},
      {"file:///", true, "/"},
      // No path holds a NUL: a decoded one is refused.
      {"file:///etc%00/x", false, "kept"},
      {"/usr/f", true, "/usr/f"},
      {"./f", true, "./f"},
      {"http://host/f", false, "kept"},
      {"file://host/f", false, "kept"},
      {"", false, "kept"},
      {"f", false, "kept"},
  };
  for (const Decode& d : decodes) {
    SCOPED_TRACE(d.url);
    vxstring path("kept");
    EXPECT_EQ(DecodeURLAsFile(d.url, path), d.ok);
    EXPECT_EQ(S(path), d.path);
  }
  vxstring path("kept");
  EXPECT_FALSE(DecodeURLAsFile(nullptr, path));
  EXPECT_EQ(S(path), "kept");
}

TEST(UrlCodecTest, FilePathRoundTrip) {
  std::string every = "/";
  for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
  for (const std::string& p : {std::string("/tmp/a b.pdf"), std::string("/100%/50%41"), std::string("/a#b.txt"),
                               std::string("/q?x=1"), std::string("/back\\slash|pipe:colon"), std::string("//net/x"),
                               std::string("/caf\xE9/\x80\xFF"), std::string("/%00"), every}) {
    SCOPED_TRACE(p);
    vxstring url, back;
    EncodeFileAsURL(p.c_str(), url);
    ASSERT_TRUE(DecodeURLAsFile(url.c_str(), back));
    EXPECT_EQ(S(back), p);
    // The platform reads the URL as the same path.
    if (p.find("/.") == std::string::npos && p.find("//") == std::string::npos) {
      EXPECT_EQ(S(CanonicalizeFileUrl(url)), p);
    }
  }
}

#endif  // _WIN32

TEST(UrlCodecTest, ParseUrl) {
  struct Case {
    const char* url;
    int ok;
    DWORD service;
    const char* server;
    const char* object;
    int port;
  } cases[] = {
      {"http://www.example.com", 1, 3, "www.example.com", "/", 80},
      {"http://www.example.com/a b/./c/../d?q=a b#frag", 1, 3, "www.example.com",
       "/a%20b/d?q=a b#frag", 80},
      {"https://user:pw@secure.org:8443/x", 1, 0x100B, "secure.org", "/x", 8443},
      {"ftp://ftp.x.org/pub/f.txt", 1, 1, "ftp.x.org", "/pub/f.txt", 21},
      {"gopher://g.org/1", 1, 2, "g.org", "/1", 0},
      {"news:comp.lang.c", 1, 0x1006, "", "comp.lang.c", 0},
      {"mailto:a@b.org", 1, 0x1002, "", "a@b.org", 0},
      {"file:///C|/a%20b.txt", 1, 0x1001, "", "/C|/a%20b.txt", 0},
      {"telnet://h.org:23", 1, 0x1000, "h.org", "/", 23},
      {"http://host?q=1", 1, 3, "host", "?q=1", 80},
      {"http://[2001:db8::1]:8080/p", 1, 3, "2001:db8::1", "/p", 8080},
      {"http://host:http/p", 1, 3, "host", "/p", 0},
      {"http://host:99999/p", 1, 3, "host", "/p", 0},
      {"http://host/%zz%41\xE9", 1, 3, "host", "/%zz%41%E9", 80},
      {"http:\\\\host\\dir\\f", 1, 3, "host", "/dir/f", 80},
      {"www.example.com", 0, 0x1000, nullptr, nullptr, 0},
      {"/relative/path", 0, 0x1000, nullptr, nullptr, 0},
      {"\\\\server\\share", 0, 0x1000, nullptr, nullptr, 0},
      {"", 0, 0x1000, nullptr, nullptr, 0},
      {"http://", 0, 0x1000, nullptr, nullptr, 0},
      {"%%%://x", 0, 0x1000, nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    char server[kUrlPartBufferSize];
    char object[kUrlPartBufferSize];
    DWORD service = 77;
    unsigned short port = 1;
    // Wine's wininet answers these unlike Windows: its InternetCrackUrlA
    // gives a file URL's path decoded with '\\' separators ("\\C|\\a b.txt")
    // and takes a bracketed IPv6 host apart at its first ':'.
    if (vxtest::UnderWine() && (std::strncmp(c.url, "file:", 5) == 0 || std::strchr(c.url, '['))) continue;
    EXPECT_EQ(ParseURL(c.url, service, server, object, port) != 0, c.ok != 0);
    EXPECT_EQ(service, c.service);
    if (!c.ok) continue;
    EXPECT_STREQ(server, c.server);
    EXPECT_STREQ(object, c.object);
    EXPECT_EQ(port, c.port);
  }
}

TEST(UrlCodecTest, ParseUrlKeepsToTheCallersBuffers) {
  char server[kUrlPartBufferSize];
  char object[kUrlPartBufferSize];
  DWORD service = 0;
  unsigned short port = 0;
  EXPECT_EQ(ParseURL(nullptr, service, server, object, port), 0);
  EXPECT_EQ(service, kUrlServiceUnknown);
  EXPECT_EQ(ParseURL("http://h/", service, nullptr, object, port), 0);

  std::string longest_path = "http://h/" + std::string(kUrlPartBufferSize - 2, 'p');
  EXPECT_NE(ParseURL(longest_path.c_str(), service, server, object, port), 0);
  EXPECT_EQ(std::strlen(object), kUrlPartBufferSize - 1);
  std::string too_long_path = longest_path + "p";
  EXPECT_EQ(ParseURL(too_long_path.c_str(), service, server, object, port), 0);
  EXPECT_EQ(service, kUrlServiceUnknown);
  std::string too_long_host = "http://" + std::string(kUrlPartBufferSize, 'h') + "/";
  EXPECT_EQ(ParseURL(too_long_host.c_str(), service, server, object, port), 0);
  // Blanks triple in size when the path is escaped.
  std::string spaces = "http://h/" + std::string(1000, ' ') + "x";
  EXPECT_EQ(ParseURL(spaces.c_str(), service, server, object, port), 0);
  std::string megabyte = "http://h/" + std::string(1 << 20, 'x');
  EXPECT_EQ(ParseURL(megabyte.c_str(), service, server, object, port), 0);
}

#ifndef _WIN32
TEST(UrlCodecTest, CanonicalizeFileUrl) {
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"file:///tmp/a%20b.pdf", "/tmp/a b.pdf"},
      {"file://localhost/tmp/x/../y", "/tmp/y"},
      {"file:doc.pdf", std::string(cwd) + "/doc.pdf"},
      {"http://host/a%20b", "http://host/a%20b"},
      {"file://server/share/f", "file://server/share/f"},
      {"file:///a%00b", "file:///a%00b"},
      {"C:\\x", "C:\\x"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(S(CanonicalizeFileUrl(vxstring(c.in))), c.out);
  }
}
#endif  // _WIN32

}  // namespace
