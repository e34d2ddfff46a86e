// The shared rate rule.
#include "common/rate.h"

float RateSeconds(int32_t elapsedMs) { return float(double(elapsedMs) / 1000.0); }

int64_t RatePerSecond(double amount, int32_t elapsedMs) {
  if (elapsedMs == 0) return 0;
  // Widening the single-precision seconds keeps their rounding error: 320 in 100 ms divides by
  // about 0.1000000015 and truncates to 3199, not 3200.
  return int64_t(amount / double(RateSeconds(elapsedMs)));
}

int32_t KiloBytesPerSecond(double bytes, int32_t elapsedMs) {
  // A zero duration passes through as 0.
  return int32_t(RatePerSecond(bytes, elapsedMs) / 1024);
}

int32_t MegaBytesPerSecond(double bytes, int32_t elapsedMs) {
  return int32_t(RatePerSecond(bytes, elapsedMs) / 1048576);
}

double PerReadMs(int32_t elapsedMs, int32_t reads) { return double(elapsedMs) / double(reads); }
