// The one rule by which every benchmark turns an amount and a duration into
// a rate, and the per-read time that the volume lines print.
#pragma once

#include <cstdint>

// Elapsed milliseconds as seconds: divided in double precision, then held in
// single precision (so 100 ms is slightly more than 0.1 s).
float RateSeconds(int32_t elapsedMs);

// Amount per second, truncated toward zero; 0 when no time elapsed.
int64_t RatePerSecond(double amount, int32_t elapsedMs);

// Bytes per second as kB/sec and MB/sec, by integer division toward zero.
int32_t KiloBytesPerSecond(double bytes, int32_t elapsedMs);
int32_t MegaBytesPerSecond(double bytes, int32_t elapsedMs);

// Elapsed time per read, in milliseconds.
double PerReadMs(int32_t elapsedMs, int32_t reads);
