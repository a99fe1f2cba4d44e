// vxbase catalogs list|show|create|add|remove|delete|use: the catalogs of
// the settings (named selections of engines that `search --catalog` takes)
// through the library's catalog classes.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <vxbase.h>

#include "searchengine/se_catalog_names_internal.h"
#include "tools/tool_client.h"
#include "tools/tool_commands.h"
#include "tools/tool_support.h"

namespace vxtool {
namespace {

// The section whose array lists the catalogs. Each catalog's own entries live in the section named
// by this text, a space and the catalog's name, which is how CheckNothingLost and Delete build
// that name.
const char kCatalogSection[] = "SearchEngineCatalogDef";

// The operands of every catalogs subcommand. RegisterCatalogsCommand binds all subcommands'
// options to one shared instance, and only the subcommand that runs reads it.
struct Args {
  std::string name;
  std::vector<std::string> engines;
};

// The client started on the settings: for reading only, or to change them.
struct Started {
  // Members are initialised in declaration order, so the session exists before StartClient reads
  // its properties. The same store is passed for both store parameters: the catalogs commands give
  // the engine modules no overrides.
  explicit Started(SettingsSession::Use use) : session(use) {
    StartClient(session.properties(), session.properties(), client, ModuleErrors::kStrict);
  }
  // The member order also fixes the destruction order: the client goes first, then the entity
  // table, then the session and its store.
  SettingsSession session;
  EntityTableScope entities;
  Client client;
};

// Returns the catalog or throws with kExitFailure. The message lists the names of the non-null
// catalogs, e.g. "(catalogs: web, news)", or gives a hint to create one when there are none.
SEResourceCatalog& Existing(const Client& client, const std::string& name) {
  SEResourceCatalog* catalog = FindCatalog(client, name);
  if (catalog) return *catalog;
  std::string known;
  for (SEResourceCatalog* c : client.catalogs)
    if (c) known += (known.empty() ? "" : ", ") + std::string(c->GetName());
  throw ToolError("there is no catalog named '" + name + "' (" +
                      (known.empty() ? "the settings hold none; 'vxbase catalogs create NAME' makes one"
                                     : "catalogs: " + known) +
                      ")",
                  kExitFailure);
}

// The resources an ENGINE argument names: "GUID,index", a GUID text (every
// resource of that engine) or an engine's name (ignoring case).
std::vector<SEResource*> Resolve(const Client& client, const std::string& engine) {
  // Every loaded resource is tested and not just the first match, so one ENGINE can yield several
  // resources. A bare GUID text yields every index of that engine. The name comparison ignores
  // case; the GUID and "GUID,index" comparisons are exact.
  std::vector<SEResource*> found;
  for (SEResource* resource : client.all) {
    const std::string guid = resource->GetID().GetGuid();
    if (engine == ResourceIdText(*resource) || engine == guid ||
        strcasecmp(engine.c_str(), resource->GetDisplayName()) == 0)
      found.push_back(resource);
  }
  // The result is never empty: an ENGINE that matches nothing throws, so callers need no empty
  // check.
  if (found.empty())
    throw ToolError("no loaded engine is named '" + engine + "' ('vxbase engines' lists them: GUID text, "
                    "GUID text,index or name)",
                    kExitFailure);
  return found;
}

// Saving the set rewrites every catalog from what was loaded: entries of
// engines that are not loaded now (a module missing for the moment) would
// be lost. Such a change is refused, naming them.
void CheckNothingLost(CnProperties& store, const Client& client) {
  // Compares the raw settings with the catalogs as loaded. For each catalog it reads the key/value
  // pairs of that catalog's section. Only keys beginning with "item" (in any case) are engine
  // entries. An entry whose value matches no loaded resource's ResourceIdText throws. Every
  // changing command calls this before it alters anything, so a refusal leaves both memory and the
  // settings untouched.
  for (SEResourceCatalog* catalog : client.catalogs) {
    if (!catalog) continue;
    std::vector<std::pair<vxstring, vxstring>> entries;
    store.GetPropertyValueArray((std::string(kCatalogSection) + " " + catalog->GetName()).c_str(), entries);
    for (const auto& entry : entries) {
      if (strncasecmp(entry.first.c_str(), "item", 4) != 0) continue;
      bool known = false;
      for (const SEResource* resource : *catalog) known |= ResourceIdText(*resource) == entry.second.c_str();
      if (!known)
        throw ToolError("the catalog '" + TerminalText(catalog->GetName()) + "' holds the engine " +
                            TerminalText(entry.second.c_str()) +
                            ", which no loaded module makes; saving the catalogs now would drop it "
                            "(load its module first, or remove the entry with 'vxbase settings unset')",
                        kExitFailure);
    }
  }
}

// Writes every catalog, with `current` as the current one, to the session's store. On failure,
// CheckSettingsFileWritable runs on the settings file before the generic error is thrown.
void Save(Started& started, const SEResourceCatalog* current) {
  HRESULT hr = started.client.catalogs.Save(&started.session.properties(), current);
  if (FAILED(hr)) {
    CheckSettingsFileWritable(SettingsFilePath());
    throw ToolError("the catalogs could not be saved", kExitFailure);
  }
}

// One line per catalog: "*" marks the current one, and the count is singular or plural, e.g. "*
// web (1 engine)". An empty list only prints a note to standard error and does not throw.
void List() {
  Started started(SettingsSession::kReadOnly);
  for (SEResourceCatalog* catalog : started.client.catalogs) {
    if (!catalog) continue;
    std::printf("%s %s (%zu engine%s)\n", catalog == started.client.current ? "*" : " ",
                TerminalText(catalog->GetName()).c_str(), catalog->size(), catalog->size() == 1 ? "" : "s");
  }
  if (started.client.catalogs.empty()) std::fprintf(stderr, "no catalogs\n");
}

// Opens the settings read-only. It prints each engine of the catalog with its id text and display
// name, flagging the ones not enabled, and then the catalog's properties.
void Show(const Args& args) {
  Started started(SettingsSession::kReadOnly);
  SEResourceCatalog& catalog = Existing(started.client, args.name);
  for (const SEResource* resource : catalog)
    std::printf("%s  %s%s\n", ResourceIdText(*resource).c_str(), TerminalText(resource->GetDisplayName()).c_str(),
                resource->IsEnabled() ? "" : " (not enabled in the settings)");
  for (auto it = catalog.propBegin(); it != catalog.propEnd(); ++it)
    std::printf("property %s = %s\n", TerminalText(it->GetDisplayName()).c_str(), TerminalText(it->ToString()).c_str());
}

// The name is checked before the settings are opened for writing. An unknown name therefore fails
// with kExitBadInput without touching the settings, and the message lists each accepted name on
// its own line.
void Create(const Args& args) {
  if (!vx::detail::IsKnownCatalogName(args.name.c_str())) {
    std::string names;
    for (const char* known : vx::detail::kKnownCatalogNames) names += std::string("\n  ") + known;
    throw ToolError("'" + args.name + "' is not a catalog name the library keeps (it would be dropped at the next "
                    "start); the names are:" + names,
                    kExitBadInput);
  }
  Started started(SettingsSession::kWrite);
  // A duplicate name is refused before anything changes.
  if (FindCatalog(started.client, args.name))
    throw ToolError("there is a catalog named '" + args.name + "' already", kExitFailure);
  CheckNothingLost(started.session.properties(), started.client);
  // The new catalog joins the client's list, the same list from which Delete later removes and
  // frees a catalog.
  auto* catalog = new SEResourceCatalog(args.name.c_str());
  started.client.catalogs.add(catalog);
  // The first catalog becomes the current one.
  if (!started.client.current) started.client.current = catalog;
  // An ENGINE that resolves to nothing throws here. The catalog then exists only in memory and
  // Save has not run, so the settings stay as they were.
  for (const std::string& engine : args.engines)
    for (SEResource* resource : Resolve(started.client, engine)) catalog->add(resource);
  Save(started, started.client.current);
}

// `add` picks the operation. Every ENGINE is resolved and checked first, and the catalog changes
// only after all checks pass.
void Change(const Args& args, bool add) {
  Started started(SettingsSession::kWrite);
  SEResourceCatalog& catalog = Existing(started.client, args.name);
  CheckNothingLost(started.session.properties(), started.client);
  std::vector<SEResource*> resources;
  std::string missing;
  for (const std::string& engine : args.engines) {
    for (SEResource* resource : Resolve(started.client, engine)) {
      resources.push_back(resource);
      // Only removal checks membership; adding a resource already present is left to
      // SEResourceCatalog::add.
      if (!add && std::find(catalog.begin(), catalog.end(), resource) == catalog.end())
        missing += (missing.empty() ? "" : ", ") + ResourceIdText(*resource) + " (" +
                   TerminalText(resource->GetDisplayName()) + ")";
    }
  }
  // Removing what is not there changes nothing: that is a failure, and
  // nothing of the command is done.
  if (!missing.empty())
    throw ToolError("the catalog '" + TerminalText(catalog.GetName()) + "' does not hold " + missing +
                        "; nothing was changed ('vxbase catalogs show " + TerminalText(catalog.GetName()) +
                        "' lists what it holds)",
                    kExitFailure);
  // Reached only when no ENGINE failed to resolve and, for removal, every resource was present.
  // The command therefore changes all of its engines or none.
  for (SEResource* resource : resources) {
    if (add)
      catalog.add(resource);
    else
      catalog.remove(resource);
  }
  // When the settings have no current catalog, the changed catalog is passed to Save as the
  // current one.
  Save(started, started.client.current ? started.client.current : &catalog);
}

// The new current catalog is the old one, unless that one was deleted. In that case it is the
// first catalog left. Example: with web (current) and news, deleting web makes news current.
void Delete(const Args& args) {
  Started started(SettingsSession::kWrite);
  SEResourceCatalog& catalog = Existing(started.client, args.name);
  CheckNothingLost(started.session.properties(), started.client);
  started.client.catalogs.remove(&catalog);
  const SEResourceCatalog* current = started.client.current == &catalog ? nullptr : started.client.current;
  if (!current && !started.client.catalogs.empty()) current = started.client.catalogs.front();
  // After this the `catalog` reference is dangling. client.current is cleared because it may point
  // to the freed object; the chosen current is kept in `current`.
  delete &catalog;
  started.client.current = nullptr;
  // With no catalog left there is nothing for Save to write. The deleted catalog's section and the
  // list section are removed from the store directly.
  if (current) {
    Save(started, current);
  } else {
    // No catalog left: the list goes with the last one.
    started.session.properties().DeletePropertyValueArray((std::string(kCatalogSection) + " " + args.name).c_str());
    started.session.properties().DeletePropertyValueArray(kCatalogSection);
  }
}

// Changes nothing but the current catalog. CheckNothingLost still runs, because Save rewrites
// every catalog.
void Use(const Args& args) {
  Started started(SettingsSession::kWrite);
  SEResourceCatalog& catalog = Existing(started.client, args.name);
  CheckNothingLost(started.session.properties(), started.client);
  Save(started, &catalog);
}

}  // namespace

// Every subcommand callback captures one shared Args, which keeps it alive after registration
// returns.
void RegisterCatalogsCommand(CLI::App& app) {
  CLI::App* catalogs = app.add_subcommand(
      "catalogs",
      "The catalogs of the settings (the list without COMMAND): named selections of engines that 'search --catalog NAME' searches\n"
      "(the current one, marked *, when no --catalog is given). ENGINE is a GUID text, GUID text,index\n"
      "or an engine's name, as 'vxbase engines' lists them.");
  // Without a subcommand, the list.
  catalogs->require_subcommand(0, 1);
  // This callback also runs when a subcommand was given. The emptiness check keeps List from
  // running twice after 'catalogs list'.
  catalogs->callback([catalogs] {
    if (catalogs->get_subcommands().empty()) List();
  });
  auto args = std::make_shared<Args>();
  CLI::App* list = catalogs->add_subcommand("list", "The catalogs, with the current one marked *");
  list->callback(List);
  CLI::App* show = catalogs->add_subcommand("show", "The engines and properties of catalog NAME");
  show->add_option("NAME", args->name, "The catalog")->required();
  show->callback([args] { Show(*args); });
  CLI::App* create = catalogs->add_subcommand(
      "create", "Make catalog NAME (one of the names the library keeps), holding the ENGINEs given");
  create->add_option("NAME", args->name, "The catalog")->required();
  create->add_option("ENGINE", args->engines, "Engines to put in it");
  create->callback([args] { Create(*args); });
  CLI::App* add = catalogs->add_subcommand("add", "Put ENGINEs into catalog NAME");
  add->add_option("NAME", args->name, "The catalog")->required();
  add->add_option("ENGINE", args->engines, "The engines")->required();
  add->callback([args] { Change(*args, true); });
  CLI::App* remove = catalogs->add_subcommand(
      "remove", "Take ENGINEs out of catalog NAME (each must be in it, else nothing is changed and the exit code is 1)");
  remove->add_option("NAME", args->name, "The catalog")->required();
  remove->add_option("ENGINE", args->engines, "The engines")->required();
  remove->callback([args] { Change(*args, false); });
  CLI::App* del = catalogs->add_subcommand("delete", "Delete catalog NAME");
  del->add_option("NAME", args->name, "The catalog")->required();
  del->callback([args] { Delete(*args); });
  CLI::App* use = catalogs->add_subcommand("use", "Make NAME the current catalog");
  use->add_option("NAME", args->name, "The catalog")->required();
  use->callback([args] { Use(*args); });
}

}  // namespace vxtool
