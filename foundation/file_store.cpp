// The file value stream over bare descriptors of the platform layer, kept in
// the store itself so that its layout stays two 32-bit fields.
#include "foundation/file_store.h"

#include <cstddef>

#include "platform/file.h"

namespace vp = vx::platform;

IVXFileStore::IVXFileStore() : m_openGuard(0), m_descriptor(-1) {}

// The copy starts with descriptor -1, so the two stores never close the same descriptor twice.
IVXFileStore::IVXFileStore(const IVXFileStore& other)
    : IVXPersistStore(other), m_openGuard(other.m_openGuard), m_descriptor(-1) {}

IVXFileStore& IVXFileStore::operator=(const IVXFileStore& other) {
  if (this != &other) {
    // This store is left closed and takes only the guard from `other`.
    if (m_descriptor >= 0) Close();
    m_openGuard = other.m_openGuard;
  }
  return *this;
}

IVXFileStore::~IVXFileStore() {
  if (m_descriptor >= 0) Close();
}

// Valid only for stores made with new.
void IVXFileStore::Release() { delete this; }

LONG IVXFileStore::Open(const char* path, eFileMode mode) {
  // The guard is checked before anything else, so a set guard leaves an open file untouched.
  if (m_openGuard != 0) return E_FAIL;
  vp::FileAccess access;
  vp::FileCreation creation;
  switch (mode) {
    case eFileRead:
      access = vp::FileAccess::kRead;
      creation = vp::FileCreation::kOpenExisting;
      break;
    case eFileWrite:
      access = vp::FileAccess::kWrite;
      creation = vp::FileCreation::kCreateAlways;
      break;
    case eFileReadWrite:
      access = vp::FileAccess::kReadWrite;
      creation = vp::FileCreation::kOpenAlways;
      break;
    default:
      // An unknown mode returns before the close below, so an open file stays open.
      return m_descriptor >= 0 ? S_OK : E_INVALIDARG;
  }
  // Reopening must not leak the descriptor of the file open so far.
  if (m_descriptor >= 0) Close();
  // Checked after the close: a null path on an open store leaves it closed and fails.
  if (path == nullptr) return E_FAIL;
  int fd = -1;
  if (!vp::OpenDescriptor(path, access, creation, false, false, &fd)) return E_FAIL;
  m_descriptor = fd;
  return S_OK;
}

LONG IVXFileStore::Close() {
  if (m_descriptor < 0) return E_FAIL;
  int fd = m_descriptor;
  // Cleared before closing, so a second Close returns E_FAIL instead of closing the number again.
  m_descriptor = -1;
  // The descriptor is gone whatever close reports.
  vp::CloseDescriptor(fd);
  return S_OK;
}

LONG IVXFileStore::RawWrite(const void* data, unsigned int count) {
  // A zero-length transfer touches neither the file nor `data`, which may then be null.
  if (count == 0) return m_descriptor >= 0 ? S_OK : E_FAIL;
  if (m_descriptor < 0 || data == nullptr) return E_FAIL;
  return vp::WriteDescriptor(m_descriptor, data, count) ? S_OK : E_FAIL;
}

LONG IVXFileStore::RawRead(void* data, unsigned int count) {
  if (count == 0) return m_descriptor >= 0 ? S_OK : E_FAIL;
  if (m_descriptor < 0 || data == nullptr) return E_FAIL;
  std::size_t done = 0;
  if (!vp::ReadDescriptorFully(m_descriptor, data, count, &done)) return E_FAIL;
  // Reaching the end early leaves done below count: asking for 10 bytes with 6 left gives E_FAIL.
  return done == count ? S_OK : E_FAIL;
}
