// The facts of the probe's run format that more than one part reads: the
// speed suite's benchmarks with their subsystems, the size of the memory
// passes' buffer, the volume size that the far reads need, and the
// Windows error numbers that failure lines carry.
#pragma once

#include <cstdint>
#include <vector>

#include "results/model/model.h"

namespace marnoscope::results {

// One benchmark of the speed suite and the subsystem it measures.
struct Benchmark {
  Subsystem subsystem;
  const char* name;   // what its lines begin with: "CPU", "FILE", "MEM", "IO"
  const char* title;  // the subsystem as tables and charts head it: "CPU", "FILE", "memory", "IO"
  const char* what;   // what it runs: "the CPU loop", "the file churn", ...
};

// The suite's benchmarks in the order they run, which is also the order
// in which comparisons and the fleet show subsystems.
const std::vector<Benchmark>& SpeedBenchmarks();
// Their subsystems, in that order.
const std::vector<Subsystem>& BenchmarkSubsystems();
// The benchmark of `subsystem`; none for the tsc and cpuid subsystems.
const Benchmark* BenchmarkOf(Subsystem subsystem);
// The subsystem's title ("memory"), or its name where no benchmark has it.
const char* SubsystemTitle(Subsystem subsystem);

// A speed or a memspeed run: one with figures to compare and screen.
inline bool IsBenchmarkRun(RunKind kind) { return kind == RunKind::kSpeed || kind == RunKind::kMemspeed; }

// Every memory pass covers a buffer of this size (run B's threads half of it each).
inline constexpr int kMemoryBufferMiB = 200;
// The far reads (IO.RandomLongSmallWait, IO.SeqBigQueue) need a volume at least this large.
inline constexpr int kFarReadsVolumeGiB = 12;

// The Windows error numbers ("gle=N") that failure lines carry, by their
// names in the Windows headers.
enum WindowsError : int64_t {
  kErrorAccessDenied = 5,
  kErrorNotEnoughMemory = 8,
  kErrorInvalidDrive = 15,
  kErrorFilenameExcedRange = 206,
};

}  // namespace marnoscope::results
