// A tick clock for tests that records every reading. Linked in place of the
// platform layer's clock (GetTickCount and Sleep), it returns made-up times
// and notes, for each reading, the thread that made it and the memory
// benchmark's flag word at that moment.
#pragma once

#include <cstdint>
#include <vector>

struct ClockReading {
  int thread;       // 0, 1, 2, ...: threads numbered by their first reading
  uint32_t status;  // MemTestShared.status when the clock was read
  uint32_t value;   // the tick count returned
};

// Forgets the readings so far. The calling thread's next two readings will
// lie `firstStep` ms apart; after that, every thread's n-th and (n+1)-th
// readings lie 1000 x (thread + 1) + n ms apart, so that no two threads and
// no two passes give the same time.
void RecordingClockReset(uint32_t firstStep);

// The number of the calling thread.
int RecordingClockThread();

// The readings since the last reset, in the order they were made.
std::vector<ClockReading> RecordingClockLog();
