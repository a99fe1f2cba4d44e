// Memory regions and modules on Windows: VirtualQuery for the region of an
// address, GetModuleFileNameA for the module whose image holds it, and the
// module's PE section table read from its mapped headers. Nothing here
// allocates or takes a lock of the loader.
#include "platform/memory_regions.h"

#include <windows.h>

#include <cstring>

namespace vx::platform {
namespace {

// Guard and no-access pages are never readable, whatever other bits they carry; PAGE_EXECUTE alone
// also counts as not readable.
bool Readable(DWORD protect) {
  if (protect & (PAGE_GUARD | PAGE_NOACCESS)) return false;
  return (protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                     PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
}

// Offset is the distance from the allocation base: BaseAddress 0x401000 in an allocation at
// 0x400000 gives 0x1000. Reserved and free regions get protect 0, so all three flags are false.
// The result is false only for a free region, which callers then skip.
bool Describe(const MEMORY_BASIC_INFORMATION& info, MemoryRegion* region) {
  region->start = reinterpret_cast<std::uintptr_t>(info.BaseAddress);
  region->end = region->start + info.RegionSize;
  region->offset = region->start - reinterpret_cast<std::uintptr_t>(info.AllocationBase);
  DWORD protect = info.State == MEM_COMMIT ? info.Protect : 0;
  region->readable = Readable(protect);
  region->writable =
      !(protect & PAGE_GUARD) && (protect & (PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE |
                                              PAGE_EXECUTE_WRITECOPY)) != 0;
  region->executable = !(protect & PAGE_GUARD) &&
                       (protect & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                                   PAGE_EXECUTE_WRITECOPY)) != 0;
  region->path[0] = '\0';
  if (info.Type == MEM_IMAGE) {
    DWORD n = ::GetModuleFileNameA(static_cast<HMODULE>(info.AllocationBase), region->path,
                                   kRegionPathSize);
    // A truncated name is cleared rather than kept partial.
    if (n == 0 || n >= kRegionPathSize) region->path[0] = '\0';
  }
  return info.State != MEM_FREE;
}

// Whether [p, p + size) lies in committed, readable memory of one image.
bool ReadableSpan(const void* p, std::size_t size, std::uintptr_t base) {
  MEMORY_BASIC_INFORMATION info;
  if (::VirtualQuery(p, &info, sizeof info) == 0 || info.State != MEM_COMMIT ||
      !Readable(info.Protect) || reinterpret_cast<std::uintptr_t>(info.AllocationBase) != base)
    return false;
  auto start = reinterpret_cast<std::uintptr_t>(p);
  // Only the region holding p is checked, so a span that runs into the next region is refused even
  // when that region is readable too.
  return start + size <= reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
}

}  // namespace

// Walks from address 0, region by region, until VirtualQuery fails. The walk stops early when
// visit returns false. The result says whether at least one region was queried, not whether the
// walk reached the end.
bool ForEachMemoryRegion(bool (*visit)(const MemoryRegion& region, void* context), void* context) {
  static MemoryRegion region;  // large; one walk at a time (reports are serialised)
  std::uintptr_t address = 0;
  MEMORY_BASIC_INFORMATION info;
  bool any = false;
  while (::VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) != 0) {
    any = true;
    if (Describe(info, &region) && !visit(region, context)) break;
    std::uintptr_t next = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
    // Guards against wrapping at the top of the address space, which would restart the walk at
    // zero.
    if (next <= address) break;
    address = next;
  }
  return any;
}

bool QueryMemoryRegion(std::uintptr_t address, MemoryRegion* region) {
  MEMORY_BASIC_INFORMATION info;
  if (::VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) == 0) return false;
  return Describe(info, region);
}

// The region's allocation base is the module's base; the module's name is
// taken with buffers growing by MAX_PATH for as long as it fills them, up to
// our path size, and lower-cased.
bool FindModuleAddress(std::uintptr_t address, ModuleAddress* result) {
  // Fields are cleared first, so every false return leaves an empty result.
  result->path[0] = '\0';
  result->bias = 0;
  result->section = 0;
  result->offset = 0;
  MEMORY_BASIC_INFORMATION info;
  if (::VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) == 0 ||
      info.State != MEM_COMMIT || info.AllocationBase == nullptr)
    return false;
  auto base = reinterpret_cast<std::uintptr_t>(info.AllocationBase);
  auto module = static_cast<HMODULE>(info.AllocationBase);
  DWORD size = MAX_PATH;
  DWORD n = 0;
  for (;;) {
    n = ::GetModuleFileNameA(module, result->path, size);
    if (n == 0) {
      result->path[0] = '\0';
      return false;
    }
    // A name of 300 characters fills the first 260-byte buffer (n == size); size grows to 520, and
    // the second call returns 300 and ends the loop.
    if (n < size) break;
    if (size + MAX_PATH > kRegionPathSize) {
      result->path[0] = '\0';
      return false;
    }
    size += MAX_PATH;
  }
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  bool found = false;
  // Each header is checked with ReadableSpan before it is read, so a damaged or partly unmapped
  // image gives false instead of faulting.
  if (ReadableSpan(dos, sizeof *dos, base) && dos->e_magic == IMAGE_DOS_SIGNATURE &&
      dos->e_lfanew > 0) {
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + static_cast<DWORD>(dos->e_lfanew));
    if (ReadableSpan(nt, sizeof *nt, base) && nt->Signature == IMAGE_NT_SIGNATURE) {
      const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
      unsigned count = nt->FileHeader.NumberOfSections;
      std::uintptr_t rva = address - base;
      if (ReadableSpan(section, count * sizeof *section, base)) {
        for (unsigned i = 0; i < count; ++i) {
          std::uintptr_t start = section[i].VirtualAddress;
          // The larger of the raw and virtual sizes is used, and the end is inclusive. Section
          // VirtualAddress 0x1000 with length 0x2000 and address base + 0x1800 gives section i + 1
          // and offset 0x800. Numbering starts at 1.
          std::uintptr_t length = section[i].SizeOfRawData > section[i].Misc.VirtualSize
                                      ? section[i].SizeOfRawData
                                      : section[i].Misc.VirtualSize;
          if (rva >= start && rva <= start + length) {
            result->section = i + 1;
            result->offset = rva - start;
            found = true;
            break;
          }
        }
      }
    }
  }
  if (!found) {
    result->path[0] = '\0';
    return false;
  }
  // Only ASCII capitals are lowered.
  for (char* p = result->path; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  // The bias is the module's load address, so rva = address - bias.
  result->bias = base;
  return true;
}

bool ExecutablePath(char* path, std::size_t size) {
  if (size == 0) return false;
  // The capacity is clamped to the largest DWORD. A truncated path (n == capacity) is refused and
  // cleared.
  DWORD capacity = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(size);
  DWORD n = ::GetModuleFileNameA(nullptr, path, capacity);
  if (n == 0 || n >= capacity) {
    path[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace vx::platform
