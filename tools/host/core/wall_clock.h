// The time of day as file times go, for telling whether a file is older
// than the run; one for each system (linux/wall_clock.cpp,
// windows/wall_clock.cpp).
#pragma once

#include <cstdint>

// Nanoseconds since 1970.
int64_t WallClockNs();
