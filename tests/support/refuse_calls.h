// Making the kernel refuse system calls, as a container's seccomp profile
// does: for the rest of the process's life the named calls fail with EPERM.
#pragma once

#include <string>

// `names` is a comma-separated list (io_uring_setup, io_setup, statfs,
// eventfd2, statx, madvise). False, with a message on standard error, for an unknown name
// or when the filter cannot be installed.
bool RefuseSystemCalls(const std::string& names);
