// Engine user interfaces: ISEUserInterface, through which the client lists,
// creates, edits, loads and saves an engine's resources, and
// SEUserInterfaceImpl, the default that CSEHandlerImpl creates for engines
// without one of their own. The default models an engine with exactly one
// resource (the handler's GUID text, index -1, the handler's name) whose
// on/off state is the presence of the engine's GUID text among the values of
// the settings section "engines" (keys engine1, engine2, ...).
#ifndef VXBASE_SEARCHENGINE_SE_USER_INTERFACE_H
#define VXBASE_SEARCHENGINE_SE_USER_INTERFACE_H

#include "platform/export.h"
#include "platform/win_types.h"
#include "searchengine/se_resource.h"

class CnProperties;
class ISEHandler;

// The order of the operations is part of the interface. A user interface is
// destroyed by the handler that owns it.
class VX_EXPORT ISEUserInterface {
 public:
  virtual LONG HasInstances() = 0;
  virtual HRESULT GetHandler(ISEHandler** handler) = 0;
  // Creates the engine's resources and adds them to `all`.
  virtual HRESULT LoadResource(CnProperties* store, SEResourceSet& all) = 0;
  // Records the state of the engine's resources found in `all`.
  virtual HRESULT SaveResources(CnProperties* store, const SEResourceSet& all) = 0;
  virtual HRESULT CreateInstance(CnProperties* store, HWND parent, SEResourceSet& all, SEResource*& created) = 0;
  virtual HRESULT ModifyResource(CnProperties* store, HWND parent, SEResourceSet& all, SEResource* resource) = 0;
  virtual ~ISEUserInterface() = default;
};

class VX_EXPORT SEUserInterfaceImpl : public ISEUserInterface {
 public:
  // Bound to `handler`, which owns this object.
  explicit SEUserInterfaceImpl(ISEHandler* handler);
  SEUserInterfaceImpl(const SEUserInterfaceImpl& other) = default;
  SEUserInterfaceImpl& operator=(const SEUserInterfaceImpl& other) = default;

  // 1.
  LONG HasInstances() override;
  // Stores the handler; E_INVALIDARG for a null `handler`.
  HRESULT GetHandler(ISEHandler** handler) override;
  // Creates (with new) the engine's one resource, ID (GUID text, -1), named
  // by the handler, enabled when a value of section "engines" equals the GUID
  // text exactly, and inserts it into `all`. When `all` already holds a
  // resource with that ID, the new one is released and `all` keeps its own.
  // S_OK; E_OUTOFMEMORY when the resource cannot be allocated (nothing
  // inserted); E_INVALIDARG for a null store (nothing inserted).
  HRESULT LoadResource(CnProperties* store, SEResourceSet& all) override;
  // When `all` holds an enabled resource made by this user interface and
  // section "engines" does not yet list the GUID text (exact comparison),
  // adds it as "engine<n>": n is one more than the number of entries, or,
  // when that key is taken, the next number whose key is free, so no other
  // engine's entry is overwritten. Never removes an entry. S_OK;
  // E_INVALIDARG for a null store.
  HRESULT SaveResources(CnProperties* store, const SEResourceSet& all) override;
  // E_NOTIMPL: the default cannot create or edit resources.
  HRESULT CreateInstance(CnProperties* store, HWND parent, SEResourceSet& all, SEResource*& created) override;
  HRESULT ModifyResource(CnProperties* store, HWND parent, SEResourceSet& all, SEResource* resource) override;
  ~SEUserInterfaceImpl() override;

 private:
  ISEHandler* m_handler;  // not owned
};

#endif
