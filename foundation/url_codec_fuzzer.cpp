// Fuzz target of the URL decoders. The first byte picks the operation, the
// rest is the text. Besides "no crash" it checks:
//  - DecodeUrlData(EncodeURL(x)) == x and the same for EncodeSearch;
//  - DecodeURLAsFile(EncodeFileAsURL(p)) == p for every absolute path, and
//    the same for the Windows forms of a path without '/', '#' or '%' (which
//    the Windows file-URL form keeps as data);
//  - ParseURL stays inside the caller's buffers, reports the service type of
//    the scheme, and CanonicalizeFileUrl gives either its input or a path.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/url_codec.h"
#include "foundation/url_codec_internal.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string S(const vxstring& s) { return std::string(s.data(), s.size()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (size > 1 << 16) return 0;
  FuzzedDataProvider provider(data, size);
  const int op = provider.ConsumeIntegralInRange(0, 4);
  // Texts cross the interface NUL-terminated: cut at the first NUL.
  const std::string text = provider.ConsumeRemainingBytesAsString().c_str();

  switch (op) {
    case 0: {
      vxstring out;
      Check(DecodeUrlData(text.c_str(), out));
      Check(out.size() <= text.size());
      // The core again into a buffer of exactly the promised room, where
      // the sanitizer sees any write past it.
      std::unique_ptr<char[]> exact(new char[text.size()]);
      std::size_t n = vx::detail::UnescapeInto(text.data(), text.size(), exact.get());
      Check(n == out.size() && std::memcmp(exact.get(), out.data(), n) == 0);
      vxstring encoded, decoded;
      EncodeURL(vxstring(text.c_str()), encoded);
      DecodeUrlData(encoded.c_str(), decoded);
      Check(S(decoded) == text);
      EncodeSearch(vxstring(text.c_str()), encoded);
      DecodeUrlData(encoded.c_str(), decoded);
      Check(S(decoded) == text);
      break;
    }
    case 1: {
      vxstring path("unchanged");
      if (DecodeURLAsFile(text.c_str(), path)) {
        Check(path.size() <= text.size());
        Check(std::memchr(path.data(), 0, path.size()) == nullptr);
      } else {
        Check(S(path) == "unchanged");
      }
      break;
    }
    case 2: {
      const std::string absolute = "/" + text;
      vxstring url, back;
      EncodeFileAsURL(absolute.c_str(), url);
      Check(DecodeURLAsFile(url.c_str(), back));
      Check(S(back) == absolute);
      if (text.find_first_of("/#%") != std::string::npos) break;
      using vx::platform::LocalPathStyle;
      std::string windows_url, windows_back;
      vx::detail::EncodeFilePath(LocalPathStyle::kWindows, text.data(), text.size(), &windows_url);
      Check(vx::detail::DecodeFileUrl(LocalPathStyle::kWindows, windows_url.c_str(), &windows_back));
      Check(windows_back == text);
      break;
    }
    case 3: {
      // Guard bytes after each buffer catch a write past its room.
      char server[kUrlPartBufferSize + 1];
      char object[kUrlPartBufferSize + 1];
      server[kUrlPartBufferSize] = object[kUrlPartBufferSize] = '\x5A';
      DWORD service = 0;
      unsigned short port = 0;
      int ok = ParseURL(text.c_str(), service, server, object, port);
      Check(server[kUrlPartBufferSize] == '\x5A' && object[kUrlPartBufferSize] == '\x5A');
      if (ok) {
        Check(std::memchr(server, 0, kUrlPartBufferSize) != nullptr);
        Check(std::memchr(object, 0, kUrlPartBufferSize) != nullptr);
        if (strncasecmp(text.c_str(), "http:", 5) == 0) Check(service == kUrlServiceHttp);
      } else {
        Check(service == kUrlServiceUnknown);
      }
      break;
    }
    case 4: {
      vxstring out = CanonicalizeFileUrl(vxstring(text.c_str()));
      Check(S(out) == text || (out.size() > 0 && out[0] == '/'));
      break;
    }
  }
  return 0;
}
