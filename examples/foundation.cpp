// Foundation: the string type, GUID texts and the URL codecs.
#include <vxbase.h>

#include <cstdio>
#include <vector>

int main() {
  // vxstring, the string type of every interface, formats printf-style.
  vxstring line;
  line.Format("%s has %d words", "heart attack", 2);
  std::vector<vxstring> words;
  StrBreakUpIntoWords("heart attack", words);
  std::printf("%s: %s|%s\n", line.c_str(), words[0].c_str(), words[1].c_str());

  // GUIDs travel as 26-character texts.
  vxstring text;
  if (CreateEncodedGuid(text) != S_OK) return 1;
  GUID guid;
  DecodeGUID(guid, text.c_str());
  char again[27];
  EncodeGUID(again, guid);
  std::printf("GUID text %s round-trips: %s\n", text.c_str(), text == again ? "yes" : "no");

  // Query texts are escaped for a search URL; file URLs become local paths.
  vxstring query;
  EncodeSearch("heart attack & stroke", query);
  std::printf("term=%s\n", query.c_str());
  std::printf("%s\n", CanonicalizeFileUrl("file:///tmp/saved%20page.html").c_str());
  return text == again ? 0 : 1;
}
