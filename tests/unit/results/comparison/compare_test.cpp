// The comparison of runs: which figures, their ratios (higher is better),
// the geometric means, what is missing and why, drift within a set, and
// sets compared in pairs.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "unit/results/compared_runs.h"
#include "results/model/label_text.h"
#include "results/writers/comparison_text.h"
#include "results/writers/comparison_writers.h"

using namespace marnoscope::results;
using namespace compared_runs;

TEST(Compare, RowsAreTheHeadlineFiguresOfEachSubsystemInOrder) {
  Comparison c = Compare({Parse(SpeedRun(400, 1100, 200, 40, kFullVolume), "base.txt")});
  EXPECT_EQ(Labels(c), (std::vector<std::string>{
                           "CPU.t1", "CPU.t2 blocks", "FILE.t1", "FILE.t2", "FILE.t3", "MEM.AllocClear",
                           "MEM.General t1", "IO.RandomShortSmallWait", "IO.SeqBigWait", "IO.SeqBigWaitGap",
                           "IO.RandomLongSmallWait", "IO.SeqBigQueue"}));
  ASSERT_EQ(c.summaries.size(), 4u);
  // The values are the medians of the repetitions and the derived rates.
  EXPECT_EQ(Find(c, "CPU.t1").values[0].estimate->median, 400);
  EXPECT_EQ(Find(c, "CPU.t2 blocks").values[0].estimate->median, 1100);   // 1100 blocks in 1 s
  EXPECT_EQ(Find(c, "FILE.t1").values[0].estimate->median, 25000);        // 5000 files in 0.2 s
  EXPECT_EQ(Find(c, "MEM.General t1").values[0].estimate->median, 5000);  // 200 MiB in 40 ms
  EXPECT_EQ(Find(c, "IO.RandomShortSmallWait").unit, Unit::kKilobytesPerSecond);
  EXPECT_EQ(Find(c, "IO.SeqBigWait").values[0].estimate->median, 4000);
  EXPECT_FALSE(Find(c, "CPU.t1").higherIsBetter);
  EXPECT_TRUE(Find(c, "CPU.t2 blocks").higherIsBetter);
}

