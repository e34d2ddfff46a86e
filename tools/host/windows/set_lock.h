// The lock of a machine's folder (run_folder.h) on Windows: DIR\marnoscope.lock
// opened for writing without letting anyone else write it, and deleted as
// its handle closes, which the system does when this process and the
// runs' child processes (which inherit it) have ended, however they end.
#pragma once

#include <string>

#include "host/core/run_folder.h"

// Takes the lock file `path` and writes `holder` into it (see
// RunFolderSystem::lock).
SetLock TakeSetLock(const std::string& path, const std::string& holder, std::string* text);

// Lets go of the lock: the file goes with its handle.
void ReleaseSetLock();
