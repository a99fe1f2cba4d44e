#include "html/html_parse.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "diagnostics/log.h"
#include "html/character_entity_table.h"
#include "html/html_parse_internal.h"
#include "testing/html_reference.h"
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
      // Codes above 255: the Windows-1252 byte where the code page has the
      // character, else '?'. The shipped table holds single bytes only.
      {"&#8217;&#x2019;&#8226;&#x20AC;&#8482;&#x178;", "\x92\x92\x95\x80\x99\x9F"},
      {"&hellip;&bull;&trade;&mdash;&rsquo;&euro;&dagger;&permil;", "\x85\x95\x99\x97\x92\x80\x86\x89"},
      {"&#150;&#255;", "\x96\xFF"},
      {"&#x100;&#x4E2D;&#65533;", "???"},
      {"&sim;&oline;&forall;&zwj;", "&sim&oline&forall&zwj"},  // no single byte: as written
      // Saturating 32-bit conversions.
      {"&#99999999999999999999;", "?"},
      {"&#2147483647;", "?"},
      {"&#xFFFFFFFFFFFFFFFF1;", "?"},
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
      // Longer than any entity name: given back whole, the ';' too.
      {"&" + std::string(127, 'a') + ";", "&" + std::string(127, 'a')},
      {"&" + std::string(300, 'a') + ";x", "&" + std::string(300, 'a') + ";x"},
      {"&#" + std::string(200, '0') + "65;", "&#" + std::string(200, '0') + "65;"},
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
      // A non-digit after '#' ends the reference and is consumed, unless it
      // is markup: '<', '>' and '&' are read as markup.
      {"x&#<b>y", {"text:x&#", "tag:b", "text:y"}},
      {"&#9<b>", {"text:\t", "tag:b"}},
      {"<a href=x.htm>&#169</a> <a href=y.htm>", {"tag:a", "text:\xA9", "tag:/a", "text: ", "tag:a"}},
      {"<a href=x&#169>y", {"tag:a", "text:y"}},
      {"&#65&amp;&#66&#x43;", {"text:A&BC"}},
      {"&#x41<b>", {"text:&#x41", "tag:b"}},
      {"<a&gt;b>", {"tag:a>b"}},
      {"<a &zz>", {"tag:a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(c.tokens, TokensOf(c.input));
  }
}

