// The parallel runs, on the calling thread. Each starts a worker, waits for
// its started flag, makes its own four passes, waits for the finished flag
// and writes one line per pass: its own time, then the worker's.
#include "memory/parallel_runs.h"

#include "common/report.h"
#include "memory/four_lane_pass.h"
#include "memory/mem_shared.h"
#include "memory/mem_workers.h"
#include "platform/worker_thread.h"

namespace {

const uint32_t kWorkerDone = kWorkerStarted | kWorkerFinished;

void AwaitWorkerStart() {
  while (MemTestShared.status.load(std::memory_order_acquire) == 0) {
  }
}

void AwaitWorkerEnd(HANDLE worker) {
  while (MemTestShared.status.load(std::memory_order_acquire) != kWorkerDone) Sleep(1);
  EndWorkerThread(worker);
}

}  // namespace

void MemParallelRuns(FILE* stream, void* buffer) {
  const MemWord* words = static_cast<const MemWord*>(buffer);
  int32_t own[4];

  // Run A: both threads read the whole buffer. No worker runs now, so the
  // flag word can be cleared; starting the thread orders the clear, the
  // sizes and the buffer's contents before the worker's first step.
  ClearWorkerStatus();
  HANDLE worker = StartWorkerThread(MemWorkerA, buffer);
  if (worker == nullptr) {
    // No flag will ever come: skip the run, say so, go on with run B.
    WriteReport(stream, "MEM.ParaSep64.4A FAIL worker thread not started\n\n");
  } else {
    Sleep(10);
    AwaitWorkerStart();
    for (int i = 0; i < 4; ++i) own[i] = FourLanePass(words, MemTestShared.elementCount / 2);
    AwaitWorkerEnd(worker);
    for (int i = 0; i < 4; ++i)
      WriteReport(stream, "MEM.ParaSep64.4A %d %d\n", own[i], MemTestShared.workerTimes[i]);
    WriteReport(stream, "\n");
  }

  // Run B: the calling thread reads the first half, the worker the same
  // amount from one eighth of the way in.
  ClearWorkerStatus();
  worker = StartWorkerThread(MemWorkerB, buffer);
  if (worker == nullptr) {
    WriteReport(stream, "MEM.Para64.4B FAIL worker thread not started\n\n");
    return;
  }
  Sleep(10);
  AwaitWorkerStart();
  for (int i = 0; i < 4; ++i) own[i] = FourLanePass(words, MemTestShared.elementCount / 4);
  AwaitWorkerEnd(worker);
  for (int i = 0; i < 4; ++i)
    WriteReport(stream, "MEM.Para64.4B %d %d\n", own[i], MemTestShared.workerTimes[i]);
  WriteReport(stream, "\n");
}
