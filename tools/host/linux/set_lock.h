// The lock of a machine's folder (run_folder.h) on Linux: an flock on
// DIR/marnoscope.lock, which the kernel lets go of when this process ends,
// however it ends.
#pragma once

#include <string>

#include "host/core/run_folder.h"

// Takes the lock file `path` and writes `holder` into it (see
// RunFolderSystem::lock).
SetLock TakeSetLock(const std::string& path, const std::string& holder, std::string* text);

// Removes the lock file taken and lets go of it.
void ReleaseSetLock();

// Removes the lock file taken, for an interrupted set: the lock goes with
// the process, which is ending.
void RemoveSetLockFile();
