// A value stream over a string in memory, for tests and fuzz targets that
// need the exact bytes a stream writes or want to read given bytes back.
#ifndef VXBASE_TESTING_MEMORY_STORE_H
#define VXBASE_TESTING_MEMORY_STORE_H

#include <cstring>
#include <string>

#include "foundation/persist_store.h"

namespace vxtest {

struct MemoryStore : IVXPersistStore {
  std::string bytes;
  std::size_t pos = 0;
  void Release() override {}
  LONG RawWrite(const void* data, unsigned int count) override {
    bytes.append(static_cast<const char*>(data), count);
    return S_OK;
  }
  LONG RawRead(void* data, unsigned int count) override {
    if (bytes.size() - pos < count) return E_FAIL;
    std::memcpy(data, bytes.data() + pos, count);
    pos += count;
    return S_OK;
  }
};

}  // namespace vxtest

#endif
