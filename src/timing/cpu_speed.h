// The CPU loop benchmark: sweeps over a 4 KiB buffer, timed two ways.
#pragma once

#include <cstdint>
#include <cstdio>

// Writes four pairs of lines "CPU.t1 %d\n" (milliseconds of a fixed amount
// of work) and "CPU.t2 %d %d\n" (milliseconds and blocks of about one second
// of work) to `stream`. Writes nothing when the work buffer cannot be had.
void CpuSpeed(FILE* stream);

// The stop test of the fixed-time phase, run before every block: true once
// the sweep counter reached its cap or at least 1000 ms passed between the
// readings `start` and `latest` of the 32-bit tick clock (modulo 2^32).
bool FixedTimePhaseOver(uint32_t latest, uint32_t start, int32_t sweeps);
