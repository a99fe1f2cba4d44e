#include <gtest/gtest.h>

#include <string>

#include "html/html_parse.h"
#include "testing/test_support.h"

namespace {

std::string Std(const vxstring& s) { return std::string(s.data(), s.size()); }

// The shared entity table, for the parsers built while it lives.
struct SharedEntityTable {
  SharedEntityTable() { CHtmlParse::InitGlobalHackTable(); }
  ~SharedEntityTable() { CHtmlParse::ReleaseGlobalHackTable(); }
};

TEST(HtmlParseGetParam, ReadsAttributesOfTheCurrentTag) {
  const struct {
    const char* tag;   // the page: this one tag
    const char* name;  // asked for, with the default "dflt"
    const char* value;
  } cases[] = {
      {"<a href=\"x.htm\" target=_top>", "href", "x.htm"},
      {"<a href=\"x.htm\" target=_top>", "TARGET", "_top"},
      {"<a href=\"x.htm\" target=_top>", "title", "dflt"},
      {"<A HREF='a b.htm'>", "href", "a b.htm"},
      {"<td width=5 height=6>", "width", "5"},
      {"<td width=5 height=6>", "height", "6"},
      {"<td width=\"5\"height=6>", "height", "6"},
      // A flag attribute runs into the next name; a lone one reads " ".
      {"<td nowrap width=5>", "nowrap width", "5"},
      {"<td nowrap width=5>", "width", "dflt"},
      {"<td nowrap>", "nowrap", " "},
      {"<td x= >", "x", " "},
      // An empty quoted value takes the rest from its closing quote on.
      {"<a title=\"\" href=x>", "title", "\" href=x"},
      {"<a title=\"\" href=x>", "href", "dflt"},
      // An unclosed quote runs to the end; a later attribute overwrites.
      {"<a href=\"x y>", "href", "x y"},
      {"<a x=1 x=2>", "x", "2"},
      // Names are lower-cased and trimmed of blanks and hyphens.
      {"<a\n -Data-Id- =7>", "data-id", "7"},
      {"<a\tb=1>", "b", "1"},
      {"<a>", "href", "dflt"},
      {"<a >", "href", "dflt"},
      // Character references are already translated in the parameters.
      {"<a href=\"?a=1&amp;b=2\">", "href", "?a=1&b=2"},
      // Highlight marker comments.
      {"<!--STARTHIGHLIGHT-->", "-STARTHIGHLIGHT--", "found"},
      {"<!--STARTHIGHLIGHT-->", "-ENDHIGHLIGHT--", "dflt"},
      {"<!--ENDHIGHLIGHT-->", "-ENDHIGHLIGHT--", "found"},
      {"<!--ENDHIGHLIGHT-->", "-STARTHIGHLIGHT--", "dflt"},
      {"<!--starthighlight-->", "-STARTHIGHLIGHT--", "dflt"},
  };
  const SharedEntityTable entities;
  vxtest::TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " " + c.name);
    const std::string path = dir.File(std::to_string(n++) + ".html");
    vxtest::WriteFile(path, c.tag);
    CHtmlParse parser;
    ASSERT_TRUE(parser.Load(path.c_str()));
    ASSERT_TRUE(parser.GetIsTag());
    EXPECT_EQ(c.value, Std(parser.GetParam(c.name, "dflt")));
    // Asking again parses the same parameters into the same map.
    EXPECT_EQ(c.value, Std(parser.GetParam(c.name, "dflt")));
  }
}

TEST(HtmlParseGetParam, DefaultsOffTagsAndForNullArguments) {
  vxtest::TempDir dir;
  const std::string path = dir.File("p.html");
  vxtest::WriteFile(path, "href=x <a href=y>");
  CHtmlParse parser;
  EXPECT_EQ("d", Std(parser.GetParam("href", "d")));  // nothing loaded
  ASSERT_TRUE(parser.Load(path.c_str()));
  EXPECT_EQ("d", Std(parser.GetParam("href", "d")));  // a text token
  parser.Next();
  EXPECT_EQ("y", Std(parser.GetParam("href", nullptr)));
  EXPECT_EQ("", Std(parser.GetParam("title", nullptr)));
  EXPECT_EQ("", Std(parser.GetParam(nullptr, nullptr)));
  // The map is emptied by every Next.
  parser.Next();
  EXPECT_TRUE(parser.GetEof());
  EXPECT_EQ("d", Std(parser.GetParam("href", "d")));
}

}  // namespace
