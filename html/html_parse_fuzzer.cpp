// libFuzzer target for the HTML tokenizer: arbitrary bytes as a page, read
// through Load, Next, GetParam and RemoveTagBlock.
//
// Properties checked beyond "no crash" (ASan/UBSan do the bounds):
// - the tokenizer always advances: a page of n bytes ends within n + 1 tokens;
// - its tokens and GetParam answers are exactly those of the plain
//   transcription of the rules (testing/html_reference.h);
// - RemoveTagBlock keeps the file's length and writes only spaces.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "html/character_entity_table.h"
#include "html/html_parse.h"
#include "testing/html_reference.h"

namespace {

const CnCharacterEntityTable* g_table = nullptr;
std::string g_path;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

void WritePage(const std::string& page) {
  std::ofstream out(g_path, std::ios::binary | std::ios::trunc);
  out << page;
}

std::string ReadPage() {
  std::ifstream in(g_path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string Std(const vxstring& s) { return std::string(s.data(), s.size()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CHtmlParse::InitGlobalHackTable();
  g_table = new CnCharacterEntityTable();
  g_path = (std::filesystem::temp_directory_path() / ("vxbase_html_fuzz_" + std::to_string(getpid()) + ".html")).string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  FuzzedDataProvider provider(data, size);
  const unsigned remove_every = provider.ConsumeIntegralInRange<unsigned>(0, 7);
  const std::string name = provider.ConsumeRandomLengthString(24);
  const std::string page = provider.ConsumeRemainingBytesAsString();
  WritePage(page);

  // The walk, against the rules.
  const std::vector<vxtest::RefToken> expected = vxtest::ReferenceTokenizer(page, g_table).All();
  {
    CHtmlParse parser;
    Check(parser.Load(g_path.c_str()), "Load");
    std::size_t count = 0;
    for (; !parser.GetEof(); parser.Next(), ++count) {
      Check(count <= page.size() + 1, "advances");
      Check(count < expected.size(), "token count");
      const vxtest::RefToken& want = expected[count];
      Check(want.tag == parser.GetIsTag(), "tag or text");
      if (want.tag) {
        Check(want.name == Std(parser.GetTagName()), "tag name");
        Check(vxtest::ReferenceGetParam(want, name.c_str(), "\x01") == Std(parser.GetParam(name.c_str(), "\x01")),
              "GetParam");
        Check(vxtest::ReferenceGetParam(want, "href", "") == Std(parser.GetParam("href", "")), "GetParam href");
      } else {
        Check(want.text == Std(parser.GetText()), "text");
      }
    }
    Check(count == expected.size(), "token count at the end");
  }

  // Blanking elements in the file.
  if (remove_every != 0) {
    CHtmlParse parser;
    Check(parser.Load(g_path.c_str()), "Load again");
    std::size_t count = 0;
    for (; !parser.GetEof(); parser.Next(), ++count) {
      Check(count <= 2 * page.size() + 2, "advances while blanking");
      if (parser.GetIsTag() && count % remove_every == 0) parser.RemoveTagBlock();
    }
    const std::string after = ReadPage();
    Check(after.size() == page.size(), "length kept");
    for (std::size_t i = 0; i < page.size(); ++i) Check(after[i] == page[i] || after[i] == ' ', "only spaces written");
  }
  return 0;
}
