#include "html/html_parse.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace {

std::string Std(const vxstring& s) { return std::string(s.data(), s.size()); }

// Every token of a page: "tag:" and the tag name, or "text:" and the text.
std::vector<std::string> Tokens(CHtmlParse& parser) {
  std::vector<std::string> tokens;
  for (int guard = 0; !parser.GetEof() && guard < 10000; ++guard) {
    tokens.push_back(parser.GetIsTag() ? "tag:" + Std(parser.GetTagName()) : "text:" + Std(parser.GetText()));
    parser.Next();
  }
  return tokens;
}

// Runs with the shared entity table built from the file shipped beside the
// library.
class HtmlParseTest : public ::testing::Test {
 protected:
  void SetUp() override { CHtmlParse::InitGlobalHackTable(); }
  void TearDown() override { CHtmlParse::ReleaseGlobalHackTable(); }

  std::string Page(const std::string& content) {
    const std::string path = m_dir.File("page" + std::to_string(m_count++) + ".html");
    vxtest::WriteFile(path, content);
    return path;
  }
  std::vector<std::string> TokensOf(const std::string& content) {
    CHtmlParse parser;
    EXPECT_TRUE(parser.Load(Page(content).c_str()));
    return Tokens(parser);
  }

  vxtest::TempDir m_dir;
  int m_count = 0;
};

typedef std::vector<std::string> V;

