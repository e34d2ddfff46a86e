// Machines made up for the tests of the fleet screen and its writers: runs
// of figures whose values the test sets, with seeded run-to-run noise.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "results/fleet/fleet.h"

namespace fleet_machines {

using namespace marnoscope::results;

struct TestFigure {
  const char* name;
  Subsystem subsystem;
  const char* quantity;
  Unit unit;
};
inline const TestFigure kBandwidth{"MEM.SeqLong", Subsystem::kMemory, "bandwidth", Unit::kMebibytesPerSecond};
inline const TestFigure kSeq16{"MEM.Seq16", Subsystem::kMemory, "bandwidth", Unit::kMebibytesPerSecond};
inline const TestFigure kCpuTime{"CPU.t1", Subsystem::kCpu, "time", Unit::kMilliseconds};

// One figure of a machine: its runs are factors[i] times value, each with
// the run-to-run noise.
struct FigureRuns {
  TestFigure figure;
  double value;
  std::vector<double> factors;
};

// Machines with runs of figures whose values the test sets: each machine's
// runs are factor * value * noise, the noise log-normal and seeded.
class Fleetmaker {
 public:
  explicit Fleetmaker(uint64_t seed) : random_(seed) {}

  // A machine with runs of each figure of `figures`.
  FleetMachine& Add(const std::string& name, const std::vector<FigureRuns>& figures,
                    const std::string& brand = "Example CPU", const std::string& hypervisor = "") {
    FleetMachine m;
    m.name = name;
    m.source = "fleet/" + name;
    m.record.hostName = name;
    m.record.processor.brand = brand;
    if (!hypervisor.empty()) m.record.processor.hypervisor = hypervisor;
    m.record.memory.totalBytes = int64_t(16) << 30;
    for (const FigureRuns& f : figures) {
      Median median;
      median.name = f.figure.name;
      median.subsystem = f.figure.subsystem;
      median.quantity = f.figure.quantity;
      median.unit = f.figure.unit;
      const HeadlineFigure* headline = HeadlineOf(median);
      EXPECT_NE(headline, nullptr) << f.figure.name;
      size_t id = figures_.Id(RunKind::kSpeed, *headline, median);
      const double offset = std::exp(0.01 * Normal());  // this machine among healthy ones
      for (size_t r = 0; r < f.factors.size(); ++r) {
        if (m.runs.size() <= r) {
          FleetRun run;
          run.source = m.source + "/speed-" + std::to_string(r) + ".txt";
          m.runs.push_back(run);
        }
        m.runs[r].values.emplace_back(id, f.value * f.factors[r] * offset * std::exp(0.03 * Normal()));
      }
    }
    machines_.push_back(m);
    return machines_.back();
  }

  // A machine whose runs of `figure` are `factors[i]` times `value`.
  FleetMachine& Add(const std::string& name, const TestFigure& figure, double value, std::vector<double> factors,
                    const std::string& brand = "Example CPU", const std::string& hypervisor = "") {
    return Add(name, {{figure, value, std::move(factors)}}, brand, hypervisor);
  }

  // `count` healthy machines named PREFIX0, PREFIX1, ... of five runs.
  void AddHealthy(const std::string& prefix, size_t count, const TestFigure& figure, double value,
                  const std::string& brand = "Example CPU", const std::string& hypervisor = "") {
    for (size_t i = 0; i < count; ++i) Add(prefix + std::to_string(i), figure, value, {1, 1, 1, 1, 1}, brand, hypervisor);
  }

  Fleet Screen(const FleetOptions& options = {}) { return marnoscope::results::Screen(machines_, figures_, options); }

 private:
  double Normal() {
    // Box-Muller from raw mt19937_64 output: the same numbers everywhere.
    double u1 = (double(random_() >> 11) + 0.5) / 9007199254740992.0;
    double u2 = (double(random_() >> 11) + 0.5) / 9007199254740992.0;
    return std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }
  std::mt19937_64 random_;
  FleetFigures figures_;
  std::vector<FleetMachine> machines_;
};

}  // namespace fleet_machines
