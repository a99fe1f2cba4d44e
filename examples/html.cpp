// HTML: a saved page read as tokens, with character references translated
// and attributes read from tags.
#include <vxbase.h>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const std::string page = std::string(argc > 1 ? argv[1] : "/tmp") + "/example-page.html";
  std::ofstream(page) << "<html><title>Heart &amp; lung</title>\n"
                         "<a href=\"https://example.org/1\">First <b>result</b></a></html>\n";

  CHtmlParse::InitGlobalHackTable();  // the shared entity table, once per process
  {
    CHtmlParse parser;
    if (!parser.Load(page.c_str())) return 1;  // opens the file for reading and writing
    for (; !parser.GetEof(); parser.Next()) {
      if (!parser.GetIsTag())
        std::printf("text  \"%s\"\n", parser.GetText().c_str());
      else if (parser.GetTagName() == "a")
        std::printf("link  %s\n", parser.GetParam("href", "").c_str());
      else
        std::printf("tag   <%s>\n", parser.GetTagName().c_str());
    }
  }
  CHtmlParse::ReleaseGlobalHackTable();
  return 0;
}