TEST_F(HtmlParseTest, SplitsTextAndTags) {
  const struct {
    std::string input;
    V tokens;
  } cases[] = {
      {"ab<b>cd</b>", {"text:ab", "tag:b", "text:cd", "tag:/b"}},
      {"<A HREF=x.htm>", {"tag:a"}},
      {"< \t\nb>", {"tag:b"}},
      {"<B\nclass=x>", {"tag:b"}},
      // '-' separates like a blank: a comment is a tag named "!".
      {"<!--STARTHIGHLIGHT-->x", {"tag:!", "text:x"}},
      {"<!DOCTYPE html>", {"tag:!doctype"}},
      {"<-- ->", {"tag:"}},
      // A lone '<' at the end is text of its own; an unfinished tag is text
      // without its '<'.
      {"a<", {"text:a", "text:<"}},
      {"<", {"text:<"}},
      {"x<b", {"text:x", "text:b"}},
      {"<>", {"text:>"}},
      // '<' then '>' is no empty tag: the '>' is content.
      {"<>x>y", {"tag:>x", "text:y"}},
      // Quotes mean nothing: the first '>' ends a tag, comments included.
      {"<a title=\"1>2\">", {"tag:a", "text:2\">"}},
      {"<!-- a > b -->", {"tag:!", "text: b -->"}},
      // The character right after '<' is taken as it is.
      {"<&amp;>", {"tag:&amp;"}},
      {"<b&amp;c>", {"tag:b&c"}},
      {"<<b>", {"tag:<b"}},
      // Bytes are bytes: NULs and 0x80-0xFF pass through; only ASCII folds.
      {std::string("a\0b<C\0D>\xC9\xFF", 10), {std::string("text:a\0b", 8), std::string("tag:c\0D", 7), "text:\xC9\xFF"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(c.tokens, TokensOf(c.input));
  }
}

TEST_F(HtmlParseTest, TranslatesCharacterReferences) {
  const struct {
    std::string input;
    std::string text;
  } cases[] = {
      {"x&amp;y", "x&y"},
      {"&AMP;", "&"},
      {"&nbsp;", "\xA0"},
      {"&lt", "<"},  // the end of the file ends a reference too
      {"&#65;&#x41;&#X41;&#x0x41;", "AAAA"},
      {"&#8217;", "\x19"},  // the low 8 bits of the code
      {"&hellip;", "\x26"},
      {"&#x100;", std::string(1, '\0')},
      // Saturating 32-bit conversions.
      {"&#99999999999999999999;", "\xFF"},
      {"&#2147483647;", "\xFF"},
      {"&#xFFFFFFFFFFFFFFFF1;", "\xFF"},
      // Digits end at the first non-digit, which is consumed.
      {"&#12a", "\x0C"},
      {"&#12x3;", "\x0C"},
      {"&#65 b", "Ab"},
      // Not a reference: everything read is given back in order.
      {"& b", "& b"},
      {"&a b", "&a b"},
      {"&a#b", "&a#b"},
      {"&&amp;", "&&"},
      {"&\xE9t\xE9", "&\xE9t\xE9"},
      {"&", "&"},
      // Scanned but no code: given back lower-cased, less the ';'.
      {"&zz;", "&zz"},
      {"&ZZ;x", "&zzx"},
      {"&Zz", "&zz"},
      {"&x;", "&x"},
      {"&#;", "&#"},
      {"&#x;", "&#x"},
      {"&#xZ;", "&#xz"},
      {"&#0;", "&#0"},
      {"&#abc", "&#bc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(V{"text:" + c.text}, TokensOf(c.input));
  }
}

TEST_F(HtmlParseTest, ReferencesNextToTags) {
  const struct {
    std::string input;
    V tokens;
  } cases[] = {
      {"a&b<c>", {"text:a&b", "tag:c"}},
      {"&<b>", {"text:&", "tag:b"}},
      // A non-digit after '#' ends the reference and is consumed, even '<'.
      {"&#<b>x", {"text:&#b>x"}},
      {"&#9<b>", {"text:\tb>"}},
      {"<a&gt;b>", {"tag:a>b"}},
      {"<a &zz>", {"tag:a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(c.tokens, TokensOf(c.input));
  }
}

TEST(HtmlParseNoTable, NamedReferencesStayWithoutTable) {
  vxtest::TempDir dir;
  vxtest::WriteFile(dir.File("p.html"), "&amp;&#65;");
  CHtmlParse parser;
  ASSERT_TRUE(parser.Load(dir.File("p.html").c_str()));
  EXPECT_EQ("&ampA", Std(parser.GetText()));
}

TEST_F(HtmlParseTest, EndOfInputKeepsTheLastText) {
  CHtmlParse parser;
  EXPECT_TRUE(parser.GetEof());
  ASSERT_TRUE(parser.Load(Page("ab<b>cd").c_str()));
  EXPECT_EQ("ab", Std(parser.GetText()));
  parser.Next();
  EXPECT_TRUE(parser.GetIsTag());
  EXPECT_EQ("", Std(parser.GetText()));
  parser.Next();
  EXPECT_EQ("cd", Std(parser.GetText()));
  EXPECT_FALSE(parser.GetEof());
  parser.Next();
  EXPECT_TRUE(parser.GetEof());
  EXPECT_FALSE(parser.GetIsTag());
  EXPECT_EQ("cd", Std(parser.GetText()));
  parser.Next();
  EXPECT_TRUE(parser.GetEof());
  EXPECT_EQ("cd", Std(parser.GetText()));

  // After a final tag the text field still holds that tag's content.
  ASSERT_TRUE(parser.Load(Page("<b x>").c_str()));
  EXPECT_EQ("b", Std(parser.GetTagName()));
  parser.Next();
  EXPECT_TRUE(parser.GetEof());
  EXPECT_EQ("", Std(parser.GetTagName()));
  EXPECT_EQ("b x", Std(parser.GetText()));
}

TEST_F(HtmlParseTest, LoadFailuresAndReset) {
  CHtmlParse parser;
  EXPECT_FALSE(parser.Load(m_dir.File("missing.html").c_str()));
  EXPECT_FALSE(parser.Load(nullptr));
  EXPECT_FALSE(parser.Load(m_dir.path().c_str()));  // a folder
  EXPECT_TRUE(parser.GetEof());

  ASSERT_TRUE(parser.Load(Page("one<b>").c_str()));
  EXPECT_FALSE(parser.GetEof());
  // A failed Load closes the file but leaves the flags: the next Next ends.
  EXPECT_FALSE(parser.Load(m_dir.File("missing.html").c_str()));
  EXPECT_FALSE(parser.GetEof());
  EXPECT_EQ("one", Std(parser.GetText()));
  parser.Next();
  EXPECT_TRUE(parser.GetEof());

  // Loading again starts over on the new file; Reset ends it early.
  ASSERT_TRUE(parser.Load(Page("two<i>").c_str()));
  EXPECT_EQ("two", Std(parser.GetText()));
  parser.Reset();
  EXPECT_FALSE(parser.GetEof());
  parser.Next();
  EXPECT_TRUE(parser.GetEof());
}

TEST_F(HtmlParseTest, ReadOnlyFileCannotBeLoaded) {
  const std::string path = Page("text");
  namespace fs = std::filesystem;
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  if (std::ofstream(path, std::ios::app).is_open()) GTEST_SKIP() << "this user may write read-only files";
  CHtmlParse parser;
  EXPECT_FALSE(parser.Load(path.c_str()));
  EXPECT_TRUE(parser.GetEof());
}

// Longer than the read buffer: tokens that span buffer refills, a reference
// cut by a refill, and a text token of several megabytes.
TEST_F(HtmlParseTest, TokensAcrossReadBuffers) {
  std::string page;
  V expected;
  for (int i = 0; i < 3000; ++i) {
    page += "<a href=\"/r" + std::to_string(i) + "\">t&amp;" + std::to_string(i) + "</a>";
    expected.push_back("tag:a");
    expected.push_back("text:t&" + std::to_string(i));
    expected.push_back("tag:/a");
  }
  const std::string big(5 * 1024 * 1024, 'z');
  page += big + "<" + std::string(200000, 'q') + ">";
  expected.push_back("text:" + big);
  expected.push_back("tag:" + std::string(200000, 'q'));
  EXPECT_EQ(expected, TokensOf(page));
}

TEST_F(HtmlParseTest, RemoveTagBlockBlanksTheElementInTheFile) {
  const std::string path = Page("x<script>a<b>c</script>y");
  ASSERT_EQ(24u, vxtest::ReadFile(path).size());
  CHtmlParse parser;
  ASSERT_TRUE(parser.Load(path.c_str()));
  EXPECT_FALSE(parser.RemoveTagBlock());  // a text token
  parser.Next();
  ASSERT_EQ("script", Std(parser.GetTagName()));
  EXPECT_TRUE(parser.RemoveTagBlock());
  EXPECT_EQ("/script", Std(parser.GetTagName()));
  EXPECT_EQ("x" + std::string(22, ' ') + "y", vxtest::ReadFile(path));
  parser.Next();
  EXPECT_EQ("y", Std(parser.GetText()));
  parser.Next();
  EXPECT_TRUE(parser.GetEof());
}

TEST_F(HtmlParseTest, RemoveTagBlockStopsAtTheFirstClosingTag) {
  const std::string path = Page("<B><b>x</B>y</b>z");
  CHtmlParse parser;
  ASSERT_TRUE(parser.Load(path.c_str()));
  EXPECT_TRUE(parser.RemoveTagBlock());
  EXPECT_EQ(std::string(11, ' ') + "y</b>z", vxtest::ReadFile(path));
  EXPECT_EQ(V({"tag:/b", "text:y", "tag:/b", "text:z"}), Tokens(parser));
}

TEST_F(HtmlParseTest, RemoveTagBlockWithoutClosingTagWritesNothing) {
  const std::string content = "<div>abc<p>def</p>";
  const std::string path = Page(content);
  CHtmlParse parser;
  ASSERT_TRUE(parser.Load(path.c_str()));
  EXPECT_FALSE(parser.RemoveTagBlock());
  EXPECT_TRUE(parser.GetEof());
  EXPECT_EQ(content, vxtest::ReadFile(path));
  parser.Next();
  EXPECT_TRUE(parser.GetEof());
}

// A derived parser may give characters back itself; a token read entirely
// from them that ends at a '<' moves the file position back, and the next
// Next stops the input instead of reading on.
class GivingBackParser : public CHtmlParse {
 public:
  using CHtmlParse::GetChar;
  using CHtmlParse::UngetChar;
};

TEST_F(HtmlParseTest, StopsWhenThePositionDoesNotAdvance) {
  GivingBackParser parser;
  ASSERT_TRUE(parser.Load(Page("ab<c>de").c_str()));
  EXPECT_EQ("ab", Std(parser.GetText()));
  parser.UngetChar('<');
  parser.UngetChar('z');
  parser.Next();
  EXPECT_EQ("z", Std(parser.GetText()));
  EXPECT_FALSE(parser.GetEof());
  parser.Next();
  EXPECT_TRUE(parser.GetEof());
}

TEST_F(HtmlParseTest, GetCharReadsGivenBackCharactersFirst) {
  GivingBackParser parser;
  ASSERT_TRUE(parser.Load(Page("<b>").c_str()));
  EXPECT_EQ(0xFFFFFFFFu, parser.GetChar());
  parser.UngetChar(0x141);
  parser.UngetChar('q');
  EXPECT_EQ(ULONG('q'), parser.GetChar());
  EXPECT_EQ(0x141u, parser.GetChar());
  EXPECT_EQ(0xFFFFFFFFu, parser.GetChar());
}

}  // namespace