// A page of any size takes bounded memory: a token longer than the limit is
// cut there (the cut is logged) and the input goes on as the next token.
TEST_F(HtmlParseTest, LongTokensAreCutAtTheLimit) {
  vx::detail::SetMaxTokenSizeForTesting(1000);
  struct Case {
    const char* name;
    std::string input;
    V tokens;
  } cases[] = {
      {"text", std::string(2500, 'a'), {"text:" + std::string(1000, 'a'), "text:" + std::string(1000, 'a'),
                                        "text:" + std::string(500, 'a')}},
      {"text before a tag", std::string(1500, 'b') + "<i>",
       {"text:" + std::string(1000, 'b'), "text:" + std::string(500, 'b'), "tag:i"}},
      {"tag", "<" + std::string(1200, 'c') + ">x",
       {"text:" + std::string(1000, 'c'), "text:" + std::string(200, 'c') + ">x"}},
      {"references", std::string(600, 'd') + std::string(300, '&') + "amp;" + std::string(400, 'e'),
       {"text:" + std::string(600, 'd') + std::string(300, '&') + std::string(100, 'e'),
        "text:" + std::string(300, 'e')}},
      // The cut falls after a reference that gave characters back, the markup
      // that ended it among them: they open the next token, and nothing of
      // the page is lost.
      {"cut after a reference ended by markup", std::string(999, 'f') + "&#<b>y<i>",
       {"text:" + std::string(999, 'f') + "&", "text:#", "tag:b", "text:y", "tag:i"}},
      {"cut after a reference given back", std::string(999, 'g') + "&ab<b>y",
       {"text:" + std::string(999, 'g') + "&", "text:ab", "tag:b", "text:y"}},
      {"cut inside a tag after a reference", "<" + std::string(998, 'h') + "&#>z",
       {"text:" + std::string(998, 'h') + "&#", "text:>z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.tokens, TokensOf(c.input));
  }
  vx::detail::SetMaxTokenSizeForTesting(0);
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

// The child half: as an unprivileged user (root may write any file), a
// read-only page cannot be loaded while a writable one can.
TEST(HtmlParseChild, LoadsOnlyWritablePages) {
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
#ifndef _WIN32
  if (::geteuid() == 0) {
    ASSERT_EQ(::setgid(65534), 0);
    ASSERT_EQ(::setuid(65534), 0);
  }
#endif
  CHtmlParse parser;
  EXPECT_FALSE(parser.Load((vxtest::ChildArg() + "/read-only.html").c_str()));
  EXPECT_TRUE(parser.GetEof());
  EXPECT_TRUE(parser.Load((vxtest::ChildArg() + "/writable.html").c_str()));
  EXPECT_EQ("text", Std(parser.GetText()));
}

TEST_F(HtmlParseTest, ReadOnlyFileCannotBeLoaded) {
  vxtest::WriteFile(m_dir.File("read-only.html"), "text");
  vxtest::WriteFile(m_dir.File("writable.html"), "text");
  ASSERT_EQ(0, ::chmod(m_dir.File("read-only.html").c_str(), 0444));
  ASSERT_EQ(0, ::chmod(m_dir.File("writable.html").c_str(), 0666));
  ASSERT_EQ(0, ::chmod(m_dir.path().c_str(), 0755));
  EXPECT_EQ(0, vxtest::RunChild("HtmlParseChild.LoadsOnlyWritablePages", m_dir.path()));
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

// A file cut short or rewritten under the parser: the parser reads what is
// there and ends; nothing is read past what it holds.
TEST_F(HtmlParseTest, FileChangedWhileReading) {
  std::string page;
  for (int i = 0; i < 50000; ++i) page += "<p class=c>para " + std::to_string(i) + "</p>";
  ASSERT_GT(page.size(), 1024u * 1024u);
  for (const std::string& replacement : {std::string(), std::string("<b>short</b>"), std::string(2 * page.size(), '&')}) {
    SCOPED_TRACE(replacement.size());
    const std::string path = Page(page);
    CHtmlParse parser;
    ASSERT_TRUE(parser.Load(path.c_str()));
    for (int i = 0; i < 10 && !parser.GetEof(); ++i) parser.Next();
    vxtest::WriteFile(path, replacement);
    std::size_t tokens = 0;
    for (; !parser.GetEof() && tokens < page.size() + replacement.size(); ++tokens) {
      EXPECT_LE(Std(parser.GetText()).size(), page.size() + replacement.size());
      parser.Next();
    }
    EXPECT_TRUE(parser.GetEof());
  }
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

// The stop is logged once to the error log, with both positions. Run in a
// child process: it points the process's error log at a file of its own.
TEST_F(HtmlParseTest, NoAdvanceLogsOneLine) {
  if (vxtest::IsChild()) {
    errorLog.Init(vxtest::ChildArg().c_str(), CLog::kEnabled | CLog::kErrors, nullptr);
    errorLog.Enable(true, true);
    GivingBackParser parser;
    ASSERT_TRUE(parser.Load(Page("ab<c>de").c_str()));
    parser.UngetChar('<');
    parser.UngetChar('z');
    parser.Next();
    parser.Next();
    ASSERT_TRUE(parser.GetEof());
    parser.Next();  // nothing more is logged
    errorLog.Flush();
    return;
  }
  const std::string log = m_dir.File("error.log");
  ASSERT_EQ(0, vxtest::RunChild("HtmlParseTest.NoAdvanceLogsOneLine", log));
  const std::string content = vxtest::ReadFile(log);
  const std::string line = "ERR: CHtmlParse::Next Didn't Advance: 2 => 1\r\n";
  const std::size_t at = content.find(line);
  ASSERT_NE(std::string::npos, at) << content;
  EXPECT_EQ(std::string::npos, content.find("Didn't Advance", at + line.size()));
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

// Characters given back on one page (a reference or a tag left unfinished)
// never leak into the next page loaded into the same parser.
TEST_F(HtmlParseTest, LoadForgetsCharactersGivenBackOnThePreviousPage) {
  GivingBackParser parser;
  ASSERT_TRUE(parser.Load(Page("<b>").c_str()));
  parser.UngetChar('q');
  parser.UngetChar('&');
  ASSERT_TRUE(parser.Load(Page("two<i>").c_str()));
  EXPECT_EQ("two", Std(parser.GetText()));
}

}  // namespace

namespace {

// The tokenizer's fast paths (tokens taken in place, names folded 16 bytes at
// a time, attributes read without a map, reads in chunks) against a plain
// transcription of the rules: random pages over the bytes that matter.
class HtmlParseDifferentialTest : public HtmlParseTest {
 protected:
  void ExpectSameAsReference(const std::string& page) {
    const std::vector<vxtest::RefToken> expected = vxtest::ReferenceTokenizer(page, &m_table).All();
    CHtmlParse parser;
    ASSERT_TRUE(parser.Load(Page(page).c_str()));
    std::size_t i = 0;
    for (; !parser.GetEof(); ++i, parser.Next()) {
      ASSERT_LT(i, expected.size());
      const vxtest::RefToken& want = expected[i];
      ASSERT_EQ(want.tag, parser.GetIsTag()) << "token " << i;
      if (want.tag) {
        ASSERT_EQ(want.name, Std(parser.GetTagName())) << "token " << i;
        for (const char* name : {"href", "HREF", "a", "x-y", "-STARTHIGHLIGHT--", "-ENDHIGHLIGHT--", ""})
          ASSERT_EQ(vxtest::ReferenceGetParam(want, name, "?"), Std(parser.GetParam(name, "?")))
              << "token " << i << " param " << name;
      } else {
        ASSERT_EQ(want.text, Std(parser.GetText())) << "token " << i;
      }
    }
    EXPECT_EQ(expected.size(), i);
  }

  const CnCharacterEntityTable m_table;  // the file the shared table is built from
};

std::string RandomPage(std::mt19937& random, std::size_t length) {
  static const std::string pieces[] = {
      "<", ">", "&", "#", "x", "X", ";", "=", "\"", "'", " ", "\t", "\n", "-", std::string(1, '\0'), "\xE9",
      "a", "A", "b", "Z", "1", "9", "f", "amp", "nbsp", "AMP", "lt", "#65", "#x41", "href", "HREF=",
      "bull", "#8226", "#x2019", "#169", "sim",
      "<a href=\"x\">", "</a>", "<!--STARTHIGHLIGHT-->", "<!--ENDHIGHLIGHT-->", "<TABLE class=t>",
      "<ABCDEFGHIJKLMNOPQRST>", "<abcdefghijklmno p>", "<ABCDEFGHIJKLMNOP>", "text of some length ",
  };
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::string page;
  while (page.size() < length) page += pieces[pick(random)];
  return page;
}

TEST_F(HtmlParseDifferentialTest, SmallPagesMatchTheRules) {
  std::mt19937 random(20061);
  std::uniform_int_distribution<std::size_t> length(0, 120);
  for (int round = 0; round < 1500; ++round) {
    const std::string page = RandomPage(random, length(random));
    SCOPED_TRACE(::testing::PrintToString(page));
    ExpectSameAsReference(page);
    if (HasFatalFailure()) return;
  }
}

// Tokens and references cut by the reads' chunk boundaries.
TEST_F(HtmlParseDifferentialTest, LargePageMatchesTheRules) {
  std::mt19937 random(7);
  ExpectSameAsReference(RandomPage(random, 1100 * 1024));
}

TEST_F(HtmlParseTest, TagNamesOfEveryLength) {
  // Long enough for the 16-byte name search, and right at the end of the
  // file where it cannot be used.
  for (std::size_t length = 1; length <= 20; ++length) {
    std::string upper, lower;
    for (std::size_t i = 0; i < length; ++i) {
      upper += static_cast<char>('A' + i);
      lower += static_cast<char>('a' + i);
    }
    for (const char* tail : {">", " x=1>", "\tx>", "-x>", "\x0Bx>", "\xC9>"}) {
      const std::string expected = lower + (std::string(tail) == "\xC9>" ? "\xC9" : "");
      SCOPED_TRACE(upper + tail);
      EXPECT_EQ(V{"tag:" + expected}, TokensOf("<" + upper + tail));
      EXPECT_EQ(V({"tag:" + expected, "text:" + std::string(40, '.')}), TokensOf("<" + upper + tail + std::string(40, '.')));
    }
  }
  // Folding stops at a NUL; a leading blank is skipped.
  EXPECT_EQ(V({"tag:a" + std::string(1, '\0') + "B", "text:" + std::string(40, '.')}),
            TokensOf("<A" + std::string(1, '\0') + "B>" + std::string(40, '.')));
  EXPECT_EQ(V({"tag:ab", "text:" + std::string(40, '.')}), TokensOf("<\n-AB x>" + std::string(40, '.')));
}

}  // namespace
