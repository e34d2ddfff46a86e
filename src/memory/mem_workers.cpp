// The worker threads of the parallel runs. Each sets its started flag before
// its first pass and its finished flag after its last; after that it touches
// neither the shared record nor the buffer.
#include "memory/mem_workers.h"

#include "memory/four_lane_pass.h"
#include "memory/mem_shared.h"

DWORD WINAPI MemWorkerA(LPVOID buffer) {
  RaiseWorkerStatus(kWorkerStarted);
  for (int i = 0; i < 4; ++i) {
    const MemWord* start = static_cast<const MemWord*>(buffer);
    MemTestShared.workerTimes[i] = FourLanePass(start, MemTestShared.elementCount / 2);
  }
  RaiseWorkerStatus(kWorkerFinished);
  return 0;
}

DWORD WINAPI MemWorkerB(LPVOID buffer) {
  RaiseWorkerStatus(kWorkerStarted);
  for (int i = 0; i < 4; ++i) {
    const char* start = static_cast<const char*>(buffer) + MemTestShared.byteSize / 8;
    MemTestShared.workerTimes[i] =
        FourLanePass(reinterpret_cast<const MemWord*>(start), MemTestShared.elementCount / 4);
  }
  RaiseWorkerStatus(kWorkerFinished);
  return 0;
}
