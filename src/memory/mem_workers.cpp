// The worker threads of the parallel runs. Each sets its started flag before
// its first pass and its finished flag after its last; after that it touches
// neither the shared record nor the buffer.
#include "memory/mem_workers.h"

#include "memory/four_lane_pass.h"
#include "memory/mem_shared.h"

DWORD WINAPI MemWorkerA(LPVOID buffer) {
  MemTestShared.status.fetch_or(kWorkerStarted, std::memory_order_release);
  for (int i = 0; i < 4; ++i) {
    const MemWord* start = static_cast<const MemWord*>(buffer);
    MemTestShared.workerTimes[i] = FourLanePass(start, MemTestShared.elementCount / 2);
  }
  MemTestShared.status.fetch_or(kWorkerFinished, std::memory_order_release);
  return 0;
}

DWORD WINAPI MemWorkerB(LPVOID buffer) {
  MemTestShared.status.fetch_or(kWorkerStarted, std::memory_order_release);
  for (int i = 0; i < 4; ++i) {
    const char* start = static_cast<const char*>(buffer) + MemTestShared.byteSize / 8;
    MemTestShared.workerTimes[i] =
        FourLanePass(reinterpret_cast<const MemWord*>(start), MemTestShared.elementCount / 4);
  }
  MemTestShared.status.fetch_or(kWorkerFinished, std::memory_order_release);
  return 0;
}
