// The default engine user interface: one resource per engine, enabled by
// the engine's entry in the settings section "engines".
#include "searchengine/se_user_interface.h"

#include <cstring>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "searchengine/se_handler.h"
#include "searchengine/se_store_section_internal.h"
#include "searchengine/se_text_internal.h"
#include "settings/properties.h"

namespace {

const char kEnginesSection[] = "engines";
const char kEngineKey[] = "engine";

// The index of the one resource that the default user interface makes.
const int kDefaultResourceIndex = -1;

}  // namespace

SEUserInterfaceImpl::SEUserInterfaceImpl(ISEHandler* handler) : m_handler(handler) {}

SEUserInterfaceImpl::~SEUserInterfaceImpl() = default;

LONG SEUserInterfaceImpl::HasInstances() { return 1; }

HRESULT SEUserInterfaceImpl::GetHandler(ISEHandler** handler) {
  if (handler == nullptr) return E_INVALIDARG;
  *handler = m_handler;
  return S_OK;
}

HRESULT SEUserInterfaceImpl::LoadResource(CnProperties* store, SEResourceSet& all) {
  if (store == nullptr || m_handler == nullptr) return E_INVALIDARG;
  const char* guid = m_handler->GetEngineGuid();
  if (guid == nullptr) guid = "";
  vxstring name;
  m_handler->GetName(name);
  SEResource* resource = new (std::nothrow) SEResource(SEResourceID(guid, kDefaultResourceIndex), this, name.c_str());
  if (resource == nullptr) return E_OUTOFMEMORY;

  std::vector<vxstring> enabled;
  if (vx::detail::ReadWholeSection(store, vxstring(kEnginesSection), &enabled)) {
    for (const vxstring& value : enabled) {
      if (value == guid) {
        resource->Enable(true);
        break;
      }
    }
  }
  // A set that already holds this ID keeps its own resource; the new one
  // would otherwise belong to nobody.
  if (!all.add(resource)) resource->Release();
  return S_OK;
}

HRESULT SEUserInterfaceImpl::SaveResources(CnProperties* store, const SEResourceSet& all) {
  if (store == nullptr || m_handler == nullptr) return E_INVALIDARG;
  bool enabled = false;
  for (const SEResource* resource : all) {
    if (resource->GetHandlerUI() == this && resource->IsEnabled()) {
      enabled = true;
      break;
    }
  }
  if (!enabled) return S_OK;

  const char* guid = m_handler->GetEngineGuid();
  if (guid == nullptr) guid = "";
  std::vector<std::pair<vxstring, vxstring>> entries;
  vx::detail::ReadWholeSection(store, vxstring(kEnginesSection), &entries);
  for (const auto& entry : entries)
    if (entry.second == guid) return S_OK;

  // One more than the number of entries, unless that key is taken (the
  // list need not be numbered without gaps): then the next free number, so
  // that no other engine's entry is replaced. Keys match without regard to
  // case, as the settings file's keys do.
  auto taken = [&entries](int n) {
    vxstring key;
    key.Format("%s%d", kEngineKey, n);
    for (const auto& entry : entries)
      if (vx::detail::EqualsNoCase(entry.first.c_str(), key.c_str())) return true;
    return false;
  };
  int n = static_cast<int>(entries.size()) + 1;
  while (taken(n)) ++n;

  vxstring property;
  property.Format("%s_%s%d", kEnginesSection, kEngineKey, n);
  store->SetPropertyValue(property, guid, CnProperties::SetAlways);
  return S_OK;
}

HRESULT SEUserInterfaceImpl::CreateInstance(CnProperties*, HWND, SEResourceSet&, SEResource*&) { return E_NOTIMPL; }

HRESULT SEUserInterfaceImpl::ModifyResource(CnProperties*, HWND, SEResourceSet&, SEResource*) { return E_NOTIMPL; }
