// Fuzzes the INI text model: any bytes parse, and edits with valid names
// read back as written while the rest of the text stays.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/profile_text.h"

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

// Inputs over 64 KiB are skipped. The section, key and value are taken first, then the edit to
// try; whatever bytes remain become the profile text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  FuzzedDataProvider in(data, size);
  std::string section = in.ConsumeRandomLengthString(16);
  std::string key = in.ConsumeRandomLengthString(16);
  std::string value = in.ConsumeRandomLengthString(32);
  const int op = in.ConsumeIntegralInRange(0, 2);
  std::string text = in.ConsumeRemainingBytesAsString();

  vx::platform::ProfileText doc(text);
  std::string_view found;
  // The read paths run on any names, valid or not; their results are ignored, so only a crash
  // counts here. DecodeProfileStruct also tries the whole text as an 8-byte structure.
  doc.Find(section, key, &found);
  std::vector<std::string> lines;
  doc.SectionLines(section, &lines);
  unsigned char buf[8];
  vx::platform::DecodeProfileStruct(text, buf, sizeof buf);

  // Edits write what they are given, so read-back is checked only for names the validators accept.
  if (!vx::platform::IsValidSectionName(section) || !vx::platform::IsValidKeyName(key)) return 0;
  const bool had_section = doc.HasSection(section);
  switch (op) {
    case 0: {
      // The value is cut at its first CR or LF, as callers must do before Set.
      std::string_view line = vx::platform::ProfileValueLine(value);
      doc.Set(section, key, line);
      Check(doc.Find(section, key, &found));
      // Expected read-back is the value trimmed with one pair of matching quotes dropped, as Find
      // returns it: ` 'x' ` reads back as x.
      std::string_view expected = vx::platform::TrimProfileBlanks(line);
      if (expected.size() >= 2 && (expected.front() == '"' || expected.front() == '\'') &&
          expected.back() == expected.front())
        expected = expected.substr(1, expected.size() - 2);
      Check(found == expected);
      // A new section is appended: everything before it stays.
      if (!had_section) Check(doc.text().compare(0, text.size(), text) == 0);
      break;
    }
    case 1:
      doc.DeleteKey(section, key);
      // DeleteKey removes every line of the key, so no duplicate may survive to be found.
      Check(!doc.Find(section, key, &found));
      break;
    case 2:
      doc.DeleteSection(section);
      Check(!doc.HasSection(section));
      break;
  }
  return 0;
}
