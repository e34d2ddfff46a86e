// The comparison of sets of benchmark runs: each set every run of one file,
// taken as runs of one machine in one state. A set's sample of a figure is
// one value per run, the run's median over its repetitions (or, on
// request, every repetition of every run). Per headline figure and set:
// the sample's median with its 95% interval, and whether the set's runs
// drifted in the order they were made (its first half against its second);
// for each set after the first (the base) the ratio of medians with its
// 95% interval, the Mann-Whitney U test against the base (or, for sets made
// interleaved, the Wilcoxon signed-rank test of the pairs' log ratios), its
// p-value adjusted over the comparison's figures (Benjamini-Hochberg) and a
// verdict; per subsystem the geometric mean of the ratios. Computed once by
// Compare from the statistics (statistics/statistics.h); its JSON form
// (to_json) and the writers of its text table, page and charts
// (writers/comparison_writers.h) all read it.
//
// Higher is better for every ratio: a rate's ratio is OTHER / BASE, a
// time's ratio is BASE / OTHER.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "results/decision/decision.h"
#include "results/model/model.h"
#include "results/model/run_format.h"
#include "results/statistics/statistics.h"

namespace marnoscope::results {

inline constexpr const char* kComparisonSchemaId = "marnoscope-comparison/3";

// The significance level of a verdict, and the noise threshold: a change
// of a ratio within +-threshold of 1 is no clear difference however small
// its p-value, as these figures move that much between runs of one state.
inline constexpr double kDefaultAlpha = 0.05;
inline constexpr double kDefaultThreshold = 0.05;

// What one sample of a figure is. The repetitions of one run share that
// run's conditions (page placement, huge pages, the clock, what else ran),
// so they are not independent of each other: pooled, they make p-values
// too small wherever runs differ as wholes. The run is the unit.
enum class Sample {
  kRun,         // the run's median over its repetitions
  kRepetition,  // every repetition of every run
};
const char* SampleName(Sample sample);  // "run", "repetition"

// The method's names, for the texts that describe it: the ratio's
// interval and the test, unpaired or paired.
struct Method {
  const char* interval;  // "Hodges-Lehmann interval of the logarithms"
  const char* test;      // "Mann-Whitney U"
};
Method MethodOf(bool paired);

struct CompareOptions {
  double alpha = kDefaultAlpha;
  double threshold = kDefaultThreshold;
  Sample sample = Sample::kRun;
  // Run i of each set was made beside run i of the base (interleaved): the
  // test is of the log ratio within each pair, so that the machine's drift
  // cancels. Every set needs as many runs as the base.
  bool paired = false;
};
// A figure is noisy where its median's interval reaches further than this
// from the median, and coarse where its time is fewer clock ticks (ms)
// than kCoarseTicks.
inline constexpr double kNoisySpread = 0.10;
inline constexpr double kCoarseTicks = 20;
// What the text and the page say after naming a set's drifting figures.
inline constexpr const char* kDriftAdvice =
    " (its later runs differ from its earlier ones: the machine changed while the set was made, so a difference "
    "from it may be the machine's). Interleave the runs of the things compared, run i of one after run i of the "
    "other, and compare them --paired.";

// What the test says of a set against the base.
enum class Verdict {
  kNone,    // the base itself, or a figure without samples on one side
  kBetter,
  kWorse,
  kSame,    // no clear difference ("~"): not significant, a ratio within the
            // noise threshold, or, for a coarse figure, median times at most
            // one clock tick apart
  kTooFew,  // even samples that do not overlap could not reach alpha
};
const char* VerdictName(Verdict verdict);  // "better", "worse", "same", "too_few"
// Better or worse: a difference that the rule found clear.
bool IsClear(Verdict verdict);

// One set's entry in one row: its samples' median and interval, or why it
// has none; against the base, where both have positive values, the ratio,
// its interval, the test and the verdict.
struct ComparedValue {
  // The samples' median, its interval and n; none where the set has no
  // sample of the figure.
  std::optional<Estimate> estimate;
  // Each run's median over its repetitions, in the order the runs were
  // made; none where the run lacks the figure.
  std::vector<std::optional<double>> perRun;
  std::optional<double> ratio;
  std::string missing;     // why there is no estimate ("IO.t1 FAIL gle=5: access denied")
  bool noisy = false;      // the interval reaches beyond +-kNoisySpread of the median
  bool coarse = false;     // its time is only a few clock ticks
  std::optional<double> ticks;  // the median of the time it was measured in, in clock ticks (ms)
  std::optional<Interval> ratioInterval;  // 95%, from the Hodges-Lehmann interval of the logarithms
  bool ratioIntervalIsRange = false;      // too few samples: the range of every pair's ratio
  std::optional<double> pValue;           // the two-sided Mann-Whitney U test against the base
  std::optional<double> pAdjusted;        // over the figures of this set (Benjamini-Hochberg)
  Verdict verdict = Verdict::kNone;
  int runsNeeded = 0;      // kTooFew: runs per set that could reach alpha (0: more than 1000)
  int runsAdvised = 0;     // kTooFew: runs per set whose smallest p is a fifth of alpha, room
                           // for the adjustment and for runs that do not separate fully
  // The set's runs in the order they were made, first half against
  // second, adjusted over the set's figures like the other tests.
  Drift drift;
};

// One headline figure: a median of each set.
struct ComparedFigure {
  Subsystem subsystem = Subsystem::kCpu;
  std::string label;       // as shown: "CPU.t1", "CPU.t2 blocks", "MEM.ParaSep64.4A worker"
  std::string name;        // the figure's name as printed
  std::string quantity;    // which of its medians ("time", "bandwidth", ...)
  Unit unit = Unit::kMilliseconds;
  bool higherIsBetter = true;
  std::vector<ComparedValue> values;  // one per compared set, the base's first
};

// Per subsystem and set: the geometric mean of the set's ratios, and how
// many of its figures came out which way.
struct SubsystemMean {
  std::optional<double> mean;  // none where the set has no ratio in it
  int figures = 0;             // how many ratios went into the mean
  VerdictCounts<Verdict> verdicts;
};

struct SubsystemSummary {
  Subsystem subsystem = Subsystem::kCpu;
  std::vector<SubsystemMean> means;  // one per compared set
};

// A subsystem that no run has a figure of, although one tried (a FAIL
// line): why, per run.
struct UnmeasuredSubsystem {
  Subsystem subsystem = Subsystem::kIo;
  std::vector<std::string> reasons;  // one per compared set
};

// One compared set: the file and how many runs it holds.
struct ComparedSet {
  std::string source;
  RunKind kind = RunKind::kUnknown;
  bool cutShort = false;   // its last run was cut short
  int runCount = 1;
};

// The runs of one file, compared as one set.
struct RunSet {
  std::string source;
  std::vector<Run> runs;
};

struct Comparison {
  double alpha = kDefaultAlpha;
  double threshold = kDefaultThreshold;
  Sample sample = Sample::kRun;
  bool paired = false;
  std::vector<ComparedSet> sets;           // the base first
  std::vector<ComparedFigure> figures;     // by subsystem: CPU, FILE, memory, IO
  std::vector<SubsystemSummary> summaries; // one per subsystem that has a figure
  std::vector<UnmeasuredSubsystem> unmeasured;
};

// Why the sets cannot be compared in pairs ("" where they can): the first
// set whose run count differs from the base's.
std::string PairingProblem(const std::vector<RunSet>& sets);

// Compares the sets of benchmark runs (speed or memspeed) with the first.
// Paired sets must pass PairingProblem (std::invalid_argument otherwise).
Comparison Compare(const std::vector<RunSet>& sets, const CompareOptions& options = {});
// The same with each run a set of its own.
Comparison Compare(const std::vector<Run>& runs, const CompareOptions& options = {});

// The labels of the figures that are noisy or coarse in any set, in the
// order of the table.
std::vector<std::string> NoisyFigures(const Comparison& comparison);
std::vector<std::string> CoarseFigures(const Comparison& comparison);
// Per set, the labels of its figures whose runs drifted: one entry per
// compared set, empty where none did.
std::vector<std::vector<std::string>> DriftFigures(const Comparison& comparison);

// The notes under a comparison, as data: each says what kind it is, which
// set it is of (drift), the figures it names and what it says of them. The
// writers set them out in their own order and form; "+-" in a text is the
// plus-minus sign.
enum class NoteKind { kDrift, kNoisy, kCoarse };
struct Note {
  NoteKind kind = NoteKind::kNoisy;
  std::string title;               // "Drift", "Noisy", "Coarse"
  std::optional<size_t> set;       // the compared set it is of
  std::vector<std::string> figures;
  std::string text;                // after the figures: " (a 95% interval ...)."
};
// Drift notes set by set, then the noisy and the coarse figures'.
std::vector<Note> Notes(const Comparison& comparison);

// The JSON form, its members in a fixed order ("schema" first); its JSON
// Schema is docs/marnoscope-comparison-3.schema.json.
void to_json(nlohmann::ordered_json& j, const ComparedValue& value);
void to_json(nlohmann::ordered_json& j, const ComparedFigure& figure);
void to_json(nlohmann::ordered_json& j, const SubsystemMean& mean);
void to_json(nlohmann::ordered_json& j, const SubsystemSummary& summary);
void to_json(nlohmann::ordered_json& j, const UnmeasuredSubsystem& unmeasured);
void to_json(nlohmann::ordered_json& j, const ComparedSet& set);
void to_json(nlohmann::ordered_json& j, const Comparison& comparison);

}  // namespace marnoscope::results
