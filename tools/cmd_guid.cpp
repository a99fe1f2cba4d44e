// vxbase guid new|encode|decode: GUIDs and their 26-character GUID texts.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <vxbase.h>

#include "tools/tool_commands.h"

namespace vxtool {
namespace {

// There are 32 symbols, so each carries 5 bits. 26 characters hold 130 bits: the GUID's 128 plus
// two spare bits in the last character. That is why only the symbols at multiples of 4 (048cgkos)
// may end a text.
constexpr char kGuidAlphabet[] = "0123456789abcdefghijklmnopqrstuv";

// Returns -1 for anything that is not a hex digit, which ParseGuid treats as a failure.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" or the same without braces,
// hex digits in either case.
bool ParseGuid(std::string text, GUID* guid) {
  // 38 characters in braces are cut to the inner 36. Any other length must already be 36, with
  // hyphens at 8, 13, 18 and 23 and 32 hex digits giving exactly 16 bytes.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return false;
  unsigned char bytes[16];
  int n = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i++] != '-') return false;
      continue;
    }
    int high = HexValue(text[i]), low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[n++] = static_cast<unsigned char>(high << 4 | low);
    i += 2;
  }
  // The text form writes Data1, Data2 and Data3 most significant byte first.
  guid->Data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  guid->Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  guid->Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  std::memcpy(guid->Data4, bytes + 8, 8);
  return true;
}

// Uppercase hex in braces: 38 characters plus the terminating NUL fit the 39-byte buffer.
std::string FormatGuid(const GUID& g) {
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::string Encode(const GUID& guid) {
  // Sized for the 26-character text and its terminating NUL.
  char text[27];
  EncodeGUID(text, guid);
  return text;
}

// The library decodes any text without complaint; the tool accepts only
// what EncodeGUID writes: 26 characters of the alphabet, the last one
// carrying two zero bits.
GUID DecodeStrict(const std::string& text) {
  // First only the length and the alphabet are checked; uppercase letters fail here. Re-encoding
  // must then reproduce the text exactly, which rejects a text whose two spare bits are not zero.
  if (text.size() != 26 || text.find_first_not_of(kGuidAlphabet) != std::string::npos)
    throw ToolError("'" + text + "' is not a GUID text (26 characters of " + kGuidAlphabet + ")",
                    kExitBadInput);
  GUID guid;
  DecodeGUID(guid, text.c_str());
  if (Encode(guid) != text)
    throw ToolError("'" + text + "' is not a GUID text (its last character must be one of 048cgkos)",
                    kExitBadInput);
  return guid;
}

}  // namespace

void RegisterGuidCommand(CLI::App& app) {
  CLI::App* guid = app.add_subcommand("guid", "Make GUIDs and convert them to and from GUID texts");
  // Exactly one of new, encode and decode must be given.
  guid->require_subcommand(1);

  CLI::App* make = guid->add_subcommand("new", "Print the GUID text of a new random GUID");
  auto braced = std::make_shared<bool>(false);
  make->add_flag("--braced", *braced, "Print the {GUID} form instead of the GUID text");
  make->callback([braced] {
    // CreateEncodedGuid, unlike CreateGuid, reports a failed generator.
    vxstring text;
    if (CreateEncodedGuid(text) != S_OK) throw ToolError("no GUID could be made", kExitFailure);
    // The GUID is recovered from its own text only for --braced.
    if (*braced) {
      GUID g;
      DecodeGUID(g, text.c_str());
      std::printf("%s\n", FormatGuid(g).c_str());
    } else {
      std::printf("%s\n", text.c_str());
    }
  });

  CLI::App* encode = guid->add_subcommand("encode", "Print the GUID text of {GUID}");
  auto guid_text = std::make_shared<std::string>();
  encode->add_option("GUID", *guid_text, "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX, braces optional")
      ->required();
  encode->callback([guid_text] {
    GUID g;
    // A malformed GUID is bad input (kExitBadInput), not a failure.
    if (!ParseGuid(*guid_text, &g))
      throw ToolError("'" + *guid_text + "' is not a GUID ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})",
                      kExitBadInput);
    std::printf("%s\n", Encode(g).c_str());
  });

  CLI::App* decode = guid->add_subcommand("decode", "Print the {GUID} of a GUID text");
  auto text = std::make_shared<std::string>();
  decode->add_option("TEXT", *text, "26 characters of 0-9 and a-v")->required();
  decode->callback([text] { std::printf("%s\n", FormatGuid(DecodeStrict(*text)).c_str()); });
}

}  // namespace vxtool
