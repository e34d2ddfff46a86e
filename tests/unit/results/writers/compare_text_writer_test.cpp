// The comparison as an aligned text table.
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

TEST(CompareText, AnAlignedTableWithRatiosMeansAndNumberedReasons) {
  Comparison c = Compare({Parse(SpeedRun(400, 1100, 200, 40, kFullVolume), "base.txt"),
                          Parse(SpeedRun(200, 550, 100, 20, kSmallVolume), "small.txt"),
                          Parse(SpeedRun(400, 1100, 200, 40, kNoVolume), "wine.txt")});
  std::ostringstream out;
  WriteCompareText(out, {c, {}, {}});
  std::string text = out.str();
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);

  auto line = [&](const std::string& start) {
    for (const std::string& l : lines)
      if (l.rfind(start, 0) == 0) return l;
    ADD_FAILURE() << "no line " << start << " in\n" << text;
    return std::string();
  };
  // Every value and ratio ends where its column's heading ends.
  std::string heads = line("        ");
  ASSERT_NE(heads.find("ratio"), std::string::npos) << text;
  size_t firstRatioEnd = heads.find("ratio") + 5;
  size_t lastRatioEnd = heads.rfind("ratio") + 5;
  for (const char* row : {"  CPU.t1 ", "  CPU.t2 blocks ", "  FILE.t1 ", "  MEM.General t1 ", "  IO.SeqBigWait ",
                          "  IO.SeqBigQueue ", "  geometric mean"}) {
    std::string l = line(row);
    ASSERT_GT(l.size(), lastRatioEnd) << l;  // the interval, p-values and verdict follow
    EXPECT_NE(l[firstRatioEnd - 1], ' ') << l;
    EXPECT_EQ(l[firstRatioEnd], ' ') << l;
    EXPECT_NE(l[lastRatioEnd - 1], ' ') << l;
    EXPECT_EQ(l[lastRatioEnd], ' ') << l;
  }
  // One run per set: too few samples to tell, and how many runs would do:
  // a run is one sample however many repetitions it has, unless they are
  // pooled (3 repetitions of CPU.t1 a run, 1 of FILE.t1).
  EXPECT_NE(line("  CPU.t1 ").find("too few: 4 runs"), std::string::npos) << text;
  EXPECT_NE(line("  FILE.t1 ").find("too few: 4 runs"), std::string::npos) << text;

  EXPECT_NE(line("  CPU.t1 ").find("2.000"), std::string::npos) << text;
  // A missing value points at its reason; the mean leaves it out.
  std::string queue = line("  IO.SeqBigQueue ");
  EXPECT_NE(queue.find("missing (1)"), std::string::npos) << queue;
  EXPECT_NE(queue.find("missing (2)"), std::string::npos) << queue;
  EXPECT_NE(text.find("(1) wine.txt: IO.t1 FAIL gle=5: access denied\n"), std::string::npos) << text;
  EXPECT_NE(text.find("(2) small.txt: the volume is smaller than 12 GiB\n"), std::string::npos) << text;
  EXPECT_NE(text.find("a time's BASE / OTHER"), std::string::npos) << text;
  size_t io = text.find("\nIO\n");
  ASSERT_NE(io, std::string::npos) << text;
  std::string ioMean = text.substr(text.find("  geometric mean", io));
  ioMean = ioMean.substr(0, ioMean.find('\n'));
  char expected[16];
  std::snprintf(expected, sizeof expected, "%.3f", std::cbrt(2.0 * 2.0 * 1.25));
  EXPECT_NE(ioMean.find(expected), std::string::npos) << ioMean;
  ASSERT_GT(ioMean.size(), lastRatioEnd) << ioMean;
  EXPECT_EQ(ioMean.substr(lastRatioEnd - 2, 3), " - ") << ioMean;  // wine.txt has no ratio in IO
}

TEST(CompareText, ASampleIsARunUnlessTheRepetitionsArePooled) {
  struct Case {
    Sample sample;
    const char* cpuNeeds;  // 3 repetitions of CPU.t1 a run
    const char* says;
  };
  for (const Case& k : {Case{Sample::kRun, "too few: 4 runs", "Each set's sample is one value per run: the run's median"},
                        Case{Sample::kRepetition, "too few: 2 runs", "Each set's samples are every repetition of every run"}}) {
    Comparison c = Compare({Parse(SpeedRun(400, 1100, 200, 40, kFullVolume), "base.txt"),
                            Parse(SpeedRun(200, 550, 100, 20, kSmallVolume), "small.txt")},
                           {kDefaultAlpha, kDefaultThreshold, k.sample});
    std::ostringstream out;
    WriteCompareText(out, {c, {}, {}});
    std::string text = out.str();
    std::string cpu = text.substr(text.find("  CPU.t1 "));
    cpu = cpu.substr(0, cpu.find('\n'));
    EXPECT_NE(cpu.find(k.cpuNeeds), std::string::npos) << text;
    std::string joined = text;
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    EXPECT_NE(joined.find(k.says), std::string::npos) << text;
    EXPECT_EQ(Find(c, "CPU.t1").values[1].estimate->n, k.sample == Sample::kRun ? 1u : 3u);
  }
}
