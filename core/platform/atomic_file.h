// Saving files without ever destroying the user's file: the data goes to a
// new file in the same folder, which replaces the target only after the whole
// write succeeded.
#pragma once

#include <functional>
#include <string>

namespace lorvane {

class Stream;

// Calls write with a stream on a temporary file beside path, flushes it to
// disk and renames it over path.
//
// A file the user may not write (by the effective ids: root may) is refused
// and left untouched. A replaced file keeps its permission bits, its group
// where the user may set it and, for root, its owner; a symbolic link is
// followed so the link stays.
//
// The temporary file has no name until it is complete, so a save that dies
// midway leaves nothing behind. Where the file system cannot do that, it is
// named .NAME.lorvane-XXXXXX, and each save removes those of the same target
// that killed saves left, though never one that a live save still writes.
//
// On any failure path is left as it was, nothing is left beside it, and the
// error propagates with a message naming path and the system's cause: a
// failed write, flush or close raises EWriteError ("Cannot write file
// "PATH". No space left on device"), a file that is refused or cannot be
// created EFCreateError. Exceptions of write's own pass unchanged.
void SaveFileAtomically(const std::string& path, const std::function<void(Stream&)>& write);

}  // namespace lorvane