TEST(Compare, RatiosAreHigherIsBetterAndEachSubsystemHasTheirGeometricMean) {
  // Twice as fast everywhere but in the CPU loop's blocks (half as many).
  Comparison c = Compare({Parse(SpeedRun(400, 1100, 200, 40, kFullVolume), "base.txt"),
                          Parse(SpeedRun(200, 550, 100, 20, kSmallVolume), "fast.txt")});
  struct Case {
    const char* label;
    double ratio;
  } cases[] = {
      {"CPU.t1", 2.0},          // a time: 400 / 200
      {"CPU.t2 blocks", 0.5},   // a rate: 550 / 1100
      {"FILE.t1", 2.0},
      {"FILE.t3", 1.0},
      {"MEM.AllocClear", 1.0},
      {"MEM.General t1", 2.0},
      {"IO.RandomShortSmallWait", 2.0},
      {"IO.SeqBigWait", 2.0},
      {"IO.SeqBigWaitGap", 1.25},
  };
  for (const Case& k : cases) {
    const ComparedFigure& f = Find(c, k.label);
    ASSERT_EQ(f.values.size(), 2u);
    EXPECT_DOUBLE_EQ(*f.values[0].ratio, 1.0) << k.label;
    ASSERT_TRUE(f.values[1].ratio) << k.label;
    EXPECT_NEAR(*f.values[1].ratio, k.ratio, 1e-9) << k.label;
  }
  EXPECT_NEAR(*Summary(c, Subsystem::kCpu).means[1].mean, 1.0, 1e-9);  // sqrt(2 * 0.5)
  EXPECT_NEAR(*Summary(c, Subsystem::kFile).means[1].mean, std::cbrt(2.0 * 2.0 * 1.0), 1e-9);
  EXPECT_NEAR(*Summary(c, Subsystem::kMemory).means[1].mean, std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(*Summary(c, Subsystem::kCpu).means[0].mean, 1.0, 1e-12);
  EXPECT_EQ(Summary(c, Subsystem::kCpu).means[1].figures, 2);
}

TEST(Compare, AMissingFigureShowsItsReasonAndStaysOutOfTheMean) {
  Comparison c = Compare({Parse(SpeedRun(400, 1100, 200, 40, kFullVolume), "base.txt"),
                          Parse(SpeedRun(200, 550, 100, 20, kSmallVolume), "small.txt"),
                          Parse(SpeedRun(400, 1100, 200, 40, kNoVolume), "wine.txt")});
  for (const char* label : {"IO.RandomLongSmallWait", "IO.SeqBigQueue"}) {
    const ComparedFigure& f = Find(c, label);
    EXPECT_FALSE(f.values[1].estimate);
    EXPECT_FALSE(f.values[1].ratio);
    EXPECT_EQ(f.values[1].missing, "the volume is smaller than 12 GiB") << label;
  }
  for (const ComparedFigure& f : c.figures) {
    if (f.subsystem != Subsystem::kIo) continue;
    EXPECT_FALSE(f.values[2].estimate) << f.label;
    EXPECT_EQ(f.values[2].missing, "IO.t1 FAIL gle=5: access denied") << f.label;
  }
  const SubsystemSummary& io = Summary(c, Subsystem::kIo);
  // Only the three lines the small volume has: 2, 2 and 1.25.
  EXPECT_EQ(io.means[1].figures, 3);
  EXPECT_NEAR(*io.means[1].mean, std::cbrt(2.0 * 2.0 * 1.25), 1e-9);
  EXPECT_EQ(io.means[2].figures, 0);
  EXPECT_FALSE(io.means[2].mean);
  // The other subsystems of the run without a volume are whole.
  EXPECT_NEAR(*Summary(c, Subsystem::kCpu).means[2].mean, 1.0, 1e-9);
}

TEST(Compare, AFigureTheBaseLacksHasNoRatioAndNoValueOfZeroMakesOne) {
  std::string zeroFiles = SpeedRun(400, 1100, 200, 40, kFullVolume);
  zeroFiles.replace(zeroFiles.find("FILE.t3 400 2000"), 16, "FILE.t3 400 0");
  Comparison c = Compare({Parse(SpeedRun(400, 1100, 200, 40, kSmallVolume), "small.txt"),
                          Parse(zeroFiles, "full.txt")});
  const ComparedFigure& queue = Find(c, "IO.SeqBigQueue");
  EXPECT_FALSE(queue.values[0].estimate);
  EXPECT_EQ(queue.values[1].estimate->median, 3200);
  EXPECT_FALSE(queue.values[1].ratio);
  const ComparedFigure& files = Find(c, "FILE.t3");
  EXPECT_EQ(files.values[1].estimate->median, 0);
  EXPECT_FALSE(files.values[1].ratio);
  EXPECT_EQ(Summary(c, Subsystem::kFile).means[1].figures, 2);
  EXPECT_EQ(Summary(c, Subsystem::kIo).means[1].figures, 3);
}

TEST(Compare, AMemspeedRunBesideASpeedRunLacksWhatItDoesNotMeasure) {
  std::string memspeed = "MEM.AllocClear 250 (800 MB/sec)\nMEM.General t1=80\n2t1=20\n";
  Comparison c = Compare({Parse(SpeedRun(400, 1100, 200, 40, kNoVolume), "speed.txt"),
                          Parse(memspeed, "memspeed.txt")});
  EXPECT_EQ(Find(c, "CPU.t1").values[1].missing, "not measured by memspeed");
  EXPECT_EQ(Find(c, "2t1").values[0].missing, "not measured by speed");
  EXPECT_NEAR(*Find(c, "MEM.General t1").values[1].ratio, 0.5, 1e-12);
  // No run has a volume figure: the table says why instead of a row.
  ASSERT_EQ(c.unmeasured.size(), 1u);
  EXPECT_EQ(c.unmeasured[0].subsystem, Subsystem::kIo);
  EXPECT_EQ(c.unmeasured[0].reasons,
            (std::vector<std::string>{"IO.t1 FAIL gle=5: access denied", "not measured by memspeed"}));
}

TEST(Compare, PassesThatAllTookZeroTicksHaveNoRateAndSaySo) {
  // A 16 ms clock: a pass shorter than a tick reads 0 or 16.
  std::string base = "MEM.General t1=16\nMEM.General t2=16\nMEM.General t1=16\nMEM.General t2=16\n\n"
                     "MEM.ParaSep64.4A 16 16\nMEM.ParaSep64.4A 16 16\n\n";
  std::string coarse = "MEM.General t1=0\nMEM.General t2=0\nMEM.General t1=0\nMEM.General t2=16\n\n"
                       "MEM.ParaSep64.4A 16 0\nMEM.ParaSep64.4A 32 0\n\n";
  Comparison c = Compare({Parse(base, "base.txt"), Parse(coarse, "coarse.txt")});
  const std::string reason = "every time 0 ms, within one tick of the clock";
  struct Row {
    const char* label;
    bool hasRatio;
  };
  for (const Row& row : {Row{"MEM.General t1", false}, Row{"MEM.General t2", true}, Row{"MEM.ParaSep64.4A", true},
                         Row{"MEM.ParaSep64.4A worker", false}}) {
    const ComparedValue& v = Find(c, row.label).values[1];
    EXPECT_EQ(bool(v.ratio), row.hasRatio) << row.label;
    EXPECT_EQ(v.missing, row.hasRatio ? "" : reason) << row.label;
  }
  EXPECT_NEAR(*Find(c, "MEM.General t2").values[1].ratio, 1.0, 1e-12);
  // The median of the rates of 16 and 32 ms, over the rate of 16 ms.
  EXPECT_NEAR(*Find(c, "MEM.ParaSep64.4A").values[1].ratio, (1 / 16.0 + 1 / 32.0) / 2 / (1 / 16.0), 1e-12);
  EXPECT_EQ(Summary(c, Subsystem::kMemory).means[1].figures, 2);
  std::ostringstream out;
  WriteCompareText(out, {c, {}, {}});
  EXPECT_NE(out.str().find("coarse.txt: " + reason + "\n"), std::string::npos) << out.str();
}

TEST(CompareDrift, ASetWhoseLaterRunsAreSlowerDriftsAndASteadyOneDoesNot) {
  // Five runs, then five of a machine slower by half, in one file; beside
  // a steady set.
  RunSet stepped = CpuSet("stepped.txt", {400, 404, 398, 402, 399, 600, 606, 598, 603, 601}, true);
  RunSet steady = CpuSet("steady.txt", {400, 404, 398, 402, 399, 401, 403, 397, 400, 402}, true);
  Comparison c = Compare({steady, stepped});
  const ComparedValue& drifted = Find(c, "CPU.t1").values[1];
  EXPECT_TRUE(drifted.drift.drifted);
  ASSERT_TRUE(drifted.drift.p.has_value());
  EXPECT_NEAR(*drifted.drift.p, 2.0 / 252, 1e-12);  // halves of five that do not overlap
  EXPECT_FALSE(Find(c, "CPU.t1").values[0].drift.drifted);
  std::vector<std::vector<std::string>> drift = DriftFigures(c);
  EXPECT_TRUE(drift[0].empty());
  ASSERT_GE(drift[1].size(), 3u);
  EXPECT_EQ(drift[1].front(), "CPU.t1");
  std::ostringstream text;
  WriteCompareText(text, {c, {}, {}});
  std::string joined = text.str();
  std::replace(joined.begin(), joined.end(), '\n', ' ');
  EXPECT_NE(joined.find("Drift: stepped.txt: CPU.t1, "), std::string::npos) << text.str();
  EXPECT_NE(joined.find(" (its later runs differ from its earlier ones"), std::string::npos) << text.str();
  EXPECT_NE(joined.find("Interleave the runs of the things compared"), std::string::npos) << text.str();
  nlohmann::ordered_json j = c;
  ASSERT_EQ(j["drift"].size(), 1u);
  EXPECT_EQ(j["drift"][0]["source"], "stepped.txt");
  EXPECT_EQ(j["drift"][0]["figures"].size(), drift[1].size());
  EXPECT_EQ(j["figures"][0]["sets"][1]["drift"], true);
  // The page says the same.
  std::ostringstream page;
  WriteHtml(page, {c, {}, {}});
  EXPECT_NE(page.str().find("<p class=\"noise drift\">Drift: stepped.txt: CPU.t1, "), std::string::npos) << page.str();
  EXPECT_NE(page.str().find("(drift)</td>"), std::string::npos);
  // A consistent shift within the noise threshold is no drift.
  RunSet slight = CpuSet("slight.txt", {400, 401, 400, 401, 400, 410, 411, 410, 411, 410}, true);
  EXPECT_FALSE(Find(Compare({steady, slight}), "CPU.t1").values[1].drift.drifted);
}

TEST(ComparePaired, EachRunAgainstTheBasesRunMadeBesideIt) {
  // The machine drifts from run to run; the other set is 10% slower than
  // the base in every pair, which the drift hides from the unpaired test.
  std::vector<int> base = {400, 520, 450, 610, 480, 560, 430, 590};
  std::vector<int> slower;
  for (size_t i = 0; i < base.size(); ++i) slower.push_back(int(base[i] * (1.10 + 0.01 * double(i))));
  CompareOptions paired{kDefaultAlpha, kDefaultThreshold, Sample::kRun, true};
  Comparison c = Compare({CpuSet("a.txt", base, true), CpuSet("b.txt", slower, true)}, paired);
  const ComparedValue& v = Find(c, "CPU.t1").values[1];
  EXPECT_EQ(v.verdict, Verdict::kWorse);
  EXPECT_NEAR(*v.pValue, 2.0 / 256, 1e-12);  // every pair one way
  ASSERT_TRUE(v.ratioInterval.has_value());
  EXPECT_LT(v.ratioInterval->high, 0.95);
  EXPECT_EQ(Find(Compare({CpuSet("a.txt", base, true), CpuSet("b.txt", slower, true)}), "CPU.t1").values[1].verdict,
            Verdict::kSame);
  nlohmann::ordered_json j = c;
  EXPECT_EQ(j["paired"], true);
  EXPECT_NE(j["test"].get<std::string>().find("Wilcoxon signed-rank"), std::string::npos);

  // Five pairs cannot reach 5%: too few, six at the least and eight for room.
  std::vector<int> five(base.begin(), base.begin() + 5), fiveSlower(slower.begin(), slower.begin() + 5);
  Comparison few = Compare({CpuSet("a.txt", five), CpuSet("b.txt", fiveSlower)}, paired);
  const ComparedValue& f = Find(few, "CPU.t1").values[1];
  EXPECT_EQ(f.verdict, Verdict::kTooFew);
  EXPECT_EQ(f.runsNeeded, 6);
  EXPECT_EQ(f.runsAdvised, 8);
  EXPECT_EQ(VerdictText(f, true), "too few: 6 pairs, 8 for room");

  // Sets of unequal run counts have no pairs.
  std::vector<RunSet> unequal = {CpuSet("a.txt", five), CpuSet("b.txt", base)};
  EXPECT_EQ(PairingProblem(unequal), "paired sets need as many runs each: a.txt has 5, b.txt 8");
  EXPECT_THROW(Compare(unequal, paired), std::invalid_argument);
  EXPECT_EQ(PairingProblem({CpuSet("a.txt", five), CpuSet("b.txt", fiveSlower)}), "");
}
