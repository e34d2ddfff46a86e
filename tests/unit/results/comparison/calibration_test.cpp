// Calibration of the comparison's verdicts on runs generated from a real
// speed run (docs/compare-runs/linux-1.txt) with a fixed seed, with the two
// levels of real runs: each run a log-normal level of its own per figure
// (kRunSpread), its repetitions log-normal around it (kRepetitionSpread),
// both sized from the real sets of bench/real-sets. How often two sets of
// five runs from the same distribution show any difference, one sample per
// run and with the repetitions pooled; how often a subsystem made slower in
// the second set is found worse while the rest stays quiet; and sets made
// interleaved on a machine that drifts, compared unpaired and --paired.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <iostream>
#include <random>
#include <sstream>

#include "results/comparison/compare.h"
#include "results/reading/parser.h"
#include "support/noisy_runs.h"
#include "support/test_support.h"

using namespace marnoscope::results;

namespace {

constexpr int kComparisons = 1000;
constexpr int kRunsPerSet = 5;
// The spreads of the real quiet sets (bench/real-sets/measure.sh): the
// standard deviation of the logarithm of a figure's run medians within a
// set, and of its repetitions within a run.
constexpr double kRunSpread = 0.07;
constexpr double kRepetitionSpread = 0.03;

struct Generator {
  explicit Generator(uint64_t seed) : repetitions(seed, kRepetitionSpread), levels(seed + 1, kRunSpread) {}
  Noise repetitions, levels;
};

// A set of `runs` runs; run i also slowed by drift[i] (the machine's state
// when it was made), where given.
RunSet NoisySet(const std::vector<std::string>& lines, Generator& g, double memorySlowdown, const char* name,
                int runs = kRunsPerSet, const std::vector<double>& drift = {}) {
  RunSet set{name, {}};
  for (int r = 0; r < runs; ++r) {
    std::vector<Diagnostic> errors;
    double d = drift.empty() ? 1 : drift[size_t(r)];
    set.runs.push_back(
        ParseText(NoisyRun(lines, g.repetitions, {d, d, memorySlowdown * d, d}, &g.levels), name, &errors));
    EXPECT_TRUE(errors.empty()) << FormatDiagnostic(errors.front());
  }
  return set;
}

CompareOptions Pooled() { return {kDefaultAlpha, kDefaultThreshold, Sample::kRepetition}; }

std::vector<std::string> RealRun() {
  return SplitLines(ReadWholeFile(std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/compare-runs/linux-1.txt"));
}

bool Marked(const ComparedValue& v) { return v.verdict == Verdict::kBetter || v.verdict == Verdict::kWorse; }

}  // namespace

bool AnyMarked(const Comparison& comparison) {
  for (const ComparedFigure& f : comparison.figures)
    if (Marked(f.values[1])) return true;
  return false;
}

TEST(Calibration, SetsOfOneDistributionShowNoDifferenceInAtMostSevenPercentOneSampleARun) {
  std::vector<std::string> lines = RealRun();
  ASSERT_GT(lines.size(), 60u);
  Generator g(20261224);
  int anyMarked = 0, anyMarkedBare = 0, anyMarkedPooled = 0, anyDrift = 0, figures = 0;
  for (int c = 0; c < kComparisons; ++c) {
    std::vector<RunSet> sets = {NoisySet(lines, g, 1, "a"), NoisySet(lines, g, 1, "b")};
    Comparison comparison = Compare(sets);
    figures = int(comparison.figures.size());
    anyMarked += AnyMarked(comparison);
    anyMarkedBare += AnyMarked(Compare(sets, {kDefaultAlpha, 0}));  // without the noise threshold
    anyMarkedPooled += AnyMarked(Compare(sets, Pooled()));
    for (const auto& labels : DriftFigures(comparison)) anyDrift += !labels.empty();
  }
  double rate = double(anyMarked) / kComparisons, bareRate = double(anyMarkedBare) / kComparisons,
         pooledRate = double(anyMarkedPooled) / kComparisons;
  std::cout << "same distribution: " << anyMarked << " of " << kComparisons << " comparisons (" << rate * 100
            << "%) mark any of " << figures << " figures better or worse (" << bareRate * 100
            << "% without the noise threshold; " << pooledRate * 100 << "% with the repetitions pooled); "
            << anyDrift << " of " << 2 * kComparisons << " sets drift\n";
  RecordProperty("any_marked_rate", std::to_string(rate));
  RecordProperty("any_marked_rate_pooled", std::to_string(pooledRate));
  EXPECT_EQ(figures, 23);
  EXPECT_LE(rate, 0.07);
  EXPECT_LE(bareRate, 0.07);
  // The repetitions of a run are not independent samples: pooled, they call
  // the runs' own spread a difference.
  EXPECT_GT(pooledRate, 2 * rate);
  EXPECT_LE(anyDrift, 0.02 * 2 * kComparisons);
}

// Benjamini-Hochberg bounds the share of marked figures that are not
// different (the false discovery rate), not the chance that one of the
// others is marked: with most memory figures found, the bar for the rest
// is lower. Both are given; the share is what the adjustment promises.
TEST(Calibration, AMemoryAQuarterSlowerIsFoundWorseAndFewOfTheMarkedFiguresAreFalse) {
  // Over three times the spread of a run's level: what five runs a set can
  // tell.
  const double kSlower = 1.25;
  std::vector<std::string> lines = RealRun();
  Generator g(7);
  int memoryWorse = 0, memoryFigures = 0, everyFigureWorse = 0, otherMarked = 0, otherWithoutThreshold = 0;
  int markedFigures = 0, falseFigures = 0;
  for (int c = 0; c < kComparisons; ++c) {
    std::vector<RunSet> sets = {NoisySet(lines, g, 1, "a"), NoisySet(lines, g, kSlower, "b")};
    Comparison comparison = Compare(sets);
    // For the record: Benjamini-Hochberg alone, without the noise threshold.
    Comparison bare = Compare(sets, {kDefaultAlpha, 0});
    bool bareMarked = false;
    for (const ComparedFigure& f : bare.figures)
      bareMarked = bareMarked || (f.subsystem != Subsystem::kMemory && Marked(f.values[1]));
    otherWithoutThreshold += bareMarked;
    int worse = 0, memory = 0;
    bool other = false;
    for (const ComparedFigure& f : comparison.figures) {
      if (f.subsystem == Subsystem::kMemory) {
        ++memory;
        worse += f.values[1].verdict == Verdict::kWorse;
      } else {
        other = other || Marked(f.values[1]);
        falseFigures += Marked(f.values[1]);
      }
      markedFigures += Marked(f.values[1]);
    }
    memoryFigures = memory;
    // The subsystem is marked worse where most of its figures are, and
    // none better (the counts of its geometric mean row).
    const SubsystemSummary* summary = nullptr;
    for (const SubsystemSummary& s : comparison.summaries)
      if (s.subsystem == Subsystem::kMemory) summary = &s;
    ASSERT_NE(summary, nullptr);
    memoryWorse += summary->means[1].verdicts[Verdict::kWorse] * 2 > memory && summary->means[1].verdicts[Verdict::kBetter] == 0;
    everyFigureWorse += worse == memory;
    otherMarked += other;
  }
  double found = double(memoryWorse) / kComparisons, every = double(everyFigureWorse) / kComparisons,
         others = double(otherMarked) / kComparisons, falseShare = double(falseFigures) / std::max(1, markedFigures);
  std::cout << "memory " << (kSlower - 1) * 100 << "% slower: memory marked worse (most of its " << memoryFigures << " figures, none better) in "
            << found * 100 << "%, every memory figure worse in " << every * 100
            << "%; any other figure marked in " << others * 100 << "% (" << otherWithoutThreshold * 100.0 / kComparisons
            << "% without the noise threshold); " << falseFigures << " of " << markedFigures
            << " marked figures (" << falseShare * 100 << "%) are not different\n";
  RecordProperty("memory_worse_rate", std::to_string(found));
  RecordProperty("other_marked_rate", std::to_string(others));
  RecordProperty("false_discovery_share", std::to_string(falseShare));
  EXPECT_GE(found, 0.90);
  EXPECT_LE(falseShare, 0.05);
}

// Sets made interleaved, pair i at the machine's state of that moment (a
// level of its own, 15%, shared by both runs of the pair): unpaired, that
// drift swamps a memory a fifth slower; paired, it cancels within each pair.
// Neither marks a figure where nothing is different but the drift.
TEST(Calibration, PairsOfInterleavedRunsCancelTheMachinesDrift) {
  constexpr int kPairs = 8, kTries = 400;
  std::vector<std::string> lines = RealRun();
  Generator g(11);
  Noise machine(12, 0.15);
  CompareOptions paired{kDefaultAlpha, kDefaultThreshold, Sample::kRun, true};
  int foundPaired = 0, foundUnpaired = 0, alarmsPaired = 0, alarmsUnpaired = 0;
  auto memoryWorse = [](const Comparison& c) {
    for (const SubsystemSummary& s : c.summaries)
      if (s.subsystem == Subsystem::kMemory) return s.means[1].verdicts[Verdict::kWorse] > 0 && s.means[1].verdicts[Verdict::kBetter] == 0;
    return false;
  };
  for (int t = 0; t < kTries; ++t) {
    std::vector<double> drift;
    for (int i = 0; i < kPairs; ++i) drift.push_back(machine.Factor());
    std::vector<RunSet> slower = {NoisySet(lines, g, 1, "a", kPairs, drift), NoisySet(lines, g, 1.2, "b", kPairs, drift)};
    foundPaired += memoryWorse(Compare(slower, paired));
    foundUnpaired += memoryWorse(Compare(slower));
    std::vector<RunSet> same = {NoisySet(lines, g, 1, "a", kPairs, drift), NoisySet(lines, g, 1, "b", kPairs, drift)};
    alarmsPaired += AnyMarked(Compare(same, paired));
    alarmsUnpaired += AnyMarked(Compare(same));
  }
  std::cout << kPairs << " interleaved pairs on a machine drifting 15%: memory 20% slower found worse in "
            << foundPaired * 100.0 / kTries << "% paired, " << foundUnpaired * 100.0 / kTries
            << "% unpaired; sets of one state marked in " << alarmsPaired * 100.0 / kTries << "% paired, "
            << alarmsUnpaired * 100.0 / kTries << "% unpaired\n";
  EXPECT_GE(foundPaired, 0.7 * kTries);
  EXPECT_GT(foundPaired, 2 * foundUnpaired);
  EXPECT_LE(alarmsPaired, 0.07 * kTries);
  EXPECT_LE(alarmsUnpaired, 0.07 * kTries);
}

// A set whose second half ran on a machine a third slower in memory is
// marked as drifting in most tries; a set of one state almost never is.
TEST(Calibration, ASetWhoseLaterRunsAreSlowerIsMarkedAsDrifting) {
  constexpr int kTries = 400;
  std::vector<std::string> lines = RealRun();
  Generator g(13);
  int stepped = 0, steady = 0;
  for (int t = 0; t < kTries; ++t) {
    RunSet step = NoisySet(lines, g, 1, "step");
    RunSet later = NoisySet(lines, g, 1.3, "later");
    step.runs.insert(step.runs.end(), later.runs.begin(), later.runs.end());
    RunSet other = NoisySet(lines, g, 1, "other", 2 * kRunsPerSet);
    Comparison c = Compare({step, other});
    std::vector<std::vector<std::string>> drift = DriftFigures(c);
    stepped += !drift[0].empty();
    steady += !drift[1].empty();
  }
  std::cout << "5 runs then 5 a third slower in memory, in one set: marked as drifting in " << stepped * 100.0 / kTries
            << "%; 10 runs of one state in " << steady * 100.0 / kTries << "%\n";
  EXPECT_GE(stepped, 0.9 * kTries);
  EXPECT_LE(steady, 0.02 * kTries);
}
