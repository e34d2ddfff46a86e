// The charts' gnuplot scripts: their data blocks.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "unit/results/compared_runs.h"
#include "results/model/label_text.h"
#include "results/writers/comparison_writers.h"

using namespace marnoscope::results;
using namespace compared_runs;

TEST(Charts, BarsCarryTheRatiosAndTheRepetitionsInDataBlocks) {
  Comparison c = Compare({Parse(SpeedRun(400, 1100, 200, 40, kFullVolume), "base.txt"),
                          Parse(SpeedRun(200, 550, 100, 20, kNoVolume), "it's.txt")});
  std::vector<ChartScript> charts = SubsystemCharts(c);
  // IO: no ratio of the second set, no chart.
  ASSERT_EQ(charts.size(), 3u);
  const std::string& cpu = charts[0].script;
  EXPECT_NE(cpu.find("set terminal svg dynamic"), std::string::npos);
  // Ratios 2 and 0.5 on a log axis with plain labels; one sample each: too
  // few to tell, so both bars are faded, drawn from 1 to the ratio.
  EXPECT_NE(cpu.find("set logscale y 2\n"), std::string::npos) << cpu;
  EXPECT_NE(cpu.find("set ytics ('0.5' 0.5, '0.67' 0.67, '0.8' 0.8, '0.9' 0.9, '1' 1, '1.1' 1.1, '1.25' 1.25, "
                     "'1.5' 1.5, '2' 2)\n"),
            std::string::npos)
      << cpu;
  EXPECT_NE(cpu.find("$faded0 << EOD\n1 2 0.64 1.36 1 2\n2 0.5 1.64 2.36 0.5 1\nEOD\n"), std::string::npos) << cpu;
  EXPECT_EQ(cpu.find("$solid0"), std::string::npos) << cpu;
  EXPECT_NE(cpu.find("keyentry with boxxyerror fillstyle solid 1.0 border -1 linecolor rgb '#ff7f0e' title 'it''s.txt'"),
            std::string::npos)
      << cpu;
  // Pale bars: the set's colour two thirds of the way to white, in its key too.
  EXPECT_NE(cpu.find("$faded0 using 1:2:3:4:5:6 with boxxyerror fillstyle solid 1.0 border linecolor rgb '#ff7f0e' "
                     "linecolor rgb '#ffd2aa' notitle"),
            std::string::npos)
      << cpu;
  EXPECT_NE(cpu.find("linecolor rgb '#cfcfcf' title 'pale: no clear difference (~) or too few runs'"), std::string::npos)
      << cpu;

  // Six runs a set, the second twice as fast in the CPU loop's time: solid
  // bars, and each with its interval as an error bar around the ratio.
  RunSet base{"base.txt", {}}, fast{"fast.txt", {}};
  for (int i = 0; i < 6; ++i) {
    base.runs.push_back(Parse(SpeedRun(400 + i, 1100, 200, 40, kNoVolume), "base.txt"));
    fast.runs.push_back(Parse(SpeedRun(200 + i, 1100 + i, 200, 40, kNoVolume), "fast.txt"));
  }
  Comparison sets = Compare({base, fast});
  const ComparedValue& t1 = Find(sets, "CPU.t1").values[1];
  ASSERT_EQ(t1.verdict, Verdict::kBetter);
  ASSERT_TRUE(t1.ratioInterval);
  std::string script = SubsystemCharts(sets)[0].script;
  EXPECT_NE(script.find("$solid0 << EOD\n1 " + std::string(FormatNumberForTest(*t1.ratio))), std::string::npos) << script;
  EXPECT_NE(script.find("$errors << EOD\n1 " + FormatNumberForTest(*t1.ratio) + " " +
                        FormatNumberForTest(t1.ratioInterval->low) + " " + FormatNumberForTest(t1.ratioInterval->high) + "\n"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find("$errors using 1:3:(0):($4 - $3) with vectors heads"), std::string::npos) << script;

  std::vector<marnoscope::results::Run> runs = {Parse(SpeedRun(400, 1100, 200, 40, kFullVolume), "base.txt"),
                           Parse(SpeedRun(200, 550, 100, 20, kNoVolume), "fast.txt")};
  std::vector<ChartScript> repetitions = RepetitionCharts(runs);
  ASSERT_EQ(repetitions.size(), 1u);  // only MEM.General repeats
  EXPECT_NE(repetitions[0].title.find("MEM.General"), std::string::npos);
  // 200 MiB in 40 ms, twice; in 20 ms, twice. One pass: a row per run.
  EXPECT_NE(repetitions[0].script.find("array L0[2] = ['base.txt', 'fast.txt']\n$g0 << EOD\n5000 5000\n10000 10000\nEOD"),
            std::string::npos)
      << repetitions[0].script;
  // The axis from 0 holds the tallest bar with room above it.
  EXPECT_NE(repetitions[0].script.find("set yrange [0:15000]\n"), std::string::npos) << repetitions[0].script;
}

// Every run a point: five runs a set give five points per figure and set,
// in the order made, each relative to the base's median (a time's turned
// over), with the set's median and interval; the axis holds them all.
TEST(Charts, RunChartsHaveAPointForEveryRun) {
  RunSet base{"base.txt", {}}, other{"other.txt", {}};
  const int cpu[] = {400, 410, 390, 405, 800};  // the last run twice as slow
  for (int i = 0; i < 5; ++i) {
    base.runs.push_back(Parse(SpeedRun(400, 1100, 200, 40, kNoVolume), "base.txt"));
    other.runs.push_back(Parse(SpeedRun(cpu[i], 1100, 200, 40, kNoVolume), "other.txt"));
  }
  Comparison c = Compare({base, other});
  std::vector<ChartScript> charts = RunCharts(c);
  ASSERT_FALSE(charts.empty());
  const std::string& script = charts[0].script;
  EXPECT_TRUE(charts[0].wide);
  EXPECT_NE(charts[0].title.find("CPU: every run"), std::string::npos) << charts[0].title;
  auto block = [&](const std::string& name) {
    size_t at = script.find(name + " << EOD\n");
    return at == std::string::npos ? std::string() : script.substr(at, script.find("EOD\n", at + name.size() + 8) - at);
  };
  // CPU.t1 (a time) at x 1, CPU.t2 blocks at x 2: five points each per set.
  std::istringstream points(block("$runs1"));
  std::string head;
  std::getline(points, head);
  std::vector<std::pair<double, double>> p;
  for (double x, y; points >> x >> y;) p.push_back({x, y});
  ASSERT_EQ(p.size(), 10u) << script;
  for (int i = 0; i < 5; ++i) {
    EXPECT_LT(p[i].first, 1.5);
    if (i) {
      EXPECT_GT(p[i].first, p[i - 1].first);  // left to right in the order made
    }
    EXPECT_NEAR(p[i].second, 400.0 / cpu[i], 1e-6);
  }
  const std::string baseRuns = block("$runs0");
  EXPECT_EQ(std::count(baseRuns.begin(), baseRuns.end(), '\n'), 11) << script;
  EXPECT_NE(block("$medians"), "") << script;
  // 0.5 is on the axis.
  EXPECT_NE(script.find("set ytics ('0.5' 0.5,"), std::string::npos) << script;
}
