// Memory regions and modules of the running process, for a report written
// while the process is dying: the region that holds an address and its
// permissions (VirtualQuery on Windows), and the module and section of an
// address. On POSIX both come from /proc/self/maps, read with plain system
// calls into fixed buffers, and from the module's ELF section table read
// from its file: async-signal-safe, no allocation, no loader lock.
#ifndef VXBASE_PLATFORM_MEMORY_REGIONS_H
#define VXBASE_PLATFORM_MEMORY_REGIONS_H

#include <cstddef>
#include <cstdint>

namespace vx::platform {

constexpr std::size_t kRegionPathSize = 512;

struct MemoryRegion {
  std::uintptr_t start, end;  // [start, end)
  std::uint64_t offset;       // offset of start within the mapped file
  bool readable, writable, executable;
  char path[kRegionPathSize];  // the mapped file, a "[name]" of the kernel, or empty
};

// Calls `visit` for each region in address order until it returns false.
// False when the region list cannot be read.
bool ForEachMemoryRegion(bool (*visit)(const MemoryRegion& region, void* context), void* context);
// The region that holds `address`; false when it is not mapped.
bool QueryMemoryRegion(std::uintptr_t address, MemoryRegion* region);

// The module (loaded ELF file) that holds `address`, its load bias, and the
// first section of its section table (numbered from 1, as the ELF index
// counts) whose address range holds the address, both ends included. False
// when the address is in no file mapping, the file cannot be read, or no
// allocated section holds it; `path` is then empty.
struct ModuleAddress {
  char path[kRegionPathSize];
  std::uintptr_t bias;
  unsigned section;
  std::uintptr_t offset;  // within the section
};
bool FindModuleAddress(std::uintptr_t address, ModuleAddress* result);

// The process's executable file, into `path`; false when it cannot be read
// or does not fit.
bool ExecutablePath(char* path, std::size_t size);

}  // namespace vx::platform

#endif
