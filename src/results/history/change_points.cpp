// Each machine's subsystems through time: their series, the candidate
// steps that binary segmentation with the maximally selected rank statistic finds in them, and
// the clear changes among them (history.h).
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "results/history/history.h"
#include "results/history/history_steps.h"

namespace marnoscope::results {
namespace {

// A step tested in one segment of a series: kept where it is clear, and
// the steps found inside it count only where it is kept.
struct Candidate {
  size_t series = 0;
  size_t begin = 0, split = 0, end = 0;  // positions in the series
  double p = 1;
  std::optional<double> pAdjusted;
  std::optional<size_t> parent;  // the candidate whose segment this one's is inside
};

}  // namespace

std::vector<double> SeriesLevels(const History& history, const HistorySeries& series) {
  return SeriesLevels(history, series, series.runIndices);
}

std::vector<double> SeriesLevels(const History& history, const HistorySeries& series, const std::vector<size_t>& runs) {
  const HistoryMachine& machine = history.machines[series.machine];
  std::map<size_t, std::vector<double>> logs;
  for (size_t r : series.runIndices)
    for (const auto& [figure, value] : machine.runs[r].values)
      if (history.figures[figure].subsystem == series.subsystem && value > 0)
        logs[figure].push_back(history.figures[figure].higherIsBetter ? std::log(value) : -std::log(value));
  std::map<size_t, double> centre;
  for (auto& [figure, values] : logs) {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    centre[figure] = MedianOfSorted(sorted);
  }
  std::vector<double> levels;
  for (size_t r : runs) {
    double sum = 0;
    int count = 0;
    for (const auto& [figure, value] : machine.runs[r].values)
      if (history.figures[figure].subsystem == series.subsystem && value > 0) {
        sum += (history.figures[figure].higherIsBetter ? std::log(value) : -std::log(value)) - centre[figure];
        ++count;
      }
    levels.push_back(count ? sum / count : 0);
  }
  return levels;
}

namespace {

std::vector<double> SortedPart(const std::vector<double>& levels, size_t begin, size_t end) {
  std::vector<double> part(levels.begin() + long(begin), levels.begin() + long(end));
  std::sort(part.begin(), part.end());
  return part;
}

// The two-sided U test of a split known in advance: exact where no two
// levels tie (U's distribution for each pair of sizes made once), else
// the normal approximation (MannWhitneyU).
class SplitTest {
 public:
  double P(const std::vector<double>& before, const std::vector<double>& after) {
    UTest test = MannWhitneyU(before, after);
    if (test.ties || test.exact) return test.p;
    const size_t n1 = before.size(), n2 = after.size();
    auto [at, added] = distributions_.try_emplace({n1, n2});
    if (added) at->second = UDistribution(n1, n2);
    return ExactUP(test.u, n1, n2, at->second);
  }

