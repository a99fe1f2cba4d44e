// An ELF core file of the running process, written by the process itself:
//   ELF header | program headers (one PT_NOTE, one PT_LOAD per mapping) |
//   notes: NT_PRSTATUS (the faulting thread), NT_PRPSINFO, NT_AUXV (gdb
//   finds a position-independent executable's load address there), NT_FILE |
//   the contents of the dumped mappings, page-aligned.
// Close to the kernel's default core filter, it dumps anonymous, writable
// and read-only data memory (relocated read-only data among it) and the
// first page of each mapped ELF file; code is left to the files (a PT_LOAD
// without contents). Huge anonymous
// reservations (a sanitizer's shadow memory) are left out too. Memory is
// copied with pwrite(2) straight from the address space, so a page that
// cannot be read becomes a hole instead of a fault. Only the faulting
// thread's registers are recorded. Static buffers, no allocation.
#include "platform/core_dump.h"

#include <asm/prctl.h>
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/procfs.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/fault_hook.h"
#include "platform/memory_regions.h"
#include "platform/thread.h"

namespace vx::platform {
namespace {

constexpr std::size_t kPage = 4096;
constexpr int kMaxRegions = 8192;
constexpr std::uint64_t kMaxRegionDump = 64ull << 20;
constexpr std::uint64_t kMaxTotalDump = 2ull << 30;
constexpr std::size_t kPathPool = 256 * 1024;

struct Region {
  std::uint64_t start, end, offset, dump;
  std::uint32_t flags;  // PF_*
  int path;             // offset into g_paths, or -1
};

// One dump at a time (reports are serialised; this guards the buffers).
Region g_regions[kMaxRegions];
int g_region_count;
char g_paths[kPathPool];
std::size_t g_paths_used;
std::uint64_t g_total_dump;

bool Collect(const MemoryRegion& r, void*) {
  if (g_region_count >= kMaxRegions) return false;
  if (std::strcmp(r.path, "[vvar]") == 0 || std::strcmp(r.path, "[vsyscall]") == 0) return true;
  Region& out = g_regions[g_region_count++];
  out.start = r.start;
  out.end = r.end;
  out.offset = r.offset;
  out.flags = (r.readable ? PF_R : 0) | (r.writable ? PF_W : 0) | (r.executable ? PF_X : 0);
  out.path = -1;
  bool file = r.path[0] == '/';
  if (file) {
    std::size_t n = std::strlen(r.path) + 1;
    if (g_paths_used + n <= kPathPool) {
      std::memcpy(g_paths + g_paths_used, r.path, n);
      out.path = static_cast<int>(g_paths_used);
      g_paths_used += n;
    }
  }
  std::uint64_t size = r.end - r.start;
  std::uint64_t dump = 0;
  if (r.readable) {
    if (r.writable || !file || !r.executable)
      // Data, including what relocation wrote and then made read-only
      // (the dynamic section that leads the debugger to the libraries).
      dump = size <= kMaxRegionDump ? size : 0;
    else if (r.offset == 0)
      dump = kPage;  // the ELF header, with the build id
  }
  if (g_total_dump + dump > kMaxTotalDump) dump = 0;
  g_total_dump += dump;
  out.dump = dump;
  return true;
}

class Writer {
 public:
  explicit Writer(int fd) : m_fd(fd) {}
  bool Put(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      if (m_used == sizeof m_buf && !Flush()) return false;
      std::size_t n = std::min(size, sizeof m_buf - m_used);
      std::memcpy(m_buf + m_used, p, n);
      m_used += n;
      p += n;
      size -= n;
    }
    return true;
  }
  bool Pad(std::size_t alignment) {
    static const char zeros[8] = {};
    while ((m_offset + m_used) % alignment != 0)
      if (!Put(zeros, 1)) return false;
    return true;
  }
  bool Flush() {
    std::size_t done = 0;
    while (done < m_used) {
      ssize_t n = ::pwrite(m_fd, m_buf + done, m_used - done, static_cast<off_t>(m_offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        m_errno = n < 0 ? errno : ENOSPC;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    m_offset += m_used;
    m_used = 0;
    return true;
  }
  std::uint64_t Offset() const { return m_offset + m_used; }
  int Errno() const { return m_errno; }

 private:
  int m_fd;
  char m_buf[16384];
  std::size_t m_used = 0;
  std::uint64_t m_offset = 0;
  int m_errno = 0;
};

std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t(3); }

bool PutNote(Writer& w, std::uint32_t type, const void* desc, std::size_t size) {
  Elf64_Nhdr nh{};
  nh.n_namesz = 5;  // "CORE\0"
  nh.n_descsz = static_cast<std::uint32_t>(size);
  nh.n_type = type;
  static const char name[8] = "CORE";
  return w.Put(&nh, sizeof nh) && w.Put(name, 8) && w.Put(desc, size) && w.Pad(4);
}

std::size_t NoteSize(std::size_t desc) { return sizeof(Elf64_Nhdr) + 8 + Align4(desc); }

int SignalFor(DWORD code) {
  switch (code) {
    case kExceptionAccessViolation:
    case kExceptionStackOverflow: return SIGSEGV;
    case kExceptionDatatypeMisalignment:
    case kExceptionInPageError: return SIGBUS;
    case kExceptionIllegalInstruction:
    case kExceptionPrivInstruction: return SIGILL;
    case kExceptionBreakpoint:
    case kExceptionSingleStep: return SIGTRAP;
    case kExceptionFatalAppExit: return SIGABRT;
    default: return SIGFPE;
  }
}

std::size_t ReadSmallFile(const char* path, char* buf, std::size_t size) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t have = 0;
  while (have < size) {
    ssize_t n = ::read(fd, buf + have, size - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return have;
}

// pwrite(2) as the raw system call: a sanitizer's pwrite would check the
// whole buffer against its own bookkeeping (redzones, poisoned memory),
// which a dump copies on purpose.
ssize_t RawPwrite(int fd, std::uint64_t address, std::uint64_t size, std::uint64_t offset) {
  return static_cast<ssize_t>(syscall(SYS_pwrite64, fd, address, size, offset));
}

// Copies [start, start + size) of our memory to the file at `offset`; pages
// that cannot be read are left as holes. False on a write error (full disk).
bool CopyMemory(int fd, std::uint64_t start, std::uint64_t size, std::uint64_t offset, int* error) {
  constexpr std::uint64_t kChunk = 64 * 1024;
  for (std::uint64_t done = 0; done < size;) {
    std::uint64_t n = std::min(kChunk, size - done);
    ssize_t w = RawPwrite(fd, start + done, n, offset + done);
    if (w < 0 && errno == EINTR) continue;
    if (w > 0) {
      done += static_cast<std::uint64_t>(w);
      continue;
    }
    if (w < 0 && errno == EFAULT) {
      if (n > kPage) {
        // Find the unreadable page: go page by page through this chunk.
        for (std::uint64_t p = 0; p < n; p += kPage) {
          ssize_t pw;
          do {
            pw = RawPwrite(fd, start + done + p, kPage, offset + done + p);
          } while (pw < 0 && errno == EINTR);
          if (pw < 0 && errno != EFAULT) {
            *error = errno;
            return false;
          }
        }
      }
      done += n;
      continue;
    }
    *error = w < 0 ? errno : ENOSPC;
    return false;
  }
  return true;
}

std::mutex g_dump_mutex;

}  // namespace

int CreateDumpFile(const char* path) {
  int fd;
  do {
    fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void CloseDumpFile(int file) {
  if (file >= 0) ::close(file);
}

void DeleteDumpFile(const char* path) { ::unlink(path); }

Status WriteCoreDump(int file, const EXCEPTION_POINTERS& pointers) {
  if (file < 0 || pointers.ContextRecord == nullptr || pointers.ExceptionRecord == nullptr)
    return Status::Error("WriteCoreDump", EINVAL);
  // Reports are serialised; try_lock keeps a broken caller from hanging.
  std::unique_lock<std::mutex> lock(g_dump_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return Status::Error("WriteCoreDump", EBUSY);
  const CONTEXT& c = *pointers.ContextRecord;
  int sig = SignalFor(pointers.ExceptionRecord->ExceptionCode);

  g_region_count = 0;
  g_paths_used = 0;
  g_total_dump = 0;
  if (!ForEachMemoryRegion(Collect, nullptr)) return Status::FromErrno("open /proc/self/maps");

  // Notes.
  static elf_prstatus status;
  std::memset(&status, 0, sizeof status);
  status.pr_info.si_signo = sig;
  status.pr_cursig = static_cast<short>(sig);
  status.pr_pid = static_cast<int>(CurrentThreadId());
  status.pr_ppid = getppid();
  status.pr_pgrp = getpgrp();
  status.pr_sid = getsid(0);
  user_regs_struct regs{};
  regs.r15 = c.R15; regs.r14 = c.R14; regs.r13 = c.R13; regs.r12 = c.R12;
  regs.rbp = c.Rbp; regs.rbx = c.Rbx; regs.r11 = c.R11; regs.r10 = c.R10;
  regs.r9 = c.R9; regs.r8 = c.R8; regs.rax = c.Rax; regs.rcx = c.Rcx;
  regs.rdx = c.Rdx; regs.rsi = c.Rsi; regs.rdi = c.Rdi; regs.orig_rax = ~0ull;
  regs.rip = c.Rip; regs.cs = c.SegCs; regs.eflags = c.EFlags; regs.rsp = c.Rsp;
  regs.ss = c.SegSs; regs.ds = c.SegDs; regs.es = c.SegEs; regs.fs = c.SegFs; regs.gs = c.SegGs;
  unsigned long fs_base = 0, gs_base = 0;
  syscall(SYS_arch_prctl, ARCH_GET_FS, &fs_base);
  syscall(SYS_arch_prctl, ARCH_GET_GS, &gs_base);
  regs.fs_base = fs_base;
  regs.gs_base = gs_base;
  static_assert(sizeof regs == sizeof status.pr_reg, "register layout");
  std::memcpy(&status.pr_reg, &regs, sizeof regs);

  static elf_prpsinfo info;
  std::memset(&info, 0, sizeof info);
  info.pr_pid = getpid();
  info.pr_ppid = getppid();
  info.pr_uid = getuid();
  info.pr_gid = getgid();
  info.pr_sname = 'R';
  static char exe[kRegionPathSize];
  if (ExecutablePath(exe, sizeof exe)) {
    const char* base = std::strrchr(exe, '/');
    std::strncpy(info.pr_fname, base ? base + 1 : exe, sizeof info.pr_fname - 1);
  }
  std::size_t args = ReadSmallFile("/proc/self/cmdline", info.pr_psargs, sizeof info.pr_psargs - 1);
  for (std::size_t i = 0; i < args; ++i)
    if (info.pr_psargs[i] == '\0') info.pr_psargs[i] = ' ';

  static char auxv[8192];
  std::size_t auxv_size = ReadSmallFile("/proc/self/auxv", auxv, sizeof auxv);

  std::uint64_t files = 0, names = 0;
  for (int i = 0; i < g_region_count; ++i)
    if (g_regions[i].path >= 0) {
      ++files;
      names += std::strlen(g_paths + g_regions[i].path) + 1;
    }
  std::size_t file_note = 16 + files * 24 + names;

  std::size_t notes = NoteSize(sizeof status) + NoteSize(sizeof info) +
                      (auxv_size ? NoteSize(auxv_size) : 0) + NoteSize(file_note);
  std::uint64_t headers = sizeof(Elf64_Ehdr) + (1 + g_region_count) * sizeof(Elf64_Phdr);
  std::uint64_t data = (headers + notes + kPage - 1) & ~std::uint64_t(kPage - 1);

  Writer w(file);
  Elf64_Ehdr eh{};
  std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
  eh.e_ident[EI_CLASS] = ELFCLASS64;
  eh.e_ident[EI_DATA] = ELFDATA2LSB;
  eh.e_ident[EI_VERSION] = EV_CURRENT;
  eh.e_ident[EI_OSABI] = ELFOSABI_NONE;
  eh.e_type = ET_CORE;
  eh.e_machine = EM_X86_64;
  eh.e_version = EV_CURRENT;
  eh.e_phoff = sizeof(Elf64_Ehdr);
  eh.e_ehsize = sizeof(Elf64_Ehdr);
  eh.e_phentsize = sizeof(Elf64_Phdr);
  eh.e_phnum = static_cast<Elf64_Half>(1 + g_region_count);
  bool ok = w.Put(&eh, sizeof eh);

  Elf64_Phdr note{};
  note.p_type = PT_NOTE;
  note.p_offset = headers;
  note.p_filesz = notes;
  ok = ok && w.Put(&note, sizeof note);
  std::uint64_t offset = data;
  for (int i = 0; ok && i < g_region_count; ++i) {
    const Region& r = g_regions[i];
    Elf64_Phdr ph{};
    ph.p_type = PT_LOAD;
    ph.p_flags = r.flags;
    ph.p_offset = r.dump ? offset : 0;
    ph.p_vaddr = r.start;
    ph.p_filesz = r.dump;
    ph.p_memsz = r.end - r.start;
    ph.p_align = kPage;
    offset += r.dump;
    ok = w.Put(&ph, sizeof ph);
  }
  ok = ok && PutNote(w, NT_PRSTATUS, &status, sizeof status) &&
       PutNote(w, NT_PRPSINFO, &info, sizeof info);
  if (ok && auxv_size) ok = PutNote(w, NT_AUXV, auxv, auxv_size);
  if (ok) {
    Elf64_Nhdr nh{};
    nh.n_namesz = 5;
    nh.n_descsz = static_cast<std::uint32_t>(file_note);
    nh.n_type = NT_FILE;
    static const char name[8] = "CORE";
    std::uint64_t head[2] = {files, kPage};
    ok = w.Put(&nh, sizeof nh) && w.Put(name, 8) && w.Put(head, sizeof head);
    for (int i = 0; ok && i < g_region_count; ++i) {
      const Region& r = g_regions[i];
      if (r.path < 0) continue;
      std::uint64_t triple[3] = {r.start, r.end, r.offset / kPage};
      ok = w.Put(triple, sizeof triple);
    }
    for (int i = 0; ok && i < g_region_count; ++i)
      if (g_regions[i].path >= 0) {
        const char* p = g_paths + g_regions[i].path;
        ok = w.Put(p, std::strlen(p) + 1);
      }
    ok = ok && w.Pad(4);
  }
  ok = ok && w.Flush();
  if (!ok) return Status::Error("write", w.Errno());

  offset = data;
  int error = 0;
  for (int i = 0; i < g_region_count; ++i) {
    const Region& r = g_regions[i];
    if (r.dump == 0) continue;
    if (!CopyMemory(file, r.start, r.dump, offset, &error)) return Status::Error("write", error);
    offset += r.dump;
  }
  // The file's size covers the last segment even when it ends in a hole.
  if (::ftruncate(file, static_cast<off_t>(offset)) < 0) return Status::FromErrno("ftruncate");
  return Status::Ok();
}

}  // namespace vx::platform
