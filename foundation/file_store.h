// A value stream over a local file (see persist_store.h for the format).
#ifndef VXBASE_FOUNDATION_FILE_STORE_H
#define VXBASE_FOUNDATION_FILE_STORE_H

#include "foundation/persist_store.h"
#include "platform/export.h"
#include "platform/win_types.h"

// A stream over one file, opened with Open and closed by Close, Release or
// the destructor. Strictly sequential: no seek, no position, no length.
//
// Results: S_OK; E_FAIL for a failed open, closing a closed store, a short
// or failed transfer (the end of the file reached early included) or an
// open guard set; E_INVALIDARG for an Open with a mode other than 1, 2 or 3
// on a closed store.
struct VX_EXPORT IVXFileStore : public IVXPersistStore {
  enum eFileMode : int {
    eFileRead = 1,       // read only; the file must exist
    eFileWrite = 2,      // write only; created if missing, emptied if present
    eFileReadWrite = 3,  // read and write; created if missing, content kept
  };

  IVXFileStore();
  // A copy never shares its original's file: it starts closed, with the
  // original's open guard. Assigning closes this store's file first.
  IVXFileStore(const IVXFileStore& other);
  IVXFileStore& operator=(const IVXFileStore& other);

  // Destroys a store made with new (closing its file).
  void Release() override;
  LONG RawWrite(const void* data, unsigned int count) override;
  LONG RawRead(void* data, unsigned int count) override;
  // Closes the file.
  ~IVXFileStore() override;

  // Opens `path` in `mode`, at the file's beginning. A store that is open
  // already closes its file first. New files get read and write permission
  // for their owner (0644 less the umask). A null path fails with E_FAIL.
  // A mode outside 1 to 3 opens nothing: S_OK when a file is open already,
  // else E_INVALIDARG.
  virtual LONG Open(const char* path, eFileMode mode);
  // S_OK, or E_FAIL when no file is open.
  virtual LONG Close();

 private:
  // While non-zero, Open refuses with E_FAIL; nothing in the library sets it.
  LONG m_openGuard;
  // The open file's descriptor, -1 when closed.
  int m_descriptor;
};

#endif
