/*
 * Table-driven checks of CanonicalizeUrl, CrackUrl and FileUrlToPath against the rules in
 * platform/url.h: each table pairs an input with its expected result, and SCOPED_TRACE labels a
 * failing row with its input. For CanonicalizeUrl and FileUrlToPath, rejected inputs must leave
 * the output argument holding "kept". The file URL cases depend on the platform's path style and
 * on the current folder read with getcwd.
 */
#include "platform/url.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

namespace vx::platform {
namespace {

TEST(PlatformUrlTest, CanonicalizesInBrowserMode) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://host", "http://host/"},
      {"http://host/a b\xE9", "http://host/a%20b%E9"},
      {"http://host/a b?q=a b\xE9#f g", "http://host/a%20b?q=a b\xE9#f g"},
      {"http://host/a/./b/../c", "http://host/a/c"},
      {"http://host/a/..", "http://host/"},
      {"http://host/../../x", "http://host/x"},
      {"http://host\\dir\\f.htm", "http://host/dir/f.htm"},
      {"http://host/%zz%2e%41", "http://host/%zz%2e%41"},
      {"http://host?q=1", "http://host?q=1"},
      {"HTTP://User:Pw@Host:81/x", "HTTP://User:Pw@Host:81/x"},
      {"mailto:a b@c", "mailto:a%20b@c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string out;
    ASSERT_TRUE(CanonicalizeUrl(c.in, &out).ok());
    EXPECT_EQ(out, c.out);
  }
  for (const char* bad : {"", "www.example.com", "/relative/path", "\\\\server\\share", "C:\\x",
                          ":nothing", "1http://x"}) {
    SCOPED_TRACE(bad);
    std::string out = "kept";
    EXPECT_FALSE(CanonicalizeUrl(bad, &out).ok());
    EXPECT_EQ(out, "kept");
  }
}

// The port rules traced: "host:abc" and "host:70000" (above 65535) give 0, an empty "host:" falls
// back to http's 80, gopher's default is 0, and an unknown scheme such as telnet keeps its
// explicit 23. Bracketed IPv6 hosts come back without brackets.
TEST(PlatformUrlTest, CracksHostPortAndPath) {
  struct Case {
    const char* in;
    UrlScheme scheme;
    const char* host;
    int port;
    const char* path;
  } cases[] = {
      {"http://host/a?b#c", UrlScheme::kHttp, "host", 80, "/a?b#c"},
      {"http://host?q=1", UrlScheme::kHttp, "host", 80, "?q=1"},
      {"https://host:8443/", UrlScheme::kHttps, "host", 8443, "/"},
      {"ftp://u:p@ftp.x.org/pub", UrlScheme::kFtp, "ftp.x.org", 21, "/pub"},
      {"gopher://g.org/1", UrlScheme::kGopher, "g.org", 0, "/1"},
      {"news:comp.lang.c", UrlScheme::kNews, "", 0, "comp.lang.c"},
      {"mailto:a@b.org", UrlScheme::kMailto, "", 0, "a@b.org"},
#ifdef _WIN32
      {"file:///tmp/x", UrlScheme::kFile, "", 0, "\\tmp\\x"},  // a file URL's path in Windows style
#else
      {"file:///tmp/x", UrlScheme::kFile, "", 0, "/tmp/x"},
#endif
      {"telnet://h:23/", UrlScheme::kUnknown, "h", 23, "/"},
      {"http://[::1]:8080/x", UrlScheme::kHttp, "::1", 8080, "/x"},
      {"http://[fe80::1]/", UrlScheme::kHttp, "fe80::1", 80, "/"},
      {"http://host:abc/x", UrlScheme::kHttp, "host", 0, "/x"},
      {"http://host:70000/x", UrlScheme::kHttp, "host", 0, "/x"},
      {"http://host:/x", UrlScheme::kHttp, "host", 80, "/x"},
      {"http://a b:1x@h^st:9/", UrlScheme::kHttp, "h^st", 9, "/"},
      {"HtTp://HOST/%41", UrlScheme::kHttp, "HOST", 80, "/%41"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    UrlParts parts;
    ASSERT_TRUE(CrackUrl(c.in, UrlDecode::kKeepEscapes, &parts).ok());
    EXPECT_EQ(parts.scheme, c.scheme);
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.path, c.path);
  }
  UrlParts parts;
  ASSERT_TRUE(CrackUrl("ftp://user:secret@h/", UrlDecode::kKeepEscapes, &parts).ok());
  EXPECT_EQ(parts.user, "user");
  EXPECT_EQ(parts.password, "secret");
  for (const char* bad : {"", "host/x", "http:///x", "http:x", "https://:80/"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(CrackUrl(bad, UrlDecode::kKeepEscapes, &parts).ok());
  }
}

TEST(PlatformUrlTest, DecodesPathWhenAsked) {
  UrlParts parts;
  // Trace: "%20" becomes a blank, the invalid "%zz" stays, lower-case "%4a" gives 'J', and because
  // `path` also holds the query, its "%41" gives 'A'.
  ASSERT_TRUE(CrackUrl("http://h/a%20b%zz%4a?x=%41", UrlDecode::kDecode, &parts).ok());
  EXPECT_EQ(parts.path, "/a b%zzJ?x=A");
  // "%00" decodes to a NUL byte kept inside the string, so the expected value is built with an
  // explicit length of 4.
  ASSERT_TRUE(CrackUrl("http://h/a%00b", UrlDecode::kDecode, &parts).ok());
  EXPECT_EQ(parts.path, std::string("/a\0b", 4));
}

TEST(PlatformUrlTest, FileUrlBecomesFullPath) {
  // Relative file URLs resolve against this folder, so the expected paths are built from it.
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  struct Case {
    const char* in;
    std::string out;
  };
#ifdef _WIN32
  // A path from the root is on the current folder's drive.
  const std::string drive(cwd, 2);
  // Windows rows: a path from the root takes the current folder's drive (the first two characters
  // of cwd), and "C|" or "C:" names a drive directly.
  const Case cases[] = {
      {"file:///tmp/a%20b.txt", drive + "\\tmp\\a b.txt"},
      {"FILE://localhost/tmp//x/../y", drive + "\\tmp\\y"},
      {"file:////tmp/./z", drive + "\\tmp\\z"},  // never the network path \\tmp\z
      {"file:///%5C%5Ctmp/z", drive + "\\tmp\\z"},
      {"file:///C|/a%20b.txt", "C:\\a b.txt"},
      {"file:///C:/a", "C:\\a"},
      {"file:rel/f", std::string(cwd) + "\\rel\\f"},
  };
#else
  // POSIX rows: "C|" has no special meaning and stays an ordinary folder name.
  const Case cases[] = {
      {"file:///tmp/a%20b.txt", "/tmp/a b.txt"},
      {"FILE://localhost/tmp//x/../y", "/tmp/y"},
      {"file:////tmp/./z", "/tmp/z"},
      {"file:///C|/a%20b.txt", "/C|/a b.txt"},
      {"file:rel/f", std::string(cwd) + "/rel/f"},
  };
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string path;
    ASSERT_TRUE(FileUrlToPath(c.in, &path).ok());
    EXPECT_EQ(path, c.out);
  }
  // Refused in turn: another scheme, a host other than localhost, a NUL byte from "%00", text with
  // no scheme, and the empty text.
  for (const char* bad : {"http://h/x", "file://server/share/x", "file:///a%00b", "/tmp/x", ""}) {
    SCOPED_TRACE(bad);
    std::string path = "kept";
    EXPECT_FALSE(FileUrlToPath(bad, &path).ok());
    EXPECT_EQ(path, "kept");
  }
  std::string path;
  // The path is '/' plus PATH_MAX letters, one character over the limit, so the error is
  // ENAMETOOLONG rather than EINVAL.
  EXPECT_EQ(FileUrlToPath("file:///" + std::string(PATH_MAX, 'a'), &path).error(), ENAMETOOLONG);
}

}  // namespace
}  // namespace vx::platform
