// The time of day on Windows: the system time, from its 1601 epoch.
#include "host/core/wall_clock.h"

#include <windows.h>

int64_t WallClockNs() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  int64_t ticks = (int64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return (ticks - 116444736000000000LL) * 100;
}
