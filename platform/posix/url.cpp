// URL services without WinINet. The URL is split by hand, leniently, because
// the browser-mode canonical form must keep what RFC 3986 rejects (blanks in
// a query, invalid escapes, '\' separators); uriparser then reads the
// authority (user, host, IPv6 literals, port) and decodes escapes. Where
// uriparser refuses an authority that Windows would still crack (a port
// that is not a number), a plain split by '@' and the last ':' takes over.
// A "file" URL names a POSIX path: there are no drives, so '|' and '/' keep
// their meaning, and the full path is made lexically, as GetFullPathName
// does, without touching the file system beyond asking for the current
// folder.
#include "platform/url.h"

#include <limits.h>
#include <unistd.h>
#include <uriparser/Uri.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <strings.h>
#include <vector>

namespace vx::platform {
namespace {

// The URL as written, in pieces; `rest` keeps its leading '?' or '#' and is never rewritten.
struct Pieces {
  std::string scheme;
  bool has_authority = false;
  std::string authority;
  std::string path;
  std::string rest;  // "?query#fragment", as written
};

// ASCII-only tests, independent of the locale that isalpha would consult.
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// scheme ":" [ "//" authority ] path [ "?" query ] [ "#" fragment ], with '\'
// read as '/' everywhere before the query.
bool Split(const std::string& url, Pieces* out) {
  std::size_t i = 0;
  while (i < url.size() && (IsAlpha(url[i]) || (i > 0 && (IsDigit(url[i]) || url[i] == '+' ||
                                                           url[i] == '-' || url[i] == '.'))))
    ++i;
  // A scheme needs at least two characters followed by ':', so "c:/x" stops at i == 1 and is
  // refused, as is a string with no ':'.
  if (i < 2 || i >= url.size() || url[i] != ':') return false;
  out->scheme = url.substr(0, i);
  ++i;
  // Only the part before the query or fragment has '\' turned into '/'; backslashes in the query
  // stay.
  std::size_t rest = url.find_first_of("?#", i);
  if (rest == std::string::npos) rest = url.size();
  std::string head = url.substr(i, rest - i);
  for (char& c : head)
    if (c == '\\') c = '/';
  if (head.compare(0, 2, "//") == 0) {
    out->has_authority = true;
    std::size_t slash = head.find('/', 2);
    if (slash == std::string::npos) slash = head.size();
    out->authority = head.substr(2, slash - 2);
    out->path = head.substr(slash);
  } else {
    out->path = head;
  }
  out->rest = url.substr(rest);
  return true;
}

// Resolves "." and ".." segments of an absolute path (RFC 3986, 5.2.4).
std::string RemoveDotSegments(const std::string& in) {
  // Each "/segment" is appended unless it is "." or "..". Trace "/a/b/../c": "/a", "/a/b", cut
  // back to "/a", then "/a/c".
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    // in[i] is '/' here for an absolute path; take one "/segment".
    std::size_t end = in.find('/', i + 1);
    if (end == std::string::npos) end = in.size();
    std::string_view seg(in.data() + i + 1, end - i - 1);
    bool last = end == in.size();
    if (seg == ".") {
      if (last) out += '/';
    } else if (seg == "..") {
      // ".." drops the last appended segment; at the root nothing is left, so "/.." cuts to ""
      // and, being last, becomes "/".
      std::size_t cut = out.rfind('/');
      out.resize(cut == std::string::npos ? 0 : cut);
      if (last) out += '/';
    } else {
      out.append(in, i, end - i);
    }
    i = end;
  }
  return out;
}

// Case-insensitive match against seven names; any other scheme is kUnknown.
UrlScheme SchemeOf(const std::string& name) {
  static const struct {
    const char* name;
    UrlScheme scheme;
  } kSchemes[] = {
      {"ftp", UrlScheme::kFtp},     {"gopher", UrlScheme::kGopher}, {"http", UrlScheme::kHttp},
      {"https", UrlScheme::kHttps}, {"file", UrlScheme::kFile},     {"news", UrlScheme::kNews},
      {"mailto", UrlScheme::kMailto},
  };
  for (const auto& s : kSchemes)
    if (strcasecmp(name.c_str(), s.name) == 0) return s.scheme;
  return UrlScheme::kUnknown;
}

// Only http, https and ftp have a default port; gopher and the rest get 0.
std::uint16_t DefaultPort(UrlScheme scheme) {
  switch (scheme) {
    case UrlScheme::kHttp: return 80;
    case UrlScheme::kHttps: return 443;
    case UrlScheme::kFtp: return 21;
    default: return 0;
  }
}

// Absent uriparser ranges have null pointers and yield an empty string.
std::string Range(const UriTextRangeA& r) {
  if (r.first == nullptr || r.afterLast == nullptr) return std::string();
  return std::string(r.first, r.afterLast);
}

struct Authority {
  std::string user, password, host, port;
  bool has_port = false;
};

// The first ':' separates user from password: "a:b:c" gives user "a", password "b:c"; with no ':',
// the whole is the user.
void SplitUserInfo(const std::string& info, Authority* a) {
  std::size_t colon = info.find(':');
  a->user = info.substr(0, colon);
  if (colon != std::string::npos) a->password = info.substr(colon + 1);
}

bool ParseAuthorityStrict(const std::string& text, Authority* a) {
  std::string probe = "x://" + text + "/";
  UriUriA uri;
  const char* error = nullptr;
  if (uriParseSingleUriA(&uri, probe.c_str(), &error) != URI_SUCCESS) return false;
  // userInfo.first is set only when the authority holds an '@'.
  if (uri.userInfo.first) SplitUserInfo(Range(uri.userInfo), a);
  a->host = Range(uri.hostText);
  // Only a port that is present and non-empty counts as the URL's own.
  a->port = Range(uri.portText);
  a->has_port = !a->port.empty();
  uriFreeUriMembersA(&uri);
  return true;
}

void ParseAuthorityLoose(const std::string& text, Authority* a) {
  std::string hostport = text;
  // The last '@' splits, so "u:p@x@h" gives user "u", password "p@x", host "h".
  std::size_t at = text.rfind('@');
  if (at != std::string::npos) {
    SplitUserInfo(text.substr(0, at), a);
    hostport = text.substr(at + 1);
  }
  std::size_t colon;
  // A bracketed host is taken without its brackets and the port is sought after ']': "[::1]:8080"
  // gives host "::1", port "8080". Otherwise the last ':' splits, so "h:abc" gives port text
  // "abc".
  if (!hostport.empty() && hostport[0] == '[') {
    std::size_t close = hostport.find(']');
    a->host = hostport.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    colon = close == std::string::npos ? std::string::npos : hostport.find(':', close);
  } else {
    colon = hostport.rfind(':');
    a->host = hostport.substr(0, colon);
  }
  if (colon != std::string::npos) {
    a->port = hostport.substr(colon + 1);
    a->has_port = !a->port.empty();
  }
}

// Accepts one to five digits up to 65535 ("080" is 80); anything else, such as "65536" or "8a",
// gives 0.
std::uint16_t PortValue(const std::string& text) {
  if (text.empty() || text.size() > 5) return 0;
  unsigned value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return 0;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535 ? static_cast<std::uint16_t>(value) : 0;
}

// The copy is zero-terminated for uriparser, which unescapes in place and returns the new end;
// URI_FALSE keeps '+' as '+', and line breaks are left untouched.
std::string Decode(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  const char* end = uriUnescapeInPlaceExA(buffer.data(), URI_FALSE, URI_BR_DONT_TOUCH);
  return std::string(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

}  // namespace

Status CanonicalizeUrl(const std::string& url, std::string* canonical) {
  Pieces p;
  if (!Split(url, &p)) return Status::Error("canonicalize", EINVAL);
  static const char kHex[] = "0123456789ABCDEF";
  std::string path;
  path.reserve(p.path.size());
  for (char c : p.path) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b == ' ' || b >= 0x80) {
      path += '%';
      path += kHex[b >> 4];
      path += kHex[b & 15];
    } else {
      path += c;
    }
  }
  if (!path.empty() && path[0] == '/') path = RemoveDotSegments(path);
  if (p.has_authority && path.empty() && p.rest.empty()) path = "/";
  std::string out = p.scheme + ":";
  if (p.has_authority) out += "//" + p.authority;
  out += path;
  out += p.rest;
  *canonical = std::move(out);
  return Status::Ok();
}

