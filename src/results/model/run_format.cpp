/*
 * Holds the speed suite's benchmarks in one static table, from which the subsystem list, the
 * lookup and the titles are all derived. A change of its order therefore changes the order of
 * BenchmarkSubsystems as well.
 */
#include "results/model/run_format.h"

namespace marnoscope::results {

const std::vector<Benchmark>& SpeedBenchmarks() {
  static const std::vector<Benchmark> kBenchmarks = {
      {Subsystem::kCpu, "CPU", "CPU", "the CPU loop"},
      {Subsystem::kFile, "FILE", "FILE", "the file churn"},
      {Subsystem::kMemory, "MEM", "memory", "the memory passes"},
      {Subsystem::kIo, "IO", "IO", "the volume reads"},
  };
  return kBenchmarks;
}

const std::vector<Subsystem>& BenchmarkSubsystems() {
  static const std::vector<Subsystem> kSubsystems = [] {
    std::vector<Subsystem> subsystems;
    for (const Benchmark& b : SpeedBenchmarks()) subsystems.push_back(b.subsystem);
    return subsystems;
  }();
  return kSubsystems;
}

// The pointer leads into the static table, so it stays valid and the caller must not free it.
const Benchmark* BenchmarkOf(Subsystem subsystem) {
  for (const Benchmark& b : SpeedBenchmarks())
    if (b.subsystem == subsystem) return &b;
  return nullptr;
}

const char* SubsystemTitle(Subsystem subsystem) {
  const Benchmark* benchmark = BenchmarkOf(subsystem);
  // For kTsc the lookup gives nullptr, so the title is "tsc".
  return benchmark ? benchmark->title : SubsystemName(subsystem);
}

}  // namespace marnoscope::results
