// The time of day on Linux: the coarse real-time clock, as file times go.
#include "host/core/wall_clock.h"

#include <time.h>

int64_t WallClockNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}