Status CrackUrl(const std::string& url, UrlDecode decode, UrlParts* parts) {
  Pieces p;
  if (!Split(url, &p)) return Status::Error("crack", EINVAL);
  UrlParts out;
  out.scheme_name = p.scheme;
  out.scheme = SchemeOf(p.scheme);
  Authority a;
  // When the strict parse refuses, the loose split starts from empty fields.
  if (p.has_authority && !ParseAuthorityStrict(p.authority, &a)) {
    a = Authority();
    ParseAuthorityLoose(p.authority, &a);
  }
  // These schemes require a host; file, mailto, news and unknown schemes may have none.
  switch (out.scheme) {
    case UrlScheme::kFtp:
    case UrlScheme::kGopher:
    case UrlScheme::kHttp:
    case UrlScheme::kHttps:
      if (a.host.empty()) return Status::Error("crack", EINVAL);
      break;
    default: break;
  }
  out.user = std::move(a.user);
  out.password = std::move(a.password);
  out.host = std::move(a.host);
  out.port = a.has_port ? PortValue(a.port) : DefaultPort(out.scheme);
  // The path carries the query and fragment, and decoding covers all of them.
  out.path = p.path + p.rest;
  if (decode == UrlDecode::kDecode) out.path = Decode(out.path);
  *parts = std::move(out);
  return Status::Ok();
}

