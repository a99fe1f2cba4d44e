// The byte-level cores of the URL codecs, on std::string, for the exported
// functions, the tests and the fuzz targets.
#ifndef VXBASE_FOUNDATION_URL_CODEC_INTERNAL_H
#define VXBASE_FOUNDATION_URL_CODEC_INTERNAL_H

#include <cstddef>
#include <string>

#include "platform/url.h"

namespace vx::detail {

// kFile is the file-URL set of Windows paths; kPosixFile adds what a POSIX
// path needs to come back exactly: '%', '#', '?' and '\\'.
enum class EscapeSet { kUrl, kSearch, kFile, kPosixFile };

// The length of `size` bytes of `in` (NULs included) escaped with `set`.
std::size_t EscapedLength(EscapeSet set, const char* in, std::size_t size);
// Escapes `size` bytes of `in` with `set` into `out`, which has room for
// EscapedLength() + 3 bytes (the last escape may store three bytes more);
// returns the escaped length.
std::size_t EscapeInto(EscapeSet set, const char* in, std::size_t size, char* out);
// The same into a std::string.
void Escape(EscapeSet set, const char* in, std::size_t size, std::string* out);

// Decodes %XX escapes of `size` bytes into `out`, which has room for `size`
// bytes; returns the decoded length. A '%' with fewer than two characters
// after it is an ordinary character.
std::size_t UnescapeInto(const char* in, std::size_t size, char* out);

// The same without the processor's vector instructions, as on a processor
// that lacks them.
std::size_t UnescapeScalarForTesting(const char* in, std::size_t size, char* out);

// A local path of `style` as a "file:///" URL (EncodeFileAsURL).
void EncodeFilePath(vx::platform::LocalPathStyle style, const char* path, std::size_t size, std::string* url);

// A "file:///" URL, or a text that already looks like a path of `style`, as
// a local path (DecodeURLAsFile). False, with `path` untouched, for anything
// else and for a URL whose decoded path would hold a NUL byte.
bool DecodeFileUrl(vx::platform::LocalPathStyle style, const char* url, std::string* path);

}  // namespace vx::detail

#endif
