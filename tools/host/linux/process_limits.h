// The limits that can stop a run's allocations and threads: this process's
// resource limits and those of its control group, as texts for the hints.
#pragma once

#include <string>

// What limits the memory this process may have: "the address-space limit
// (ulimit -v) is 100000 kB", the data limit, and the control group's
// memory.max, the lowest that is set along the group's path; "" where
// none is set.
std::string MemoryLimits();

// What limits the threads this process may start: the limit of processes
// of the user (ulimit -u) and the control group's pids.max; "" where none
// is set.
std::string ThreadLimits();
