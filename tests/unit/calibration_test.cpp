// Calibration of the comparison's verdicts on runs generated from a real
// speed run (docs/compare-runs/linux-1.txt) with multiplicative log-normal
// noise of 3% and a fixed seed: how often two sets of five runs from the
// same distribution show any difference, and how often a subsystem made 10%
// slower in the second set is found worse while the rest stays quiet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <random>
#include <sstream>

#include "results/compare.h"
#include "results/parser.h"
#include "support/noisy_runs.h"
#include "support/test_support.h"

using namespace marnoscope::results;

namespace {

constexpr int kComparisons = 1000;
constexpr int kRunsPerSet = 5;

RunSet NoisySet(const std::vector<std::string>& lines, Noise& noise, double memorySlowdown, const char* name) {
  RunSet set{name, {}};
  for (int r = 0; r < kRunsPerSet; ++r) {
    std::vector<Diagnostic> errors;
    set.runs.push_back(ParseText(NoisyRun(lines, noise, {1, 1, memorySlowdown, 1}), name, &errors));
    EXPECT_TRUE(errors.empty()) << FormatDiagnostic(errors.front());
  }
  return set;
}

std::vector<std::string> RealRun() {
  return SplitLines(ReadWholeFile(std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/compare-runs/linux-1.txt"));
}

bool Marked(const ComparedValue& v) { return v.verdict == Verdict::kBetter || v.verdict == Verdict::kWorse; }

}  // namespace

TEST(Calibration, SetsOfOneDistributionShowNoDifferenceInAtMostSevenPercent) {
  std::vector<std::string> lines = RealRun();
  ASSERT_GT(lines.size(), 60u);
  Noise noise(20261224);
  int anyMarked = 0, anyMarkedBare = 0, figures = 0;
  for (int c = 0; c < kComparisons; ++c) {
    std::vector<RunSet> sets = {NoisySet(lines, noise, 1, "a"), NoisySet(lines, noise, 1, "b")};
    Comparison comparison = Compare(sets);
    Comparison bare = Compare(sets, {kDefaultAlpha, 0});  // without the noise threshold
    figures = int(comparison.figures.size());
    bool marked = false, bareMarked = false;
    for (const ComparedFigure& f : comparison.figures) marked = marked || Marked(f.runs[1]);
    for (const ComparedFigure& f : bare.figures) bareMarked = bareMarked || Marked(f.runs[1]);
    anyMarked += marked;
    anyMarkedBare += bareMarked;
  }
  double rate = double(anyMarked) / kComparisons, bareRate = double(anyMarkedBare) / kComparisons;
  std::cout << "same distribution: " << anyMarked << " of " << kComparisons << " comparisons (" << rate * 100
            << "%) mark any of " << figures << " figures better or worse (" << bareRate * 100
            << "% without the noise threshold)\n";
  RecordProperty("any_marked_rate", std::to_string(rate));
  EXPECT_EQ(figures, 23);
  EXPECT_LE(rate, 0.07);
  EXPECT_LE(bareRate, 0.07);
}

TEST(Calibration, AMemoryTenPercentSlowerIsFoundWorseAndTheRestStaysQuiet) {
  std::vector<std::string> lines = RealRun();
  Noise noise(7);
  int memoryWorse = 0, memoryFigures = 0, everyFigureWorse = 0, otherMarked = 0, otherWithoutThreshold = 0;
  for (int c = 0; c < kComparisons; ++c) {
    std::vector<RunSet> sets = {NoisySet(lines, noise, 1, "a"), NoisySet(lines, noise, 1.1, "b")};
    Comparison comparison = Compare(sets);
    // For the record: Benjamini-Hochberg alone, without the noise threshold.
    Comparison bare = Compare(sets, {kDefaultAlpha, 0});
    bool bareMarked = false;
    for (const ComparedFigure& f : bare.figures)
      bareMarked = bareMarked || (f.subsystem != Subsystem::kMemory && Marked(f.runs[1]));
    otherWithoutThreshold += bareMarked;
    int worse = 0, memory = 0;
    bool other = false;
    for (const ComparedFigure& f : comparison.figures) {
      if (f.subsystem == Subsystem::kMemory) {
        ++memory;
        worse += f.runs[1].verdict == Verdict::kWorse;
      } else {
        other = other || Marked(f.runs[1]);
      }
    }
    memoryFigures = memory;
    // The subsystem is marked worse where most of its figures are, and
    // none better (the counts of its geometric mean row).
    const SubsystemSummary* summary = nullptr;
    for (const SubsystemSummary& s : comparison.summaries)
      if (s.subsystem == Subsystem::kMemory) summary = &s;
    ASSERT_NE(summary, nullptr);
    memoryWorse += summary->runs[1].worse * 2 > memory && summary->runs[1].better == 0;
    everyFigureWorse += worse == memory;
    otherMarked += other;
  }
  double found = double(memoryWorse) / kComparisons, every = double(everyFigureWorse) / kComparisons,
         others = double(otherMarked) / kComparisons;
  std::cout << "memory 10% slower: memory marked worse (most of its " << memoryFigures << " figures, none better) in "
            << found * 100 << "%, every memory figure worse in " << every * 100
            << "%; any other figure marked in " << others * 100 << "% (" << otherWithoutThreshold * 100.0 / kComparisons
            << "% without the noise threshold)\n";
  RecordProperty("memory_worse_rate", std::to_string(found));
  RecordProperty("other_marked_rate", std::to_string(others));
  EXPECT_GE(found, 0.90);
  EXPECT_LE(others, 0.07);
}
