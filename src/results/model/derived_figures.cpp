// The figures derived from the printed ones (rates from times), and the
// median of every figure over its repetitions: computed here once, for
// every writer.
#include "results/model/model.h"
#include "results/model/run_format.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <string_view>
#include <utility>

#include "results/statistics/statistics.h"

namespace marnoscope::results {
namespace {

constexpr double kBufferMiB = kMemoryBufferMiB;  // every memory pass covers the whole buffer...
constexpr double kHalfBufferMiB = kBufferMiB / 2;  // ...but each thread of run B reads half of it

Figure DerivedFrom(const Figure& source, const char* quantity, Unit unit, double value) {
  Figure figure = source;
  figure.quantity = quantity;
  figure.unit = unit;
  figure.value = value;
  figure.integral = false;
  return figure;
}

}  // namespace

void DeriveFigures(Run& run) {
  run.derived.clear();
  const std::vector<Figure>& figures = run.figures;
  for (size_t i = 0; i < figures.size(); ++i) {
    const Figure& f = figures[i];
    if (f.unit != Unit::kMilliseconds || f.value <= 0) continue;  // no rate from no time
    double seconds = f.value / 1000;
    if (f.subsystem == Subsystem::kMemory) {
      // Memory pass bandwidth: the MiB the pass covers over its time.
      double mib = f.name == "MEM.Para64.4B" ? kHalfBufferMiB : kBufferMiB;
      const char* quantity = f.quantity == "worker_time" ? "worker_bandwidth" : "bandwidth";
      run.derived.push_back(DerivedFrom(f, quantity, Unit::kMebibytesPerSecond, mib / seconds));
      continue;
    }
    // CPU.t2 and FILE.tN print their time, then what was done in it.
    if (i + 1 < figures.size() && figures[i + 1].line == f.line) {
      const Figure& done = figures[i + 1];
      if (f.name == "CPU.t2" && done.quantity == "blocks")
        run.derived.push_back(DerivedFrom(f, "blocks_per_second", Unit::kBlocksPerSecond, done.value / seconds));
      else if (f.subsystem == Subsystem::kFile && done.quantity == "files")
        run.derived.push_back(DerivedFrom(f, "operations_per_second", Unit::kOperationsPerSecond, done.value / seconds));
    }
  }
}

void ComputeMedians(Run& run) {
  run.medians.clear();
  // By name and quantity, hashed: a run has hundreds of figures.
  struct KeyHash {
    size_t operator()(const std::pair<std::string_view, std::string_view>& key) const {
      std::hash<std::string_view> hash;
      return hash(key.first) * 31 + hash(key.second);
    }
  };
  std::unordered_map<std::pair<std::string_view, std::string_view>, size_t, KeyHash> index;
  index.reserve(run.figures.size() + run.derived.size());
  std::vector<std::vector<double>> samples;
  auto collect = [&](const std::vector<Figure>& figures, bool derived) {
    for (const Figure& f : figures) {
      if (f.unit == Unit::kMask || f.unit == Unit::kIndex) continue;  // labels, not measurements
      auto key = std::make_pair(std::string_view(f.name), std::string_view(f.quantity));
      auto [it, fresh] = index.emplace(key, run.medians.size());
      if (fresh) {
        run.medians.push_back(Median{f.name, f.subsystem, f.quantity, f.unit, derived, 0, 0});
        samples.emplace_back();
      }
      samples[it->second].push_back(f.value);
    }
  };
  collect(run.figures, false);
  collect(run.derived, true);
  for (size_t m = 0; m < run.medians.size(); ++m) {
    std::vector<double>& values = samples[m];
    std::sort(values.begin(), values.end());
    run.medians[m].count = static_cast<int>(values.size());
    run.medians[m].value = MedianOfSorted(values);
  }
}

}  // namespace marnoscope::results
