// The CPU loop benchmark: how long a fixed number of sweeps over a 4 KiB
// buffer takes, and how many blocks of sweeps fit in about one second.
#include "timing/cpu_speed.h"

#include <cstdlib>
#include <cstring>

#include "common/report.h"
#include "common/ticks.h"
#include "platform/win32.h"

namespace {

const size_t kBufferBytes = 4096;
const int kWords = 1024;
const int kFixedWorkSweeps = 500240;
const int kBlockSweeps = 1000;
const int kRepeats = 4;

// Tells the compiler that memory may have changed, so that no sweep can
// reuse what an earlier one loaded (the buffer is only cleared, never
// written, so without this every load after the first sweep could go).
inline void ClobberMemory() { asm volatile("" : : : "memory"); }

// Hands the sum to an empty asm statement that may read and change it and
// any memory: the sweep that made it must really run, and the next sweep
// must load every word again.
inline void SinkSum(int32_t& sum) { asm volatile("" : "+r"(sum) : : "memory"); }

// One sweep: the 1024 words, first to last, added to the running sum with
// 32-bit wrap-around. Unsigned addition wraps without undefined behaviour.
inline int32_t Sweep(const int32_t* words, int32_t sum) {
  uint32_t total = uint32_t(sum);
  for (int i = 0; i < kWords; ++i) total += uint32_t(words[i]);
  int32_t result = int32_t(total);
  SinkSum(result);
  return result;
}

}  // namespace

bool FixedTimePhaseOver(uint32_t latest, uint32_t start, int32_t sweeps) {
  const int32_t kSweepCap = 50000000;
  const uint32_t kPhaseMs = 1000;
  return sweeps >= kSweepCap || uint32_t(latest - start) >= kPhaseMs;
}

void CpuSpeed(FILE* stream) {
  int32_t* words = static_cast<int32_t*>(malloc(kBufferBytes));
  if (!words) return;
  memset(words, 0, kBufferBytes);
  ClobberMemory();

  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    // Fixed work: 500,240 sweeps.
    uint32_t start = GetTickCount();
    int32_t sum = 0;
    for (int sweep = 0; sweep < kFixedWorkSweeps; ++sweep) sum = Sweep(words, sum);
    uint32_t end = GetTickCount();
    WriteReport(stream, "CPU.t1 %d\n", int(TickDiff(end, start)));

    // Fixed time: blocks of 1000 sweeps until a second has passed. The stop
    // test uses the reading taken after the previous block.
    start = GetTickCount();
    uint32_t latest = start;
    int32_t sweeps = 0;
    while (!FixedTimePhaseOver(latest, start, sweeps)) {
      int32_t blockSum = 0;
      for (int sweep = 0; sweep < kBlockSweeps; ++sweep) blockSum = Sweep(words, blockSum);
      sweeps += kBlockSweeps;
      latest = GetTickCount();
    }
    WriteReport(stream, "CPU.t2 %d %d\n", int(TickDiff(latest, start)), int(sweeps / kBlockSweeps));
  }
  free(words);
}
