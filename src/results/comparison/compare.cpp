// Which figures a comparison shows, their samples in each set, the
// statistics of them, the verdicts and the means per subsystem.
#include "results/comparison/compare.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

#include "results/model/headline_figures.h"
#include "results/model/run_format.h"

namespace marnoscope::results {
namespace {

// Every figure's values in one set: each run's median over its repetitions,
// in the order of the runs (none where the run lacks the figure), and the
// sample that the tests take, sorted: those medians, or every repetition
// of every run.
using SampleKey = std::pair<std::string, std::string>;  // name, quantity
struct FigureSamples {
  std::vector<double> sorted;
  std::vector<std::optional<double>> perRun;
};
using SetSamples = std::map<SampleKey, FigureSamples>;

bool Measured(Unit unit) { return unit != Unit::kMask && unit != Unit::kIndex; }  // not labels

SetSamples CollectSamples(const RunSet& set, Sample sample) {
  SetSamples samples;
  for (size_t r = 0; r < set.runs.size(); ++r) {
    const Run& run = set.runs[r];
    for (const Median& m : run.medians) {
      if (!Measured(m.unit)) continue;
      FigureSamples& figure = samples[SampleKey(m.name, m.quantity)];
      figure.perRun.resize(set.runs.size());
      figure.perRun[r] = m.value;
      if (sample == Sample::kRun) figure.sorted.push_back(m.value);
    }
    if (sample == Sample::kRepetition)
      for (const auto* figures : {&run.figures, &run.derived})
        for (const Figure& f : *figures)
          if (Measured(f.unit)) samples[SampleKey(f.name, f.quantity)].sorted.push_back(f.value);
  }
  for (auto& [key, figure] : samples) {
    figure.perRun.resize(set.runs.size());
    std::sort(figure.sorted.begin(), figure.sorted.end());
  }
  return samples;
}

const FigureSamples* FindSamples(const SetSamples& samples, const std::string& name, const std::string& quantity) {
  auto it = samples.find(SampleKey(name, quantity));
  return it == samples.end() || it->second.sorted.empty() ? nullptr : &it->second;
}

// The time that a figure was measured in (itself, where it is a time).
const char* TimeQuantity(const std::string& quantity) {
  return quantity == "worker_bandwidth" || quantity == "worker_time" ? "worker_time" : "time";
}

std::string FailureReason(const Failure& failure) {
  return failure.meaning.empty() ? failure.text : failure.text + ": " + failure.meaning;
}

// Why `run` has no median for the figure.
std::string MissingReason(const Run& run, const ComparedFigure& figure, bool* tried = nullptr) {
  if (tried) *tried = true;
  // Measured, but every pass ended within the tick it began in: a time of
  // 0 gives no rate.
  bool timed = false, allZero = true;
  for (const Figure& f : run.figures)
    if (f.name == figure.name && f.quantity == TimeQuantity(figure.quantity) && f.unit == Unit::kMilliseconds) {
      timed = true;
      allZero = allZero && f.value == 0;
    }
  if (timed && allZero && figure.quantity != TimeQuantity(figure.quantity))
    return "every time 0 ms, within one tick of the clock";
  // The figure's own failure line, then the failure of the whole benchmark
  // ("IO.t1 FAIL", the memory that could not be allocated).
  for (const Failure& f : run.failures)
    if (f.name == figure.name) return FailureReason(f);
  for (const Failure& f : run.failures)
    if (f.subsystem == figure.subsystem && f.name.find('.') == std::string::npos) return FailureReason(f);
  for (const Failure& f : run.failures)
    if (f.subsystem == figure.subsystem && f.name == "IO.t1") return FailureReason(f);
  for (const Absence& a : run.absent)
    if (a.name == figure.name) return a.reason;
  for (const Absence& a : run.absent)
    if (const Benchmark* b = BenchmarkOf(figure.subsystem); b && a.name == b->name) return a.name + ": " + a.reason;
  if (run.cutShort) return "the run was cut short";
  if (tried) *tried = false;
  return std::string("not measured by ") + KindName(run.kind);
}

std::optional<double> Ratio(double base, double other, bool higherIsBetter) {
  if (!(base > 0) || !(other > 0)) return std::nullopt;  // no ratio to or from nothing
  return higherIsBetter ? other / base : base / other;
}

// Why `set` has no sample of the figure: the first reason any of its runs
// gives (a failure before an absence).
std::string SetMissingReason(const RunSet& set, const ComparedFigure& figure, bool* tried = nullptr) {
  if (set.runs.empty()) return "no run in the file";
  for (const Run& run : set.runs) {
    bool runTried = false;
    std::string reason = MissingReason(run, figure, &runTried);
    if (runTried) {
      if (tried) *tried = true;
      return reason;
    }
  }
  return MissingReason(set.runs.front(), figure, tried);
}

// The samples per run of the set that has the figure, at least 1.
size_t SamplesPerRun(size_t samples, const ComparedSet& set) {
  return std::max<size_t>(1, samples / size_t(std::max(1, set.runCount)));
}

// The smallest count of runs per set whose smallest p is at most `level`
// (0: more than 1000).
template <typename SmallestP>
int RunsFor(double level, SmallestP smallestP) {
  for (int r = 1; r <= 1000; ++r)
    if (smallestP(size_t(r)) <= level) return r;
  return 0;
}

// A set's runs in the order they were made, first half against second.
Drift DriftOfRuns(const FigureSamples& samples) {
  std::vector<double> runs;
  for (const std::optional<double>& v : samples.perRun)
    if (v) runs.push_back(*v);
  return DriftOf(runs);
}

// The pairs' log ratios, oriented so that a positive one is better: run i
// of `other` against run i of `base`, where both have a positive value.
std::vector<double> PairLogRatios(const FigureSamples& base, const FigureSamples& other, bool higherIsBetter) {
  std::vector<double> logs;
  for (size_t i = 0; i < base.perRun.size() && i < other.perRun.size(); ++i) {
    const std::optional<double>& x = base.perRun[i];
    const std::optional<double>& y = other.perRun[i];
    if (!x || !y || !(*x > 0) || !(*y > 0)) continue;
    logs.push_back(higherIsBetter ? std::log(*y / *x) : std::log(*x / *y));
  }
  return logs;
}

void TestPairs(const Comparison& comparison, const FigureSamples& base, const FigureSamples& other,
               bool higherIsBetter, ComparedValue* value) {
  std::vector<double> logs = PairLogRatios(base, other, higherIsBetter);
  if (logs.empty()) return;
  SignedRankTest test = WilcoxonSignedRank(logs);
  value->pValue = test.p;
  // Positive log ratios are better: they outrank the negative ones where V
  // is above its mean.
  double nn = double(test.n);
  value->verdict = test.v > nn * (nn + 1) / 4 ? Verdict::kBetter : Verdict::kWorse;
  ShiftEstimate shift = WalshInterval(logs);
  value->ratioInterval = Interval{std::exp(shift.interval.low), std::exp(shift.interval.high)};
  value->ratioIntervalIsRange = shift.range;
  if (SmallestPossibleSignedRankP(logs.size()) > comparison.alpha) {
    value->verdict = Verdict::kTooFew;
    value->runsNeeded = RunsFor(comparison.alpha, SmallestPossibleSignedRankP);
    value->runsAdvised = RunsFor(comparison.alpha / 5, SmallestPossibleSignedRankP);
  }
}

void TestSets(const Comparison& comparison, size_t s, const std::vector<double>& x, const std::vector<double>& y,
              bool higherIsBetter, ComparedValue* value) {
  UTest test = MannWhitneyU(x, y);
  value->pValue = test.p;
  // The other set is better where its values rank above the base's for a
  // rate, below them for a time.
  double half = double(x.size()) * double(y.size()) / 2;
  bool otherHigher = test.u < half;
  value->verdict = otherHigher == higherIsBetter ? Verdict::kBetter : Verdict::kWorse;
  if (std::optional<RatioEstimate> ratio = RatioIntervalOf(x, y, higherIsBetter)) {
    value->ratioInterval = ratio->interval;
    value->ratioIntervalIsRange = ratio->range;
  }
  if (SmallestPossibleP(x.size(), y.size()) > comparison.alpha) {
    value->verdict = Verdict::kTooFew;
    size_t perBase = SamplesPerRun(x.size(), comparison.sets.front());
    size_t perOther = SamplesPerRun(y.size(), comparison.sets[s]);
    auto smallest = [&](size_t r) { return SmallestPossibleP(perBase * r, perOther * r); };
    value->runsNeeded = RunsFor(comparison.alpha, smallest);
    value->runsAdvised = RunsFor(comparison.alpha / 5, smallest);
  }
}

void AddFigure(Comparison& comparison, const std::vector<RunSet>& sets, const std::vector<SetSamples>& samples,
               const HeadlineFigure& headline, const Median& first) {
  ComparedFigure figure;
  figure.subsystem = headline.subsystem;
  figure.name = first.name;
  figure.quantity = first.quantity;
  figure.label = HeadlineLabel(headline, first);
  figure.unit = first.unit;
  figure.higherIsBetter = headline.higherIsBetter;
  std::vector<const FigureSamples*> values;
  for (size_t s = 0; s < sets.size(); ++s) {
    ComparedValue value;
    const FigureSamples* v = FindSamples(samples[s], figure.name, figure.quantity);
    values.push_back(v);
    if (!v) {
      value.missing = SetMissingReason(sets[s], figure);
      figure.values.push_back(value);
      continue;
    }
    const Estimate estimate = EstimateMedian(v->sorted);
    value.estimate = estimate;
    value.perRun = v->perRun;
    double m = estimate.median;
    value.noisy = m > 0 && (estimate.interval.low < m * (1 - kNoisySpread) || estimate.interval.high > m * (1 + kNoisySpread));
    if (const FigureSamples* time = FindSamples(samples[s], figure.name, TimeQuantity(figure.quantity))) {
      value.ticks = MedianOfSorted(time->sorted);
      value.coarse = *value.ticks > 0 && *value.ticks < kCoarseTicks;
    }
    value.drift = DriftOfRuns(*v);
    figure.values.push_back(value);
  }
  const ComparedValue& base = figure.values.front();
  for (size_t s = 0; s < sets.size(); ++s) {
    ComparedValue& value = figure.values[s];
    if (!base.estimate || !value.estimate) continue;
    value.ratio = Ratio(base.estimate->median, value.estimate->median, figure.higherIsBetter);
    if (s == 0) continue;
    if (comparison.paired)
      TestPairs(comparison, *values.front(), *values[s], figure.higherIsBetter, &value);
    else
      TestSets(comparison, s, values.front()->sorted, values[s]->sorted, figure.higherIsBetter, &value);
  }
  comparison.figures.push_back(std::move(figure));
}

// A coarse figure's medians one clock tick apart are within the clock's
// resolution, however consistent the tick.
bool WithinATick(const ComparedValue& base, const ComparedValue& value) {
  return (base.coarse || value.coarse) && base.ticks && value.ticks && std::fabs(*base.ticks - *value.ticks) <= 1;
}

// The adjusted p-values over each set's figures, and the verdicts from
// them: a test's direction stands where the rule finds it clear (a ratio
// that is missing has no band to lie within) and the medians are more
// than a tick apart. The same adjustment for each set's drift, the base's
// included.
void Decide(Comparison& comparison) {
  const DecisionRule rule{comparison.alpha, comparison.threshold};
  for (size_t s = 0; s < comparison.sets.size(); ++s) {
    TestFamily tests, drifts;
    for (ComparedFigure& f : comparison.figures) {
      if (s > 0) tests.Add(f.values[s].pValue, &f.values[s].pAdjusted);
      drifts.Add(f.values[s].drift.p, &f.values[s].drift.adjusted);
    }
    tests.Adjust();
    drifts.Adjust();
    for (ComparedFigure& f : comparison.figures) {
      ComparedValue& v = f.values[s];
      v.drift.drifted = rule.Drifted(v.drift);
      if (!v.pValue || v.verdict == Verdict::kTooFew) continue;
      const bool clear = rule.Significant(*v.pAdjusted) && (!v.ratio || rule.BeyondNoise(std::log(*v.ratio)));
      if (!clear || WithinATick(f.values.front(), v)) v.verdict = Verdict::kSame;
    }
  }
}

bool Listed(const Comparison& comparison, const Median& median) {
  for (const ComparedFigure& f : comparison.figures)
    if (f.name == median.name && f.quantity == median.quantity) return true;
  return false;
}

}  // namespace

Comparison Compare(const std::vector<Run>& runs, const CompareOptions& options) {
  std::vector<RunSet> sets;
  for (const Run& run : runs) sets.push_back(RunSet{run.source, {run}});
  return Compare(sets, options);
}

std::string PairingProblem(const std::vector<RunSet>& sets) {
  for (size_t s = 1; s < sets.size(); ++s)
    if (sets[s].runs.size() != sets.front().runs.size())
      return "paired sets need as many runs each: " + sets.front().source + " has " +
             std::to_string(sets.front().runs.size()) + ", " + sets[s].source + " " + std::to_string(sets[s].runs.size());
  return "";
}

namespace {

// Per set, the geometric mean of its ratios in `subsystem` and its counts
// of verdicts; `any` where the subsystem has a figure at all.
SubsystemSummary Summarise(const Comparison& comparison, Subsystem subsystem, size_t setCount, bool* any) {
  SubsystemSummary summary{subsystem, {}};
  for (size_t r = 0; r < setCount; ++r) {
    double logSum = 0;
    SubsystemMean mean;
    for (const ComparedFigure& f : comparison.figures) {
      if (f.subsystem != subsystem) continue;
      *any = true;
      const ComparedValue& v = f.values[r];
      mean.verdicts.Add(v.verdict);
      if (!v.ratio) continue;
      logSum += std::log(*v.ratio);
      ++mean.figures;
    }
    if (mean.figures > 0) mean.mean = std::exp(logSum / mean.figures);
    summary.means.push_back(mean);
  }
  return summary;
}

// A subsystem with no figure at all: why, where a run reported a failure.
void AddUnmeasured(Comparison& comparison, const std::vector<RunSet>& sets, Subsystem subsystem) {
  UnmeasuredSubsystem unmeasured{subsystem, {}};
  bool anyTried = false;
  ComparedFigure whole;
  whole.subsystem = subsystem;
  whole.name = BenchmarkOf(subsystem)->name;
  for (const RunSet& set : sets) {
    bool tried = false;
    unmeasured.reasons.push_back(SetMissingReason(set, whole, &tried));
    anyTried = anyTried || tried;
  }
  if (anyTried) comparison.unmeasured.push_back(unmeasured);
}

// The comparison's options and its sets, without figures yet.
Comparison Prepared(const std::vector<RunSet>& sets, const CompareOptions& options) {
  Comparison comparison;
  comparison.alpha = options.alpha;
  comparison.threshold = options.threshold;
  comparison.sample = options.sample;
  comparison.paired = options.paired;
  for (const RunSet& set : sets) {
    ComparedSet compared{set.source, RunKind::kUnknown, false, int(set.runs.size())};
    if (!set.runs.empty()) {
      compared.kind = set.runs.front().kind;
      compared.cutShort = set.runs.back().cutShort;
    }
    comparison.sets.push_back(compared);
  }
  return comparison;
}

}  // namespace

Comparison Compare(const std::vector<RunSet>& sets, const CompareOptions& options) {
  if (options.paired) {
    std::string problem = PairingProblem(sets);
    if (!problem.empty()) throw std::invalid_argument(problem);
  }
  Comparison comparison = Prepared(sets, options);
  if (sets.empty()) return comparison;
  std::vector<SetSamples> samples;
  for (const RunSet& set : sets) samples.push_back(CollectSamples(set, options.sample));

  for (Subsystem subsystem : BenchmarkSubsystems()) {
    // A subsystem's rows in the order their medians first appear, the
    // base's first (a parallel run's worker comes after its own thread).
    for (const RunSet& set : sets)
      for (const Run& run : set.runs)
        for (const Median& m : run.medians)
          if (const HeadlineFigure* headline = HeadlineOf(m);
              headline && m.subsystem == subsystem && !Listed(comparison, m))
            AddFigure(comparison, sets, samples, *headline, m);
  }
  Decide(comparison);

  for (Subsystem subsystem : BenchmarkSubsystems()) {
    bool any = false;
    SubsystemSummary summary = Summarise(comparison, subsystem, sets.size(), &any);
    if (any)
      comparison.summaries.push_back(summary);
    else
      AddUnmeasured(comparison, sets, subsystem);
  }
  return comparison;
}

namespace {

// The labels of the figures for which any set's value has `mark`.
std::vector<std::string> FiguresMarked(const Comparison& comparison, bool ComparedValue::*mark) {
  std::vector<std::string> labels;
  for (const ComparedFigure& f : comparison.figures)
    for (const ComparedValue& v : f.values)
      if (v.estimate && v.*mark) {
        labels.push_back(f.label);
        break;
      }
  return labels;
}

}  // namespace

std::vector<std::string> NoisyFigures(const Comparison& comparison) {
  return FiguresMarked(comparison, &ComparedValue::noisy);
}

std::vector<std::string> CoarseFigures(const Comparison& comparison) {
  return FiguresMarked(comparison, &ComparedValue::coarse);
}

std::vector<std::vector<std::string>> DriftFigures(const Comparison& comparison) {
  std::vector<std::vector<std::string>> labels(comparison.sets.size());
  for (const ComparedFigure& f : comparison.figures)
    for (size_t s = 0; s < f.values.size() && s < labels.size(); ++s)
      if (f.values[s].drift.drifted) labels[s].push_back(f.label);
  return labels;
}

Method MethodOf(bool paired) {
  if (paired) return {"Hodges-Lehmann interval of the pairs' log ratios", "Wilcoxon signed-rank"};
  return {"Hodges-Lehmann interval of the logarithms", "Mann-Whitney U"};
}

const char* SampleName(Sample sample) { return sample == Sample::kRun ? "run" : "repetition"; }

bool IsClear(Verdict verdict) { return verdict == Verdict::kBetter || verdict == Verdict::kWorse; }

const char* VerdictName(Verdict verdict) {
  static const char* const kNames[] = {"", "better", "worse", "same", "too_few"};  // in the order of Verdict
  return kNames[size_t(verdict)];
}

}  // namespace marnoscope::results
