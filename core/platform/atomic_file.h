// Saving files without ever destroying the user's file: the data goes to a
// new file in the same folder, which replaces the target only after the whole
// write succeeded.
#pragma once

#include <functional>
#include <string>

namespace lorvane {

class Stream;

// Calls write with a stream on a temporary file beside path, flushes it to
// disk and renames it over path. An existing file keeps its permissions; a
// symbolic link is followed so the link stays. On any failure the temporary
// file is removed, path is left as it was, and the error propagates: a short
// write raises EWriteError "Stream write error", a file that cannot be
// created EFCreateError with the system's message.
void SaveFileAtomically(const std::string& path, const std::function<void(Stream&)>& write);

}  // namespace lorvane
