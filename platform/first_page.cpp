// Shared mappings of the first page of open files (first_page.h).
//
// Why a handler of SIGBUS: the suite's lock keeps out only its own
// programs, so another tool may cut a table while it is open here. A store
// into a mapped page that no longer lies inside the file raises SIGBUS,
// which would end the program. The handler below takes a SIGBUS whose
// address lies inside one of these mappings: it maps an anonymous page
// over the mapping's page (so the store, run again on return, completes
// into memory that is no file's) and marks the mapping lost. The store
// then finds the mark, drops the mapping and tells its caller to write the
// bytes with pwrite, whose result (an error or a file grown again) goes
// the usual way. A SIGBUS anywhere else is left to the disposition that
// was in place before ours: it is put back and the fault, run again, meets
// it (a SIGBUS sent by another process is raised again).
//
// A file another tool cuts inside its first page but not to nothing keeps
// that page: bytes stored behind the new end then stay in memory only.
// No dBASE tool writes a table or memo file shorter than its header.
//
// The mappings sit in a fixed table of slots, since the handler may read
// nothing that an allocation could move. Only the main thread makes and
// drops them; the handler runs on the thread whose store faulted.
#include "platform/first_page.h"

#include <errno.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr int kSlots = 256;

struct Slot {
  std::atomic<uintptr_t> base{0};  // the mapped page; 0: a free slot
  std::atomic<bool> lost{false};   // an anonymous page stands in its place
};
Slot slots[kSlots];

uintptr_t pageSize = 0;  // known at the first call
uintptr_t PageSize() {
  if (pageSize == 0) pageSize = uintptr_t(sysconf(_SC_PAGESIZE));
  return pageSize;
}

// What each handle has: the slot of its mapping (-1: none) and how far
// its stores may reach (the page, or the file's end when it was mapped
// inside the page), or that no mapping can be made of its file (mmap
// refused it, no slot was free).
struct HandleMap {
  int slot = -1;
  bool unmappable = false;
  uint64_t end = 0;
};
std::vector<HandleMap> handles;

struct sigaction previousBus;
bool handlerSet = false;

void OnBus(int sig, siginfo_t* info, void*) {
  const int savedErrno = errno;
  const uintptr_t at = uintptr_t(info->si_addr);
  const uintptr_t page = PageSize();
  if (info->si_code > 0) {
    for (Slot& s : slots) {
      const uintptr_t base = s.base.load(std::memory_order_relaxed);
      if (base == 0 || at < base || at >= base + page) continue;
      void* stand = mmap(reinterpret_cast<void*>(base), page, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      if (stand != MAP_FAILED) {
        s.lost.store(true, std::memory_order_relaxed);
        errno = savedErrno;
        return;
      }
      break;
    }
  }
  sigaction(SIGBUS, &previousBus, nullptr);
  if (info->si_code <= 0) raise(sig);
  errno = savedErrno;
}

void SetHandler() {
  if (handlerSet) return;
  struct sigaction sa {};
  sa.sa_sigaction = OnBus;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  if (sigaction(SIGBUS, &sa, &previousBus) == 0) handlerSet = true;
}

int FreeSlot() {
  for (int i = 0; i < kSlots; ++i)
    if (slots[i].base.load(std::memory_order_relaxed) == 0) return i;
  return -1;
}

// Maps the first page of fd's file when it is a regular file that holds
// the bytes up to end; the slot, or -1 (*never: no mapping can be made).
// How far its stores may reach in *reach.
int MapFirstPage(int fd, uint64_t end, bool* never, uint64_t* reach) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *never = true;
    return -1;
  }
  if (uint64_t(st.st_size) < end) return -1;  // pwrite grows it
  *reach = std::min<uint64_t>(uint64_t(st.st_size), PageSize());
  SetHandler();
  const int slot = FreeSlot();
  if (!handlerSet || slot < 0) {
    *never = true;
    return -1;
  }
  void* p = mmap(nullptr, PageSize(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    *never = true;
    return -1;
  }
  slots[slot].lost.store(false, std::memory_order_relaxed);
  slots[slot].base.store(uintptr_t(p), std::memory_order_relaxed);
  return slot;
}

void Unmap(int slot) {
  Slot& s = slots[slot];
  const uintptr_t base = s.base.load(std::memory_order_relaxed);
  s.base.store(0, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  munmap(reinterpret_cast<void*>(base), PageSize());
  s.lost.store(false, std::memory_order_relaxed);
}

}  // namespace

bool StoreInFirstPage(int fd, uint64_t pos, const void* buf, size_t n) {
  if (fd < 0) return false;
  if (size_t(fd) >= handles.size()) handles.resize(size_t(fd) + 1);
  HandleMap& h = handles[size_t(fd)];
  if (h.slot < 0) {
    if (h.unmappable || pos + n > PageSize()) return false;
    h.slot = MapFirstPage(fd, pos + n, &h.unmappable, &h.end);
    if (h.slot < 0) return false;
  }
  // Beyond the page, or beyond the end the file had when it was mapped
  // (pwrite grows it): not through the page.
  if (pos + n > h.end) return false;
  Slot& s = slots[h.slot];
  uint8_t* to = reinterpret_cast<uint8_t*>(s.base.load(std::memory_order_relaxed)) + pos;
  const auto* from = static_cast<const uint8_t*>(buf);
  // A table's stamp is 8 bytes, a memo file's next block 4: one store each.
  if (n == 8) {
    std::memcpy(to, from, 8);
  } else if (n == 4) {
    std::memcpy(to, from, 4);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!s.lost.load(std::memory_order_relaxed)) return true;
  // The page was cut from the file: the bytes went nowhere.
  Unmap(h.slot);
  h.slot = -1;
  return false;
}

void DropFirstPage(int fd) {
  if (fd < 0 || size_t(fd) >= handles.size()) return;
  HandleMap& h = handles[size_t(fd)];
  if (h.slot >= 0) Unmap(h.slot);
  h = HandleMap{};
}

void DropFirstPageIfCut(int fd, uint64_t size) {
  if (size < PageSize()) DropFirstPage(fd);
}

}  // namespace platform