 private:
  std::map<std::pair<size_t, size_t>, std::vector<long double>> distributions_;
};

// Where a change found by the search lies: the split of [begin, end),
// kSideRuns from either end, whose two sides' medians fit their levels
// best (the least sum of absolute deviations; the earliest of equals).
// The search's statistic is standardised, which draws its largest value
// toward the middle of the segment when a step is large; the fit does not.
size_t BestFittingSplit(const std::vector<double>& levels, size_t begin, size_t end) {
  auto deviation = [&](size_t from, size_t to) {
    std::vector<double> part = SortedPart(levels, from, to);
    const double median = MedianOfSorted(part);
    double sum = 0;
    for (double v : part) sum += std::fabs(v - median);
    return sum;
  };
  size_t best = begin + kSideRuns;
  double least = HUGE_VAL;
  for (size_t split = begin + kSideRuns; split + kSideRuns <= end; ++split) {
    const double fit = deviation(begin, split) + deviation(split, end);
    if (fit < least - 1e-12) {
      least = fit;
      best = split;
    }
  }
  return best;
}

// The best split of [begin, end) and its p-value. The splits where the
// machine's record changed are known before any value is looked at: each
// is tested alone (SplitTest); the search over every split
// (MaxRankChangeTest, placed by BestFittingSplit) is one test more; the
// segment's p is the smallest of them times their count (Bonferroni).
std::optional<Candidate> BestSplit(const std::vector<double>& levels, const std::vector<size_t>& recordSplits,
                                   size_t begin, size_t end, SplitTest& splitTest) {
  std::vector<double> part(levels.begin() + long(begin), levels.begin() + long(end));
  std::optional<ChangeTest> search = MaxRankChangeTest(part, kSideRuns);
  if (!search) return std::nullopt;
  Candidate best;
  best.begin = begin;
  best.end = end;
  best.split = BestFittingSplit(levels, begin, end);
  best.p = search->p;
  size_t tests = 1;
  for (size_t split : recordSplits) {
    if (split < begin + kSideRuns || split + kSideRuns > end) continue;
    ++tests;
    const double p = splitTest.P(SortedPart(levels, begin, split), SortedPart(levels, split, end));
    if (p <= best.p) {
      best.p = p;
      best.split = split;
    }
  }
  best.p = std::min(1.0, best.p * double(tests));
  return best;
}

// Binary segmentation of [begin, end): the segment's best split is a
// candidate, and where its own p is at most alpha, both sides are
// searched in turn.
void Segment(const std::vector<double>& levels, const std::vector<size_t>& recordSplits, size_t series,
             size_t begin, size_t end, double alpha, std::optional<size_t> parent, SplitTest& splitTest,
             std::vector<Candidate>* candidates) {
  std::optional<Candidate> c = BestSplit(levels, recordSplits, begin, end, splitTest);
  if (!c) return;
  c->series = series;
  c->parent = parent;
  candidates->push_back(*c);
  if (c->p > alpha) return;
  const size_t self = candidates->size() - 1, split = c->split;
  Segment(levels, recordSplits, series, begin, split, alpha, self, splitTest, candidates);
  Segment(levels, recordSplits, series, split, end, alpha, self, splitTest, candidates);
}

// The positions of a series where the machine's record changed: the first
// run in a new state.
std::vector<size_t> RecordSplits(const History& history, const HistorySeries& series) {
  const HistoryMachine& machine = history.machines[series.machine];
  std::vector<size_t> splits;
  for (size_t i = 1; i < series.runIndices.size(); ++i)
    if (machine.stateOf[series.runIndices[i]] != machine.stateOf[series.runIndices[i - 1]]) splits.push_back(i);
  return splits;
}

// The median of levels [from, to) (not empty).
double MedianOf(const std::vector<double>& levels, size_t from, size_t to) {
  return MedianOfSorted(SortedPart(levels, from, to));
}

// Sets aside the runs of a series that something else slowed (or sped
// up) for a while: a run whose level lies beyond kOutlierSpread times the
// series' run-to-run spread from the median of the kOutlierWindow runs
// before it and from that of those after it, the same way (one side only
// at either end). The spread is that of the differences of neighbouring
// runs, scaled to one run's (MAD / sqrt 2), which a step does not widen.
// A run at a step is like the runs on its own side and stays; one or two
// slow runs among normal ones are set aside, and neither place nor make a
// change (longer stretches are left to the ranks, where three runs are
// three ranks of many).
void SetOutliersAside(const History& history, HistorySeries& series) {
  const std::vector<double> levels = SeriesLevels(history, series);
  const size_t n = levels.size();
  if (n < 2 * kOutlierWindow + 1) return;
  std::vector<double> steps;
  for (size_t i = 1; i < n; ++i) steps.push_back(std::fabs(levels[i] - levels[i - 1]));
  std::sort(steps.begin(), steps.end());
  const double spread = MedianOfSorted(steps) * 1.4826 / std::sqrt(2.0);
  if (!(spread > 0)) return;
  std::vector<size_t> kept;
  for (size_t i = 0; i < n; ++i) {
    const double bound = kOutlierSpread * spread;
    int side = 0;  // -1 below its neighbours, +1 above, 0 neither
    bool outlier = true;
    for (int s = 0; s < 2; ++s) {
      const bool before = s == 0;
      if (before ? i == 0 : i + 1 == n) continue;
      const size_t from = before ? (i > kOutlierWindow ? i - kOutlierWindow : 0) : i + 1;
      const size_t to = before ? i : std::min(n, i + 1 + kOutlierWindow);
      const double gap = levels[i] - MedianOf(levels, from, to);
      const int way = gap < -bound ? -1 : gap > bound ? 1 : 0;
      if (way == 0 || (side != 0 && way != side)) outlier = false;
      side = way;
    }
    if (outlier) series.outliers.push_back(series.runIndices[i]);
    else kept.push_back(series.runIndices[i]);
  }
  series.runIndices = std::move(kept);
}

// Every series of every machine: the runs with a figure of each subsystem.
void MakeSeries(History& history) {
  for (size_t m = 0; m < history.machines.size(); ++m) {
    const HistoryMachine& machine = history.machines[m];
    for (Subsystem subsystem : BenchmarkSubsystems()) {
      HistorySeries series;
      series.machine = m;
      series.subsystem = subsystem;
      for (size_t r = 0; r < machine.runs.size(); ++r) {
        bool has = false;
        for (const auto& [figure, value] : machine.runs[r].values)
          if (history.figures[figure].subsystem == subsystem) {
            has = true;
            if (std::find(series.figures.begin(), series.figures.end(), figure) == series.figures.end())
              series.figures.push_back(figure);
          }
        if (has) series.runIndices.push_back(r);
      }
      if (series.runIndices.empty()) continue;
      SetOutliersAside(history, series);
      if (series.runIndices.size() < 2 * kSideRuns) series.verdict = SeriesVerdict::kTooFewRuns;
      history.series.push_back(std::move(series));
    }
  }
}

}  // namespace

void FindChanges(History& history) {
  MakeSeries(history);
  std::vector<Candidate> candidates;
  SplitTest splitTest;
  std::vector<std::vector<double>> levels(history.series.size());
  for (size_t s = 0; s < history.series.size(); ++s) {
    if (history.series[s].verdict == SeriesVerdict::kTooFewRuns) continue;
    levels[s] = SeriesLevels(history, history.series[s]);
    Segment(levels[s], RecordSplits(history, history.series[s]), s, 0, levels[s].size(), history.alpha,
            std::nullopt, splitTest, &candidates);
  }
  TestFamily family;
  for (Candidate& c : candidates) family.Add(c.p, &c.pAdjusted);
  family.Adjust();

  DecisionRule rule{history.alpha, history.threshold};
  std::vector<bool> kept(candidates.size(), false);
  for (size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    if (c.parent && !kept[*c.parent]) continue;  // parents come first
    HistoryChange change = StepOf(history, history.series[c.series], levels[c.series], c.begin, c.split, c.end);
    change.series = c.series;
    change.p = c.p;
    change.pAdjusted = c.pAdjusted;
    if (!change.ratio || !rule.Clear(*c.pAdjusted, std::log(*change.ratio))) continue;
    kept[i] = true;
    history.changes.push_back(std::move(change));
  }
  // Each series' changes in time.
  std::stable_sort(history.changes.begin(), history.changes.end(), [](const HistoryChange& a, const HistoryChange& b) {
    return std::tie(a.series, a.firstAfter) < std::tie(b.series, b.firstAfter);
  });
  for (size_t i = 0; i < history.changes.size(); ++i) {
    HistorySeries& series = history.series[history.changes[i].series];
    series.changes.push_back(i);
    series.verdict = SeriesVerdict::kChanged;
  }
}

}  // namespace marnoscope::results
