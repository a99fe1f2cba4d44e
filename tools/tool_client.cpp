// The client's start and shut-down for the commands that work with engines.
#include "tools/tool_client.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "searchengine/se_resource_release_internal.h"
#include "tools/tool_commands.h"
#include "tools/tool_support.h"

namespace vxtool {
namespace {

namespace platform = vx::platform;

// Whether `path` is absolute: from the root, or on Windows from a drive's
// root or a server's share.
bool IsAbsolutePath(const std::string& path) {
#ifdef _WIN32
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\')) return true;
  return path.size() >= 2 && (path[0] == '/' || path[0] == '\\') && (path[1] == '/' || path[1] == '\\');
#else
  return !path.empty() && path[0] == '/';
#endif
}

// A name of the engine settings' section holds the module's path.
const char kModuleSection[] = "engineDLLs";
// The module this repository builds and the settings name by default.
const char kMainModuleKey[] = "main";
// Modules of the full client that the settings name by default but this
// build does not ship: skipped when their file is not there.
const char* const kOptionalModuleKeys[] = {"science", "legal", "index"};
// Engines per module at most.
constexpr unsigned int kMaxEnginesPerModule = 256;

// Loads one module and makes its handlers; "" when it is loaded, else why
// not. `loaded` holds every module so far, this one included. A handler
// handed out twice is released once: the module's list of engines ends there.
std::string LoadModule(EngineModule& module, const std::vector<EngineModule>& loaded) {
  platform::PathKind kind;
  platform::Status status = platform::GetPathKind(module.path, &kind);
  if (!status)
    return "the engine module '" + module.path + "' (setting " + module.setting + ") cannot be found: " +
           StatusReason(status);
  if (kind != platform::PathKind::kFile) return "the engine module '" + module.path + "' (setting " + module.setting + ") is not a file";
  // Loaded with its own symbols kept local: modules all define the same
  // entry point.
  std::string why;
  if (!module.library.Open(module.path, &why))
    return "'" + module.path + "' (setting " + module.setting + ") is not an engine module: " +
           (why.empty() ? std::string("it cannot be loaded") : why);
  auto create = reinterpret_cast<VXCreateSEHandlerFunc>(module.library.Symbol(VX_ENGINE_FACTORY_NAME));
  if (!create)
    return "'" + module.path + "' (setting " + module.setting +
           ") is not an engine module: it has no entry point " VX_ENGINE_FACTORY_NAME;
  for (unsigned int i = 0; i < kMaxEnginesPerModule; ++i) {
    ISEHandler* handler = create(i);
    if (!handler) break;
    bool again = false;
    for (const EngineModule& m : loaded)
      for (ISEHandler* h : m.handlers) again |= h == handler;
    if (again) {
      std::fprintf(stderr, "vxbase: '%s' (setting %s) gave the same engine handler twice; its engines end at %u\n",
                   module.path.c_str(), module.setting.c_str(), i);
      break;
    }
    module.handlers.push_back(handler);
  }
  return "";
}

}  // namespace

void EnableLogsFromSettings(CnProperties& store) {
  if (store.GetIntPropertyValue("logging_on") <= 0) return;
  std::string folder = SettingsFilePath();
  folder = folder.substr(0, folder.rfind('/'));
  systemLog.Init((folder + "/Pelvo.log").c_str(), 0x5C, nullptr);
  errorLog.Init((folder + "/PelvoError.log").c_str(), CLog::kErrors, nullptr);
  int level = store.GetIntPropertyValue("logging_trace_level");
  if (level > 0) systemLog.SetTraceLevel(static_cast<ULONG>(level));
  systemLog.Enable(true, false);
  errorLog.Enable(true, false);
}

Client::~Client() {
  for (SEResourceCatalog* catalog : catalogs) delete catalog;
  catalogs.clear();
  vx::detail::ReleaseResourcesNoMasterOwns(all);
  for (EngineModule& module : modules) {
    for (ISEHandler* handler : module.handlers) handler->Release();
    module.library.Close();
  }
}

void StartClient(CnProperties& store, CnProperties& engineStore, Client& client, ModuleErrors errors) {
  std::vector<std::pair<vxstring, vxstring>> entries;
  store.GetPropertyValueArray(kModuleSection, entries);
  bool sawMain = false;
  for (const auto& entry : entries) {
    EngineModule module;
    module.key = entry.first.c_str();
    module.setting = std::string(kModuleSection) + "_" + module.key;
    module.path = entry.second.c_str();
    sawMain |= strcasecmp(module.key.c_str(), kMainModuleKey) == 0;
    bool optional = false;
    for (const char* key : kOptionalModuleKeys) optional |= strcasecmp(module.key.c_str(), key) == 0;
    if (module.path.empty()) continue;
    if (!IsAbsolutePath(module.path)) module.path = LibraryDataFolder() + "/" + module.path;
    platform::PathKind kind;
    if (optional && !platform::GetPathKind(module.path, &kind)) {
      systemLog.LogInfo("engine module %s (%s) not found; skipped", module.path.c_str(), module.setting.c_str());
      module.problem = "not shipped with this build; skipped";
      if (errors == ModuleErrors::kListAll) client.modules.push_back(std::move(module));
      continue;
    }
    client.modules.push_back(std::move(module));
    EngineModule& added = client.modules.back();
    added.problem = LoadModule(added, client.modules);
    if (!added.problem.empty() && errors == ModuleErrors::kStrict) throw ToolError(added.problem, kExitFailure);
  }
  if (!sawMain) {
    // The start-up writes the main module's path: when it is missing, the
    // settings file could not be written.
    CheckSettingsFileWritable(SettingsFilePath());
    throw ToolError("the settings name no main engine module (setting engineDLLs_main); "
                    "'vxbase settings restore-defaults' brings it back",
                    kExitFailure);
  }
  for (EngineModule& module : client.modules) {
    for (ISEHandler* handler : module.handlers) {
      handler->LoadProperties(&engineStore);
      ISEUserInterface* ui = nullptr;
      if (handler->GetUIInterface(&ui) != S_OK || !ui) continue;
      ui->LoadResource(&store, client.all);
    }
  }
  client.catalogs.Load(&store, client.current, client.all);
}

ISEHandler* HandlerOf(const SEResource& resource) {
  ISEHandler* handler = nullptr;
  ISEUserInterface* ui = resource.GetHandlerUI();
  if (!ui || ui->GetHandler(&handler) != S_OK) return nullptr;
  return handler;
}

SEResourceCatalog* FindCatalog(const Client& client, const std::string& name) {
  for (SEResourceCatalog* catalog : client.catalogs)
    if (catalog && strcasecmp(catalog->GetName(), name.c_str()) == 0) return catalog;
  return nullptr;
}

std::string ResourceIdText(const SEResource& resource) {
  return std::string(resource.GetID().GetGuid()) + "," + std::to_string(resource.GetID().GetIndex());
}

}  // namespace vxtool
