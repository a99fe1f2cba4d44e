// URL and file-URL codecs: percent-encoding of text for a URL path or a
// search query, decoding of %XX escapes, conversion between local paths and
// "file:///" URLs, and the splitting of a URL into host, path and port.
#ifndef VXBASE_FOUNDATION_URL_CODEC_H
#define VXBASE_FOUNDATION_URL_CODEC_H

#include <vector>

#include "foundation/vxstring.h"
#include "platform/export.h"
#include "platform/win_types.h"

// Service types that ParseURL reports, by scheme.
enum : DWORD {
  kUrlServiceFtp = 1,
  kUrlServiceGopher = 2,
  kUrlServiceHttp = 3,
  kUrlServiceUnknown = 0x1000,  // any other scheme, or not parsed
  kUrlServiceFile = 0x1001,
  kUrlServiceMailto = 0x1002,
  kUrlServiceNews = 0x1006,
  kUrlServiceHttps = 0x100B,
};

// Room of the `server` and `object` buffers of ParseURL, NUL included.
constexpr unsigned int kUrlPartBufferSize = 2084;

// Canonicalises `url` the way a browser sends it (blanks and bytes
// 0x80-0xFF of the path escaped, "." and ".." resolved, '\' read as '/'),
// then copies its host name into `server` and its path, with any "?query"
// and "#fragment", into `object`; both are caller buffers of at least
// kUrlPartBufferSize characters. `port` is the URL's own port, or the
// scheme's default (http 80, https 443, ftp 21, others 0); a port that is
// not a number gives 0. Returns non-zero on success. Returns 0, with
// `serviceType` kUrlServiceUnknown, for a null `url`, null buffers, text
// without a scheme, or a host or path too long for its buffer; `server`,
// `object` and `port` then mean nothing.
VX_EXPORT int ParseURL(const char* url, DWORD& serviceType, char* server, char* object,
                       unsigned short& port);

// Escapes `in` up to its first NUL with the URL escape set: control bytes,
// 0x7F, bytes 0x80-0xFF and space " # % < > _ ` { | } ~ become '%' and two
// lower-case hex digits; everything else is kept. `in` and `out` may be the
// same object.
VX_EXPORT void EncodeURL(const vxstring& in, vxstring& out);

// Escapes `in` up to its first NUL with the search escape set: as the URL
// set, and also ! $ & ' ( ) * + , - . / = ? and the digit 0 (1 to 9 are
// kept). A space is "%20", never '+'.
VX_EXPORT void EncodeSearch(const vxstring& in, vxstring& out);

// Decodes %XX escapes of `in` (up to its NUL) into `out`; '+' stays '+'.
// The two characters after '%' are not checked: each is upper-cased and
// worth c - '0', or c - 55 when above '@', and the byte is 16 * first +
// second, kept to 8 bits. A '%' with fewer than two characters after it is
// copied as it stands. A null or empty `in` gives an empty `out`. Always
// returns true. An escape that decodes to NUL ("%00", but also "%g0") gives
// a NUL byte in `out`: size() counts it and the bytes after it are kept,
// while c_str() read as C text ends there. Callers that need C text check
// for it (DecodeURLAsFile refuses such a path).
VX_EXPORT bool DecodeUrlData(const char* in, vxstring& out);

// The full local path that a "file" URL names ("file:///tmp/a%20b" gives
// "/tmp/a b"). Anything that is not a file URL, or that names no local path
// (another host, a NUL in the decoded path, a path too long), comes back
// unchanged.
VX_EXPORT vxstring CanonicalizeFileUrl(const vxstring& url);

// A local path as a "file:///" URL. A null `path` reads as "".
//
// POSIX (this build): "file://" followed by the absolute path escaped with
// the file-URL escape set (control bytes, 0x7F, 0x80-0xFF and space ` { | }
// ~) and also '%', '#', '?' and '\\', so that every absolute path, whatever
// bytes it holds, comes back exactly from DecodeURLAsFile: "/tmp/a b.pdf"
// gives "file:///tmp/a%20b.pdf". A relative path is read against the
// current folder first ("a.pdf" in /tmp gives "file:///tmp/a.pdf"), since a
// URL names its file absolutely.
//
// Windows: "file:///" followed by the full path escaped with the file-URL
// escape set, then ':' written as '|' and '\\' as '/': "C:\My Docs\a.pdf"
// gives "file:///C|/My%20Docs/a.pdf". A relative path is read against the
// current folder first, a path from the root ("\x") against the current
// drive ("D:x" only when D is the current drive; else it stays as it is).
// '%' and '#' are kept there, so a path holding '#' does not come back from
// DecodeURLAsFile.
VX_EXPORT void EncodeFileAsURL(const char* path, vxstring& url);

// Turns a "file:///" URL (prefix compared without regard to case) into a
// local path: %XX escapes decode as in DecodeUrlData and a '#' ends the path
// (the fragment is dropped). On POSIX the path is the URL's path as it
// stands, its leading '/' included ("file:///tmp/a%20b" gives "/tmp/a b");
// on Windows '/' becomes '\\' and '|' becomes ':', and the path keeps its
// leading '\\' unless a drive ("file:///C|/x" gives "C:\x") or a network
// path ("file://///srv/x" gives "\\srv\x") follows the prefix:
// "file:///tmp/x" gives "\tmp\x", at the root of the current drive. A text
// that already looks like a path (a drive such as "C:\" or "c:/", or a
// leading '\\', '/' or '.') is copied unchanged. Both return true. Anything
// else, a null `url` included, returns false and leaves `path` unchanged; so
// does a URL with an escape that decodes to a NUL byte ("%00"), which no path
// can hold.
VX_EXPORT bool DecodeURLAsFile(const char* url, vxstring& path);

// Does nothing. It stays for callers built against it: its vector arrives
// by value, so no result it could compute would ever reach the caller.
VX_EXPORT void SplitUrl(const char* url, std::vector<vxstring> parts);

#endif
