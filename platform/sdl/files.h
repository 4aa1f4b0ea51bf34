// The file-system facts the show asks for: where the program lives and
// whether a path names a regular file. Neither ever opens the path.
#pragma once

#include <optional>
#include <string>

#include "platform/raster/backend.h"

namespace quirandel {

// The folder of the running executable (/proc/self/exe), without a trailing
// '/' unless it is the root; nothing when it cannot be read.
std::optional<std::string> FolderOfProgram();

// stat() (links followed): a regular file; no file for a missing path, a
// dangling link or anything that is not a regular file (folder, FIFO,
// socket, device); Failed when the lookup itself fails (no permission, name
// too long, a loop of links...).
FileLookup LookUpPath(const std::string& path);

}  // namespace quirandel
