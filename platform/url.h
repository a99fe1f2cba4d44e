// URL services: canonicalising a URL the way a browser would before it is
// sent, cracking it into host, port and path, and turning a "file" URL into
// a full local path. Lenient on purpose: the URLs come from engine modules
// and saved pages, not from a validator.
#ifndef VXBASE_PLATFORM_URL_H
#define VXBASE_PLATFORM_URL_H

#include <cstdint>
#include <string>

#include "platform/status.h"

namespace vx::platform {

enum class UrlScheme { kUnknown, kFtp, kGopher, kHttp, kHttps, kFile, kNews, kMailto };

// Browser-mode canonical form of `url`:
//  - '\' becomes '/' before the query;
//  - a host with nothing after it gets a '/' ("http://h" -> "http://h/");
//  - in the path only, blanks and bytes 0x80-0xFF are escaped as %XX with
//    upper-case hex; the query and fragment keep their bytes, and existing
//    escapes, valid or not, are left alone;
//  - "." and ".." segments of the path are resolved.
// Fails (EINVAL) for the empty text and for text without a scheme
// ("www.example.com", "/relative", "\\server\share"). A scheme has at least
// two characters, so a drive path such as "C:\x" is not a URL.
Status CanonicalizeUrl(const std::string& url, std::string* canonical);

struct UrlParts {
  UrlScheme scheme = UrlScheme::kUnknown;
  std::string scheme_name;  // as written, e.g. "HTTP"
  std::string user;
  std::string password;
  // The host without its port; an IPv6 literal without its brackets.
  std::string host;
  // The URL's own port, else the scheme's default (http 80, https 443,
  // ftp 21, every other scheme 0). A port that is not a number or is out of
  // range gives 0; the crack still succeeds.
  std::uint16_t port = 0;
  // Everything after the host: path, "?query" and "#fragment"
  // ("http://h?q=1" gives "?q=1").
  std::string path;
};

enum class UrlDecode { kKeepEscapes, kDecode };

// Splits `url` into its parts. With kDecode, %XX escapes of the path are
// decoded (invalid escapes stay as they are). Fails (EINVAL) for text
// without a scheme, and for the ftp, gopher, http and https schemes without
// a host.
Status CrackUrl(const std::string& url, UrlDecode decode, UrlParts* parts);

// The full local path that a "file" URL names, without checking that it
// exists. On Windows "file:///C|/a%20b.txt" names "C:\a b.txt". On POSIX the
// decoded URL path is the path ("file:///tmp/a%20b" names "/tmp/a b"); a
// relative one is taken from the current folder, "." and ".." segments and
// repeated '/' are resolved. Fails (EINVAL) for other schemes, for a host
// other than "" or "localhost", and for a path that holds a NUL byte;
// ENAMETOOLONG when the result is longer than the system's path limit.
Status FileUrlToPath(const std::string& url, std::string* path);

// How this platform writes a local path, and so how a "file:///" URL maps to
// one: Windows ("C:\a b.txt" is "file:///C|/a%20b.txt") or POSIX ("/tmp/a b"
// is "file:///tmp/a%20b").
enum class LocalPathStyle { kWindows, kPosix };
LocalPathStyle LocalPathStyleOfPlatform();

// The current folder, against which relative local paths are read.
Status CurrentFolder(std::string* folder);

}  // namespace vx::platform

#endif
