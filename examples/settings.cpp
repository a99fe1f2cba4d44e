// Settings: the one settings store of the process. It reads and writes the
// user's settings file (Pelvo.ini in $XDG_DATA_HOME/Pelvo, or beside the
// library); constructing it registers every default.
#include <vxbase.h>

#include <cstdio>

int main() {
  CnBBTransient* holder = GetBBTransient();
  holder->InitializeObject();
  CnProperties* store = holder->GetProperties();
  if (!store) return 1;

  // Names are section_key: "search_max" is key max of section [search].
  std::printf("search_max = %d\n", store->GetIntPropertyValue("search_max"));
  store->SetPropertyValue("example_greeting", "hello", CnProperties::SetAlways);
  store->SetPropertyValue("example_greeting", "ignored", CnProperties::SetIfMissing);
  std::printf("example_greeting = %s\n", store->GetStrPropertyValue("example_greeting").c_str());

  // A section read as an array: the enabled engines.
  std::vector<vxstring> engines;
  store->GetPropertyValueArray("engines", engines);
  for (const vxstring& engine : engines) std::printf("enabled engine %s\n", engine.c_str());

  store->DeletePropertyValueArray("example");
  holder->Release();  // deletes the store; the file already holds everything
  return 0;
}
