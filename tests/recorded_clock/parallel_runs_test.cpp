// The parallel runs seen through a recording clock: every reading of the
// tick clock notes its thread and the flag word, so the order of the two
// threads' passes and the origin of every printed time can be checked.
// Every change of the flag word is noted too, by the thread that makes it.
#include <gtest/gtest.h>

#include <cstdio>

#include "fakes/recording_clock.h"
#include "fakes/recording_status.h"
#include "memory/mem_shared.h"
#include "memory/mem_speed.h"
#include "support/memspeed_lines.h"

namespace {

struct RecordedRun {
  std::string text;
  std::vector<ClockReading> log;
  int caller = -1;
  std::vector<StatusChange> statusChanges;
};

RecordedRun RunRecorded(uint32_t clearMs, int reduced) {
  RecordedRun run;
  FILE* stream = tmpfile();
  RecordingClockReset(clearMs);
  RecordingStatusReset();
  MemSpeed(stream, reduced);
  run.log = RecordingClockLog();
  run.caller = RecordingClockThread();
  run.statusChanges = RecordingStatusLog();
  rewind(stream);
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, stream)) > 0) run.text.append(chunk, got);
  fclose(stream);
  return run;
}

// Pass times of a thread: the differences of its readings taken in pairs.
std::vector<int32_t> PairTimes(const std::vector<uint32_t>& values) {
  std::vector<int32_t> times;
  for (size_t i = 0; i + 1 < values.size(); i += 2) times.push_back(int32_t(values[i + 1] - values[i]));
  return times;
}

std::vector<std::pair<int32_t, int32_t>> ParaLines(const std::string& text, const char* format) {
  std::vector<std::pair<int32_t, int32_t>> values;
  for (const std::string& line : SplitLines(text)) {
    int own = 0, worker = 0;
    char tail = 0;
    if (sscanf(line.c_str(), format, &own, &worker, &tail) == 2) values.push_back({own, worker});
  }
  return values;
}

}  // namespace

TEST(ParallelRuns, EachLinePairsTheTimesOfOnePassOfItsOwnRun) {
  // Two reduced runs in one process (any value of 1 or more selects the
  // reduced set); the clear pass of each "takes" a time of the rate rule's
  // table: no time at all, and 100 ms, which is a little more than 0.1 s in
  // single precision.
  const struct {
    uint32_t clearMs;
    int reduced;
    const char* clearLine;
  } runs[] = {{0, 1, "MEM.AllocClear 0 (0 MB/sec)"}, {100, 2, "MEM.AllocClear 100 (1999 MB/sec)"}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.clearLine);
    RecordedRun run = RunRecorded(r.clearMs, r.reduced);
    ASSERT_EQ(MemSpeedMismatch(run.text, true), "") << run.text;
    EXPECT_EQ(SplitLines(run.text)[0], r.clearLine);

    // The readings of each thread, with their places in the global order.
    std::vector<int> workers;
    std::vector<std::vector<size_t>> at;  // places of the caller's, then each worker's readings
    std::vector<size_t> callerAt;
    for (size_t i = 0; i < run.log.size(); ++i) {
      const ClockReading& reading = run.log[i];
      if (reading.thread == run.caller) {
        callerAt.push_back(i);
        continue;
      }
      size_t w = 0;
      while (w < workers.size() && workers[w] != reading.thread) ++w;
      if (w == workers.size()) {
        workers.push_back(reading.thread);
        at.emplace_back();
      }
      at[w].push_back(i);
    }
    ASSERT_EQ(workers.size(), 2u) << "one worker per parallel run";
    ASSERT_GE(callerAt.size(), 16u);

    std::vector<uint32_t> ownValues[2], workerValues[2];
    for (int runIndex = 0; runIndex < 2; ++runIndex) {
      // The caller's last sixteen readings time its passes of runs A and B.
      size_t first = callerAt.size() - 16 + size_t(8 * runIndex);
      for (size_t j = first; j < first + 8; ++j) {
        const ClockReading& reading = run.log[callerAt[j]];
        ownValues[runIndex].push_back(reading.value);
        // The worker had started before each of the caller's passes began.
        EXPECT_TRUE(reading.status & kWorkerStarted) << "caller reading " << j;
      }
      ASSERT_EQ(at[size_t(runIndex)].size(), 8u) << "four timed passes per worker";
      for (size_t place : at[size_t(runIndex)]) {
        // Started before its first pass, finished only after its last.
        EXPECT_EQ(run.log[place].status, kWorkerStarted);
        workerValues[runIndex].push_back(run.log[place].value);
      }
      // What the two waits guarantee: the worker had started before the
      // caller's first pass (above), and the caller went on only after the
      // worker's last pass; how far the passes overlap is up to the
      // scheduler. Run B's first reading follows worker A's last one.
      if (runIndex == 0) {
        EXPECT_LT(at[0].back(), callerAt[first + 8]);
      }
    }
    // Worker B starts only after worker A has finished.
    EXPECT_GT(at[1].front(), at[0].back());

    const char* formats[2] = {"MEM.ParaSep64.4A %d %d%c", "MEM.Para64.4B %d %d%c"};
    for (int runIndex = 0; runIndex < 2; ++runIndex) {
      std::vector<int32_t> own = PairTimes(ownValues[runIndex]);
      std::vector<int32_t> worker = PairTimes(workerValues[runIndex]);
      std::vector<std::pair<int32_t, int32_t>> expected;
      for (size_t i = 0; i < 4; ++i) expected.push_back({own[i], worker[i]});
      EXPECT_EQ(ParaLines(run.text, formats[runIndex]), expected) << formats[runIndex];
    }

    // The flag word: cleared by the caller, then 1 and 3 from worker A; the
    // same again with worker B.
    std::vector<uint32_t> values;
    std::vector<int> by;
    for (const StatusChange& change : run.statusChanges) {
      values.push_back(change.value);
      by.push_back(change.thread);
    }
    EXPECT_EQ(values, (std::vector<uint32_t>{0, 1, 3, 0, 1, 3}));
    EXPECT_EQ(by, (std::vector<int>{run.caller, workers[0], workers[0], run.caller, workers[1], workers[1]}));
  }
}
