// The first page of an open file, mapped shared, for the few bytes that are
// rewritten at the start of a file after every append (a table's header
// stamp, a memo file's next free block): a store there is a write into the
// file's page cache without a system call. Private to platform/: the file
// layer's FileStoreAt (dos.h) counts, logs and falls back around it.
//
// Callers may rely on:
//  - A store that went through the mapping is in the file at once, as a
//    pwrite would be: another handle's read sees it, a kill loses nothing,
//    FileCommit writes it to the disk.
//  - A handle has at most one mapping; FileClose drops it, and so do a
//    truncate that cuts the file inside its first page and an open that is
//    given the handle's number again.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// Stores n bytes at pos through the mapping of the file's first page, made
// first when the handle has none. False when the bytes did not go through
// it (no mapping can be made, the bytes lie beyond the first page or beyond
// the file's end, or the page was cut from the file under the store): the
// caller then writes them with pwrite.
bool StoreInFirstPage(int fd, uint64_t pos, const void* buf, size_t n);
// Drops the handle's mapping (none: nothing happens).
void DropFirstPage(int fd);
// Before the handle's file is cut to size: a cut inside the first page
// drops the mapping, whose page would keep bytes that are no longer the
// file's; the next store maps the page anew or writes.
void DropFirstPageIfCut(int fd, uint64_t size);

}  // namespace platform
