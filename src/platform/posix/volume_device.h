// The block device behind a path, as the raw volume reads find it. Also
// used by the host program to name the device in its hints.
#pragma once

#include <sys/stat.h>

#include <string>

// "/dev/NAME" of the block device of the file system that holds `path`, or
// "" where no block device holds it (tmpfs, overlay, a network file system).
std::string VolumeDeviceOf(const char* path);

// The same for a path whose stat is `held`, without a stat of its own.
std::string VolumeDeviceHolding(const char* path, const struct stat& held);
