// The figures derived from the printed ones (rates from times), and the
// median of every figure over its repetitions: computed here once, for
// every writer.
#include "results/model/model.h"
#include "results/model/run_format.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "results/statistics/statistics.h"

namespace marnoscope::results {
namespace {

using namespace std::string_view_literals;  // compared by size first, with no strlen

constexpr double kBufferMiB = kMemoryBufferMiB;  // every memory pass covers the whole buffer...
constexpr double kHalfBufferMiB = kBufferMiB / 2;  // ...but each thread of run B reads half of it

Figure DerivedFrom(const Figure& source, const char* quantity, Unit unit, double value) {
  return Figure{source.name, source.subsystem, quantity, source.repetition, value, false, unit, source.line};
}

}  // namespace

void DeriveFigures(Run& run) {
  run.derived.clear();
  const std::vector<Figure>& figures = run.figures;
  // Room for a rate from each time, found first: grown once, not a few times.
  run.derived.reserve(size_t(std::count_if(figures.begin(), figures.end(), [](const Figure& f) {
    return f.unit == Unit::kMilliseconds && f.value > 0;
  })));
  for (size_t i = 0; i < figures.size(); ++i) {
    const Figure& f = figures[i];
    if (f.unit != Unit::kMilliseconds || f.value <= 0) continue;  // no rate from no time
    double seconds = f.value / 1000;
    if (f.subsystem == Subsystem::kMemory) {
      // Memory pass bandwidth: the MiB the pass covers over its time.
      double mib = f.name == "MEM.Para64.4B"sv ? kHalfBufferMiB : kBufferMiB;
      const char* quantity = f.quantity == "worker_time"sv ? "worker_bandwidth" : "bandwidth";
      run.derived.push_back(DerivedFrom(f, quantity, Unit::kMebibytesPerSecond, mib / seconds));
      continue;
    }
    // CPU.t2 and FILE.tN print their time, then what was done in it.
    if (i + 1 < figures.size() && figures[i + 1].line == f.line) {
      const Figure& done = figures[i + 1];
      if (f.name == "CPU.t2"sv && done.quantity == "blocks"sv)
        run.derived.push_back(DerivedFrom(f, "blocks_per_second", Unit::kBlocksPerSecond, done.value / seconds));
      else if (f.subsystem == Subsystem::kFile && done.quantity == "files"sv)
        run.derived.push_back(DerivedFrom(f, "operations_per_second", Unit::kOperationsPerSecond, done.value / seconds));
    }
  }
}

void ComputeMedians(Run& run) {
  run.medians.clear();
  // Each figure's group by name and quantity, in an open-addressed table of
  // the groups' numbers (a run has hundreds of figures: no node, no string
  // kept per figure); the values with their groups in one vector, sorted.
  const size_t figures = run.figures.size() + run.derived.size();
  size_t slots = 16;
  while (slots < 2 * figures) slots *= 2;
  std::vector<uint32_t> table(slots, UINT32_MAX);
  std::vector<std::pair<const Figure*, bool>> firsts;  // each group's first figure, and whether derived
  std::vector<std::pair<uint32_t, double>> values;
  values.reserve(figures);
  // FNV-1a over the name and the quantity: short texts, hashed inline.
  auto hash = [](std::string_view a, std::string_view b) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : a) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xff) * 1099511628211ull;
    for (unsigned char c : b) h = (h ^ c) * 1099511628211ull;
    return size_t(h ^ (h >> 29));
  };
  auto collect = [&](const std::vector<Figure>& list, bool derived) {
    for (const Figure& f : list) {
      if (f.unit == Unit::kMask || f.unit == Unit::kIndex) continue;  // labels, not measurements
      size_t slot = hash(f.name, f.quantity) & (slots - 1);
      while (table[slot] != UINT32_MAX) {
        const Figure& first = *firsts[table[slot]].first;
        if (first.name == f.name && first.quantity == f.quantity) break;
        slot = (slot + 1) & (slots - 1);
      }
      if (table[slot] == UINT32_MAX) {
        table[slot] = uint32_t(firsts.size());
        firsts.emplace_back(&f, derived);
      }
      values.emplace_back(table[slot], f.value);
    }
  };
  collect(run.figures, false);
  collect(run.derived, true);
  run.medians.reserve(firsts.size());
  for (const auto& [f, derived] : firsts)
    run.medians.push_back(Median{f->name, f->subsystem, f->quantity, f->unit, derived, 0, 0});
  // Each group's values together (counted, then placed), each group sorted:
  // most have a few.
  std::vector<uint32_t> start(firsts.size() + 1, 0);
  for (const auto& [group, value] : values) ++start[group + 1];
  for (size_t g = 0; g < firsts.size(); ++g) start[g + 1] += start[g];
  std::vector<double> placed(values.size());
  std::vector<uint32_t> at(start.begin(), start.end() - 1);
  for (const auto& [group, value] : values) placed[at[group]++] = value;
  std::vector<double> sorted;
  for (size_t g = 0; g < firsts.size(); ++g) {
    sorted.assign(placed.begin() + start[g], placed.begin() + start[g + 1]);
    std::sort(sorted.begin(), sorted.end());
    run.medians[g].count = static_cast<int>(sorted.size());
    run.medians[g].value = MedianOfSorted(sorted);
  }
}

}  // namespace marnoscope::results
