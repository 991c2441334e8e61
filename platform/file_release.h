// Letting go of large files without waiting for their blocks to be freed.
//
// When the last handle of a file that was erased or renamed over is closed,
// the file system frees the file's blocks there and then: for a table of a
// million records that takes about as long as writing it anew. These calls
// leave that work to a thread of its own, so that the caller goes on at
// once; the blocks are freed meanwhile, and at the latest when the program
// ends. What the disk holds is the same as with the plain calls: the thread
// only closes a handle, and no name refers to its file any more (or, after
// a failed rename, the file keeps its name and stays as it is).
#pragma once
#include <string>

#include "platform/dos.h"

namespace platform {

// Closes h on a thread of its own (here, when no thread can be started).
// The handle is not to be used again.
void CloseInBackground(FileHandle h);

// Erases a file that is about to be made anew, its blocks freed in the
// background: only a regular file (not a link) that this program may open
// for writing and that no other process holds locked. 0 when it was erased;
// otherwise the DOS code (2: no such file; 32: another process holds it;
// 5: a link, a folder or a file not to be written) and the file stays.
int FileEraseInBackground(const std::string& dosName);

// Renames from to to; the file to named before, if any (a regular file,
// not a link), is held open across the rename and let go in the
// background, so that its blocks are not freed by the rename itself. The
// rename's own code.
int FileRenameInBackground(const std::string& from, const std::string& to);

}  // namespace platform
