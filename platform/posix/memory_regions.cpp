// Regions from /proc/self/maps, parsed line by line out of a fixed buffer;
// sections from the module file's ELF section headers, read with pread(2).
// The load bias of a module is found from its first mapping (file offset
// 0), which holds the ELF and program headers.
#include "platform/memory_regions.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vx::platform {
namespace {

// Retries open on EINTR only; any other failure returns -1 with errno left as open set it.
int OpenRetry(const char* path) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t ReadRetry(int fd, char* buf, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buf, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Loops until every byte is read; an error or end of file (a zero return) before `size` bytes
// makes it return false, so a short file never yields a partial header.
bool PreadAll(int fd, void* buf, std::size_t size, off_t offset) {
  char* p = static_cast<char*>(buf);
  while (size > 0) {
    ssize_t n = ::pread(fd, p, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Reads lowercase hex digits and leaves `p` on the first other character for the caller to check,
// so "7f00-" gives 0x7f00 with `p` on '-'; no digits gives 0.
std::uint64_t ParseHex(const char*& p) {
  std::uint64_t v = 0;
  for (;; ++p) {
    char c = *p;
    if (c >= '0' && c <= '9') v = v * 16 + static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') v = v * 16 + static_cast<unsigned>(c - 'a' + 10);
    else break;
  }
  return v;
}

// "start-end perms offset dev inode   path"
bool ParseLine(const char* line, MemoryRegion* r) {
  const char* p = line;
  r->start = ParseHex(p);
  if (*p++ != '-') return false;
  r->end = ParseHex(p);
  if (*p++ != ' ') return false;
  // Four permission letters must follow; the fourth (shared or private) is skipped unread.
  if (std::strlen(p) < 4) return false;
  r->readable = p[0] == 'r';
  r->writable = p[1] == 'w';
  r->executable = p[2] == 'x';
  p += 4;
  if (*p++ != ' ') return false;
  r->offset = ParseHex(p);
  // device and inode
  for (int field = 0; field < 2; ++field) {
    while (*p == ' ') ++p;
    while (*p != ' ' && *p != '\0') ++p;
  }
  while (*p == ' ') ++p;
  // The path, empty for an anonymous mapping, is cut to kRegionPathSize - 1 bytes and always
  // NUL-terminated.
  std::size_t n = std::strlen(p);
  if (n >= kRegionPathSize) n = kRegionPathSize - 1;
  std::memcpy(r->path, p, n);
  r->path[n] = '\0';
  return true;
}

struct QueryState {
  std::uintptr_t address;
  MemoryRegion* out;
  bool found;
};

// Returning false stops the walk: when the region holds the address, or when the address is below
// this region and so lies in a gap before every later region.
bool QueryVisit(const MemoryRegion& r, void* context) {
  auto* s = static_cast<QueryState*>(context);
  if (s->address >= r.start && s->address < r.end) {
    *s->out = r;
    s->found = true;
    return false;
  }
  return s->address >= r.end;  // regions come in address order
}

struct BaseState {
  const char* path;
  MemoryRegion first;
  bool found;
};

// Takes the first region with file offset 0 and exactly the same path as the queried region.
bool BaseVisit(const MemoryRegion& r, void* context) {
  auto* s = static_cast<BaseState*>(context);
  if (r.offset == 0 && std::strcmp(r.path, s->path) == 0) {
    s->first = r;
    s->found = true;
    return false;
  }
  return true;
}

}  // namespace

// Returns false only when the maps file cannot be opened; an early stop by `visit` or a failed
// read still returns true. One byte of the buffer is kept for the NUL that strchr needs, and a
// line is visited only once its newline has been read.
bool ForEachMemoryRegion(bool (*visit)(const MemoryRegion&, void*), void* context) {
  int fd = OpenRetry("/proc/self/maps");
  if (fd < 0) return false;
  char buf[8192];
  std::size_t have = 0;
  MemoryRegion region;
  bool stop = false;
  for (;;) {
    ssize_t n = ReadRetry(fd, buf + have, sizeof buf - 1 - have);
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
    buf[have] = '\0';
    char* line = buf;
    for (char* nl; !stop && (nl = std::strchr(line, '\n')) != nullptr; line = nl + 1) {
      *nl = '\0';
      if (ParseLine(line, &region)) stop = !visit(region, context);
    }
    if (stop) break;
    std::size_t rest = have - static_cast<std::size_t>(line - buf);
    // A full buffer with no newline is discarded, and the next read resumes in the middle of that
    // line.
    if (rest == sizeof buf - 1) rest = 0;  // a line longer than the buffer: dropped
    std::memmove(buf, line, rest);
    have = rest;
  }
  ::close(fd);
  return true;
}

bool QueryMemoryRegion(std::uintptr_t address, MemoryRegion* region) {
  QueryState s{address, region, false};
  return ForEachMemoryRegion(QueryVisit, &s) && s.found;
}

bool FindModuleAddress(std::uintptr_t address, ModuleAddress* result) {
  result->path[0] = '\0';
  result->bias = 0;
  result->section = 0;
  result->offset = 0;
  MemoryRegion region;
  // Only file-backed regions with an absolute path can be opened again below.
  if (!QueryMemoryRegion(address, &region) || region.path[0] != '/') return false;
  BaseState base{region.path, {}, false};
  if (!ForEachMemoryRegion(BaseVisit, &base) || !base.found || !base.first.readable) return false;
  // The first mapping starts with the ELF header and holds the program
  // headers; the loadable segment at file offset 0 fixes the bias.
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(base.first.start);
  // The header is read straight from memory, so the mapping must be large enough for it and be
  // 64-bit ELF before any field is used.
  if (base.first.end - base.first.start < sizeof(Elf64_Ehdr) ||
      std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64)
    return false;
  // The whole program header table must lie inside the first mapping for `ph` to be read.
  if (eh->e_phoff + std::uint64_t(eh->e_phnum) * sizeof(Elf64_Phdr) >
      base.first.end - base.first.start)
    return false;
  const auto* ph = reinterpret_cast<const Elf64_Phdr*>(base.first.start + eh->e_phoff);
  bool have_bias = false;
  std::uintptr_t bias = 0;
  for (unsigned i = 0; i < eh->e_phnum; ++i) {
    if (ph[i].p_type == PT_LOAD && ph[i].p_offset == 0) {
      // A library mapped at 0x7f0000000000 with p_vaddr 0 has bias 0x7f0000000000; an executable
      // linked at 0x400000 and mapped there has bias 0.
      bias = base.first.start - ph[i].p_vaddr;
      have_bias = true;
      break;
    }
  }
  if (!have_bias) return false;
  // `rva` is the address in the file's link-time terms, the same terms as sh_addr.
  std::uintptr_t rva = address - bias;
  int fd = OpenRetry(region.path);
  if (fd < 0) return false;
  Elf64_Ehdr file_eh;
  bool found = false;
  if (PreadAll(fd, &file_eh, sizeof file_eh, 0) &&
      std::memcmp(file_eh.e_ident, ELFMAG, SELFMAG) == 0 &&
      file_eh.e_shentsize == sizeof(Elf64_Shdr)) {
    // Header 0 is the null section and is skipped; the first allocated section holding `rva` in
    // header order wins, and the bound below is inclusive, so an address just past a section's end
    // still matches it.
    for (unsigned i = 1; i < file_eh.e_shnum && !found; ++i) {
      Elf64_Shdr sh;
      if (!PreadAll(fd, &sh, sizeof sh, static_cast<off_t>(file_eh.e_shoff + i * sizeof sh)))
        break;
      if (!(sh.sh_flags & SHF_ALLOC)) continue;
      if (rva >= sh.sh_addr && rva <= sh.sh_addr + sh.sh_size) {
        result->section = i;
        result->offset = rva - sh.sh_addr;
        found = true;
      }
    }
  }
  ::close(fd);
  if (!found) return false;
  std::memcpy(result->path, region.path, kRegionPathSize);
  result->bias = bias;
  return true;
}

bool ExecutablePath(char* path, std::size_t size) {
  if (size == 0) return false;
  // readlink does not terminate its output; a result filling size - 1 bytes may be truncated, so
  // it is treated as failure.
  ssize_t n = ::readlink("/proc/self/exe", path, size - 1);
  if (n <= 0 || static_cast<std::size_t>(n) >= size - 1) {
    path[0] = '\0';
    return false;
  }
  path[n] = '\0';
  return true;
}

}  // namespace vx::platform
