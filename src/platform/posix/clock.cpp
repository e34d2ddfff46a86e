// Tick clock and sleeping for the Linux platform layer.
#include "platform/win32.h"

#include <cerrno>
#include <ctime>

// Milliseconds of the monotonic clock, truncated to 32 bits so that it wraps
// as the Windows tick count does. Not CLOCK_MONOTONIC_COARSE: its 4 ms step
// would blur every short measurement.
DWORD GetTickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
  return DWORD(ms);
}

void Sleep(DWORD milliseconds) {
  timespec left{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