Status FileUrlToPath(const std::string& url, std::string* path) {
  UrlParts parts;
  Status s = CrackUrl(url, UrlDecode::kDecode, &parts);
  if (!s) return s;
  if (parts.scheme != UrlScheme::kFile) return Status::Error("file url", EINVAL);
  // Only an empty host or "localhost", in any case, names this machine.
  if (!parts.host.empty() && strcasecmp(parts.host.c_str(), "localhost") != 0)
    return Status::Error("file url", EINVAL);
  // A decoded "%00" would cut the path short at the system call, so it is refused.
  if (parts.path.find('\0') != std::string::npos) return Status::Error("file url", EINVAL);
  std::string full = parts.path;
  // A relative path is joined to the current folder: "file:a/b" in "/home/u" gives "/home/u/a/b".
  if (full.empty() || full[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return Status::FromErrno("getcwd");
    full = std::string(cwd) + "/" + full;
  }
  // Collapse repeated separators, then resolve the dot segments.
  std::string collapsed;
  collapsed.reserve(full.size());
  for (char c : full)
    if (c != '/' || collapsed.empty() || collapsed.back() != '/') collapsed += c;
  full = RemoveDotSegments(collapsed);
  if (full.empty()) full = "/";
  // The path must leave room for its terminating zero within PATH_MAX.
  if (full.size() >= PATH_MAX) return Status::Error("file url", ENAMETOOLONG);
  *path = std::move(full);
  return Status::Ok();
}

LocalPathStyle LocalPathStyleOfPlatform() { return LocalPathStyle::kPosix; }

Status CurrentFolder(std::string* folder) {
  char cwd[PATH_MAX];
  // A current folder longer than the buffer makes getcwd fail, and its errno is reported.
  if (::getcwd(cwd, sizeof cwd) == nullptr) return Status::FromErrno("getcwd");
  *folder = cwd;
  return Status::Ok();
}

}  // namespace vx::platform
