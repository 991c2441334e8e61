// Closing handles of dropped files on a thread of their own (see
// file_release.h). The thread is detached: it does one close and ends. A
// program that ends while it runs waits for the close at its exit, as it
// would have waited for the close itself.
#include "platform/file_release.h"

#include <unistd.h>

#include <system_error>
#include <thread>

#include "platform/first_page.h"

namespace platform {

void CloseInBackground(FileHandle h) {
  if (h < 0) return;
  // The handle's mapping of the first page is dropped here: it holds the
  // file as the handle does, and the file's blocks would otherwise be freed
  // wherever the page is unmapped later, not by the thread's close.
  DropFirstPage(h);
  try {
    std::thread([h] { ::close(h); }).detach();
  } catch (const std::system_error&) {
    ::close(h);
  }
}

int FileEraseInBackground(const std::string& dosName) {
  if (IsLinkDos(dosName) || DirExistsDos(dosName)) return 5;
  if (!FileExistsDos(dosName)) return 2;
  FileHandle h = kNoFile;
  int rc = FileOpen(dosName, OpenMode::ReadWrite, &h);
  if (rc != 0) return rc;
  // The lock keeps a file that another program holds from being taken away.
  rc = FileLock(h);
  if (rc == 0) rc = FileErase(dosName);
  if (rc != 0) {
    FileClose(h);
    return rc;
  }
  CloseInBackground(h);
  return 0;
}

int FileRenameInBackground(const std::string& from, const std::string& to) {
  FileHandle old = kNoFile;
  if (FileExistsDos(to) && !IsLinkDos(to) && FileOpen(to, OpenMode::Read, &old) != 0) old = kNoFile;
  const int rc = FileRename(from, to);
  CloseInBackground(old);
  return rc;
}

}  // namespace platform
