// The client's start and shut-down as the commands that work with engines
// share them (search, engines, catalogs): the logs, the engine modules of
// the settings with their handlers, the resources their user interfaces
// add, and the catalogs.
#ifndef VXBASE_TOOLS_TOOL_CLIENT_H
#define VXBASE_TOOLS_TOOL_CLIENT_H

#include <string>
#include <vector>

#include <vxbase.h>

#include "platform/dynamic_library.h"

namespace vxtool {

// The logs beside the settings file, as the settings "logging_on" and
// "logging_trace_level" ask. The library enables neither itself.
void EnableLogsFromSettings(CnProperties& store);

// An engine module of section [engineDLLs] and the handlers it made.
struct EngineModule {
  std::string key;      // "main", ...
  std::string setting;  // "engineDLLs_main", ...
  std::string path;     // as the tool looked for it (relative paths in the library's folder)
  vx::platform::DynamicLibrary library;
  std::vector<ISEHandler*> handlers;
  std::string problem;  // why it is not loaded ("" when it is)
};

// Everything the start made, released in the shut-down's order by the
// destructor (also when a step fails half-way).
class Client {
 public:
  Client() = default;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client();

  std::vector<EngineModule> modules;
  SEResourceSet all;
  SEResourceCatalogSet catalogs;
  SEResourceCatalog* current = nullptr;
};

// How a module that cannot be loaded is taken: kStrict stops the command
// with a ToolError (the search must not run on a part of the engines);
// kListAll keeps it in `modules` with its problem, for listings.
enum class ModuleErrors { kStrict, kListAll };

// The start: every module of section [engineDLLs] loaded (a relative path is
// taken in the library's folder; the modules of the full client that this
// build does not ship are skipped when their file is missing), each handler
// given `engineStore` (LoadProperties) and its user interface the store
// (LoadResource), then the catalogs loaded.
void StartClient(CnProperties& store, CnProperties& engineStore, Client& client, ModuleErrors errors);

// The engine handler that serves a resource, or null.
ISEHandler* HandlerOf(const SEResource& resource);

// The catalog of that name (ignoring case), or null.
SEResourceCatalog* FindCatalog(const Client& client, const std::string& name);

// "GUID,index": how the settings name a resource.
std::string ResourceIdText(const SEResource& resource);

}  // namespace vxtool

#endif
