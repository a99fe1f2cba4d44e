// The byte-level cores of the URL codecs, on std::string, for the exported
// functions, the tests and the fuzz targets.
#ifndef VXBASE_FOUNDATION_URL_CODEC_INTERNAL_H
#define VXBASE_FOUNDATION_URL_CODEC_INTERNAL_H

#include <cstddef>
#include <string>

namespace vx::detail {

enum class EscapeSet { kUrl, kSearch, kFile };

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

// The walk of a "file:///" URL's text after its prefix: escapes decoded,
// '/' written '\', '|' written ':', stopping at a '#' that is not part of an
// escape.
void DecodeFileUrlPath(const char* in, std::size_t size, std::string* out);

}  // namespace vx::detail

#endif
