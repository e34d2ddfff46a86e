// The comparison of runs: which figures, their ratios (higher is better),
// the geometric means, what is missing and why; its text table and JSON;
// the escaping of labels for gnuplot and HTML.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "results/comparison/compare.h"
#include "results/writers/writers.h"
#include "results/model/label_text.h"
#include "results/reading/parser.h"

using namespace marnoscope::results;

namespace {

// A speed run with three repetitions of the CPU loop, one of each file
// test, two of the first memory pass and the volume lines given.
std::string SpeedRun(int cpuTime, int blocks, int fileTime, int memTime, const std::string& io) {
  std::ostringstream s;
  // The CPU medians: cpuTime and blocks (the middle of three values).
  s << "CPU.t1 " << cpuTime + 20 << "\nCPU.t2 1000 " << blocks - 100 << "\n";
  s << "CPU.t1 " << cpuTime << "\nCPU.t2 1000 " << blocks << "\n";
  s << "CPU.t1 " << cpuTime - 20 << "\nCPU.t2 1000 " << blocks + 100 << "\n";
  s << "FILE.t1 " << fileTime << " 5000\nFILE.t2 " << fileTime << " 5000\nFILE.t3 400 2000\n";
  s << "MEM.AllocClear 250 (800 MB/sec)\n";
  s << "MEM.General t1=" << memTime << "\nMEM.General t1=" << memTime << "\n\n";
  s << io;
  return s.str();
}

const std::string kFullVolume =
    "IO.RandomShortSmallWait 16 (0.03mS) (125000 kB/sec) (Error 0)\n"
    "IO.SeqBigWait 100 (1.00mS) (4000 MB/sec)\n"
    "IO.SeqBigWaitGap 125 (1.25mS) (3200 MB/sec)\n"
    "IO.RandomLongSmallWait 20 (0.04mS) (100000 kB/sec) (Error 0)\n"
    "IO.SeqBigQueue 100 (2.50mS) (3200 MB/sec) [0]\n";
const std::string kSmallVolume =
    "IO.RandomShortSmallWait 8 (0.02mS) (250000 kB/sec) (Error 0)\n"
    "IO.SeqBigWait 50 (0.50mS) (8000 MB/sec)\n"
    "IO.SeqBigWaitGap 100 (1.00mS) (4000 MB/sec)\n";
const std::string kNoVolume = "IO.t1 FAIL gle=5\n";

Run Parse(const std::string& text, const std::string& source) {
  std::vector<Diagnostic> errors;
  Run run = ParseText(text, source, &errors);
  EXPECT_TRUE(errors.empty()) << source << ": " << (errors.empty() ? "" : FormatDiagnostic(errors.front()));
  return run;
}

const ComparedFigure& Find(const Comparison& c, const std::string& label) {
  for (const ComparedFigure& f : c.figures)
    if (f.label == label) return f;
  static ComparedFigure none;
  ADD_FAILURE() << "no row " << label;
  return none;
}

const SubsystemSummary& Summary(const Comparison& c, Subsystem subsystem) {
  for (const SubsystemSummary& s : c.summaries)
    if (s.subsystem == subsystem) return s;
  static SubsystemSummary none;
  ADD_FAILURE() << "no summary of " << SubsystemName(subsystem);
  return none;
}

// A number as the chart scripts write them.
std::string FormatNumberForTest(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.9g", value);
  return buffer;
}

std::vector<std::string> Labels(const Comparison& c) {
  std::vector<std::string> labels;
  for (const ComparedFigure& f : c.figures) labels.push_back(f.label);
  return labels;
}

}  // namespace

TEST(Compare, RowsAreTheHeadlineFiguresOfEachSubsystemInOrder) {
  Comparison c = Compare({Parse(SpeedRun(400, 1100, 200, 40, kFullVolume), "base.txt")});
  EXPECT_EQ(Labels(c), (std::vector<std::string>{
                           "CPU.t1", "CPU.t2 blocks", "FILE.t1", "FILE.t2", "FILE.t3", "MEM.AllocClear",
                           "MEM.General t1", "IO.RandomShortSmallWait", "IO.SeqBigWait", "IO.SeqBigWaitGap",
                           "IO.RandomLongSmallWait", "IO.SeqBigQueue"}));
  ASSERT_EQ(c.summaries.size(), 4u);
  // The values are the medians of the repetitions and the derived rates.
  EXPECT_EQ(*Find(c, "CPU.t1").runs[0].value, 400);
  EXPECT_EQ(*Find(c, "CPU.t2 blocks").runs[0].value, 1100);   // 1100 blocks in 1 s
  EXPECT_EQ(*Find(c, "FILE.t1").runs[0].value, 25000);        // 5000 files in 0.2 s
  EXPECT_EQ(*Find(c, "MEM.General t1").runs[0].value, 5000);  // 200 MiB in 40 ms
  EXPECT_EQ(Find(c, "IO.RandomShortSmallWait").unit, Unit::kKilobytesPerSecond);
  EXPECT_EQ(*Find(c, "IO.SeqBigWait").runs[0].value, 4000);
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
    ASSERT_EQ(f.runs.size(), 2u);
    EXPECT_DOUBLE_EQ(*f.runs[0].ratio, 1.0) << k.label;
    ASSERT_TRUE(f.runs[1].ratio) << k.label;
    EXPECT_NEAR(*f.runs[1].ratio, k.ratio, 1e-9) << k.label;
  }
  EXPECT_NEAR(*Summary(c, Subsystem::kCpu).runs[1].mean, 1.0, 1e-9);  // sqrt(2 * 0.5)
  EXPECT_NEAR(*Summary(c, Subsystem::kFile).runs[1].mean, std::cbrt(2.0 * 2.0 * 1.0), 1e-9);
  EXPECT_NEAR(*Summary(c, Subsystem::kMemory).runs[1].mean, std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(*Summary(c, Subsystem::kCpu).runs[0].mean, 1.0, 1e-12);
  EXPECT_EQ(Summary(c, Subsystem::kCpu).runs[1].figures, 2);
}

TEST(Compare, AMissingFigureShowsItsReasonAndStaysOutOfTheMean) {
  Comparison c = Compare({Parse(SpeedRun(400, 1100, 200, 40, kFullVolume), "base.txt"),
                          Parse(SpeedRun(200, 550, 100, 20, kSmallVolume), "small.txt"),
                          Parse(SpeedRun(400, 1100, 200, 40, kNoVolume), "wine.txt")});
  for (const char* label : {"IO.RandomLongSmallWait", "IO.SeqBigQueue"}) {
    const ComparedFigure& f = Find(c, label);
    EXPECT_FALSE(f.runs[1].value);
    EXPECT_FALSE(f.runs[1].ratio);
    EXPECT_EQ(f.runs[1].missing, "the volume is smaller than 12 GiB") << label;
  }
  for (const ComparedFigure& f : c.figures) {
    if (f.subsystem != Subsystem::kIo) continue;
    EXPECT_FALSE(f.runs[2].value) << f.label;
    EXPECT_EQ(f.runs[2].missing, "IO.t1 FAIL gle=5: access denied") << f.label;
  }
  const SubsystemSummary& io = Summary(c, Subsystem::kIo);
  // Only the three lines the small volume has: 2, 2 and 1.25.
  EXPECT_EQ(io.runs[1].figures, 3);
  EXPECT_NEAR(*io.runs[1].mean, std::cbrt(2.0 * 2.0 * 1.25), 1e-9);
  EXPECT_EQ(io.runs[2].figures, 0);
  EXPECT_FALSE(io.runs[2].mean);
  // The other subsystems of the run without a volume are whole.
  EXPECT_NEAR(*Summary(c, Subsystem::kCpu).runs[2].mean, 1.0, 1e-9);
}

TEST(Compare, AFigureTheBaseLacksHasNoRatioAndNoValueOfZeroMakesOne) {
  std::string zeroFiles = SpeedRun(400, 1100, 200, 40, kFullVolume);
  zeroFiles.replace(zeroFiles.find("FILE.t3 400 2000"), 16, "FILE.t3 400 0");
  Comparison c = Compare({Parse(SpeedRun(400, 1100, 200, 40, kSmallVolume), "small.txt"),
                          Parse(zeroFiles, "full.txt")});
  const ComparedFigure& queue = Find(c, "IO.SeqBigQueue");
  EXPECT_FALSE(queue.runs[0].value);
  EXPECT_EQ(*queue.runs[1].value, 3200);
  EXPECT_FALSE(queue.runs[1].ratio);
  const ComparedFigure& files = Find(c, "FILE.t3");
  EXPECT_EQ(*files.runs[1].value, 0);
  EXPECT_FALSE(files.runs[1].ratio);
  EXPECT_EQ(Summary(c, Subsystem::kFile).runs[1].figures, 2);
  EXPECT_EQ(Summary(c, Subsystem::kIo).runs[1].figures, 3);
}

TEST(Compare, AMemspeedRunBesideASpeedRunLacksWhatItDoesNotMeasure) {
  std::string memspeed = "MEM.AllocClear 250 (800 MB/sec)\nMEM.General t1=80\n2t1=20\n";
  Comparison c = Compare({Parse(SpeedRun(400, 1100, 200, 40, kNoVolume), "speed.txt"),
                          Parse(memspeed, "memspeed.txt")});
  EXPECT_EQ(Find(c, "CPU.t1").runs[1].missing, "not measured by memspeed");
  EXPECT_EQ(Find(c, "2t1").runs[0].missing, "not measured by speed");
  EXPECT_NEAR(*Find(c, "MEM.General t1").runs[1].ratio, 0.5, 1e-12);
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
    const ComparedValue& v = Find(c, row.label).runs[1];
    EXPECT_EQ(bool(v.ratio), row.hasRatio) << row.label;
    EXPECT_EQ(v.missing, row.hasRatio ? "" : reason) << row.label;
  }
  EXPECT_NEAR(*Find(c, "MEM.General t2").runs[1].ratio, 1.0, 1e-12);
  // The median of the rates of 16 and 32 ms, over the rate of 16 ms.
  EXPECT_NEAR(*Find(c, "MEM.ParaSep64.4A").runs[1].ratio, (1 / 16.0 + 1 / 32.0) / 2 / (1 / 16.0), 1e-12);
  EXPECT_EQ(Summary(c, Subsystem::kMemory).runs[1].figures, 2);
  std::ostringstream out;
  WriteCompareText(out, {c, {}, {}});
  EXPECT_NE(out.str().find("coarse.txt: " + reason + "\n"), std::string::npos) << out.str();
}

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
    EXPECT_EQ(Find(c, "CPU.t1").runs[1].n, k.sample == Sample::kRun ? 1u : 3u);
  }
}

TEST(CompareJson, TheSameComparisonAsData) {
  Comparison c = Compare({Parse(SpeedRun(400, 1100, 200, 40, kFullVolume), "base.txt"),
                          Parse(SpeedRun(200, 550, 100, 20, kNoVolume), "wine.txt")});
  nlohmann::ordered_json j = c;
  EXPECT_EQ(j["schema"], "marnoscope-comparison/3");
  EXPECT_EQ(j["base"], "base.txt");
  ASSERT_EQ(j["figures"].size(), c.figures.size());
  for (size_t i = 0; i < c.figures.size(); ++i) {
    const nlohmann::ordered_json& f = j["figures"][i];
    EXPECT_EQ(f["label"], c.figures[i].label);
    EXPECT_EQ(f["better"], c.figures[i].higherIsBetter ? "higher" : "lower");
    for (size_t r = 0; r < 2; ++r) {
      const ComparedValue& v = c.figures[i].runs[r];
      const nlohmann::ordered_json& jr = f["sets"][r];
      EXPECT_EQ(jr.contains("median"), v.value.has_value());
      if (v.value) {
        EXPECT_EQ(jr["median"].get<double>(), *v.value);
      } else {
        EXPECT_EQ(jr["missing"], v.missing);
      }
      if (r == 0) {
        EXPECT_FALSE(jr.contains("ratio")) << f;  // the base's own ratio is 1
      } else if (v.ratio) {
        EXPECT_EQ(jr["ratio"].get<double>(), *v.ratio);
        EXPECT_EQ(jr["p_value"].get<double>(), *v.pValue);
        EXPECT_EQ(jr["p_adjusted"].get<double>(), *v.pAdjusted);
        EXPECT_EQ(jr["verdict"], VerdictName(v.verdict));
        // The members in their fixed order.
        std::vector<std::string> keys;
        for (const auto& item : jr.items()) keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"n", "median", "interval", "interval_is_range", "noisy", "coarse",
                                                  "drift", "drift_p", "drift_p_adjusted", "ratio", "ratio_interval",
                                                  "ratio_interval_is_range", "p_value", "p_adjusted", "verdict",
                                                  "runs_needed", "runs_advised"}))
            << jr;
      }
    }
  }
  std::vector<std::string> top;
  for (const auto& item : j.items()) top.push_back(item.key());
  EXPECT_EQ(top.front(), "schema");
  const nlohmann::ordered_json& io = j["summaries"][3];
  EXPECT_EQ(io["subsystem"], "io");
  EXPECT_TRUE(io["sets"][1]["geometric_mean"].is_null());
  EXPECT_EQ(io["sets"][1]["figures"], 0);
  EXPECT_NEAR(j["summaries"][0]["sets"][1]["geometric_mean"].get<double>(), 1.0, 1e-9);
}

TEST(Labels, OutsideTextStaysTextInGnuplotAndHtml) {
  struct Case {
    std::string text;
    std::string shown;
    std::string gnuplot;
    std::string html;
  } cases[] = {
      {"r.txt", "r.txt", "'r.txt'", "r.txt"},
      {"\"; system(\"touch x\"); \"", "\"; system(\"touch x\"); \"", "'\"; system(\"touch x\"); \"'",
       "&quot;; system(&quot;touch x&quot;); &quot;"},
      {"<script>x</script>.txt", "<script>x</script>.txt", "'<script>x</script>.txt'",
       "&lt;script&gt;x&lt;/script&gt;.txt"},
      {"it's `id` @x & y", "it's `id` @x & y", "'it''s `id` @x & y'", "it&#39;s `id` @x &amp; y"},
      {"two\nlines\r\x1b[31m", "two?lines??[31m", "'two?lines??[31m'", "two?lines??[31m"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac", "'caf\xc3\xa9 \xe2\x82\xac'", "caf\xc3\xa9 \xe2\x82\xac"},
      {"bad\xff\xc3(\xe2\x82 \xc0\xaf", "bad?" "?(?? ??", "'bad?" "?(?? ?" "?'", "bad?" "?(?? ??"},
      {"nul\x00" "end", "nul?end", "'nul?end'", "nul?end"},
  };
  for (const Case& k : cases) {
    std::string text = k.text;
    if (k.shown == "nul?end") text = std::string("nul\0end", 7);
    EXPECT_EQ(LabelText(text), k.shown) << k.text;
    EXPECT_EQ(GnuplotString(text), k.gnuplot) << k.text;
    EXPECT_EQ(HtmlEscape(text), k.html) << k.text;
  }
}

TEST(InlineSvg, KeepsTheSvgElementAndRefusesWhatCouldRunOrLoad) {
  const std::string prolog = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n";
  std::string plain = "<svg viewBox=\"0 0 10 10\"><use xlink:href='#gpPt0'/><rect/></svg>";
  EXPECT_EQ(InlineSvg(prolog + plain + "\n"), plain);
  for (const std::string& bad :
       {std::string("<svg><script>alert(1)</script></svg>"), std::string("<svg><image href='http://x/y.png'/></svg>"),
        std::string("<svg><a xlink:href=\"https://example.org\">x</a></svg>"),
        std::string("<svg><foreignObject><p>x</p></foreignObject></svg>"), std::string("no chart"),
        std::string("</svg><svg>")})
    EXPECT_EQ(InlineSvg(bad), "") << bad;
}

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
  EXPECT_NE(cpu.find("set ytics ('0.25' 0.25, '0.5' 0.5, '1' 1, '2' 2, '4' 4)\n"), std::string::npos) << cpu;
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
  const ComparedValue& t1 = Find(sets, "CPU.t1").runs[1];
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
}

namespace {

// A set of runs whose CPU loop takes the times given, one run each; with
// `all`, the file churn and the memory pass take as much longer.
RunSet CpuSet(const std::string& source, const std::vector<int>& cpuTimes, bool all = false) {
  RunSet set{source, {}};
  for (int t : cpuTimes)
    set.runs.push_back(Parse(all ? SpeedRun(t, 1100 * 400 / t, 200 * t / 400, 40 * t / 400, kFullVolume)
                                 : SpeedRun(t, 1100, 200, 40, kFullVolume),
                             source));
  return set;
}

}  // namespace

TEST(CompareDrift, ASetWhoseLaterRunsAreSlowerDriftsAndASteadyOneDoesNot) {
  // Five runs, then five of a machine slower by half, in one file; beside
  // a steady set.
  RunSet stepped = CpuSet("stepped.txt", {400, 404, 398, 402, 399, 600, 606, 598, 603, 601}, true);
  RunSet steady = CpuSet("steady.txt", {400, 404, 398, 402, 399, 401, 403, 397, 400, 402}, true);
  Comparison c = Compare({steady, stepped});
  const ComparedValue& drifted = Find(c, "CPU.t1").runs[1];
  EXPECT_TRUE(drifted.drift);
  ASSERT_TRUE(drifted.driftP.has_value());
  EXPECT_NEAR(*drifted.driftP, 2.0 / 252, 1e-12);  // halves of five that do not overlap
  EXPECT_FALSE(Find(c, "CPU.t1").runs[0].drift);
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
  EXPECT_FALSE(Find(Compare({steady, slight}), "CPU.t1").runs[1].drift);
}

TEST(ComparePaired, EachRunAgainstTheBasesRunMadeBesideIt) {
  // The machine drifts from run to run; the other set is 10% slower than
  // the base in every pair, which the drift hides from the unpaired test.
  std::vector<int> base = {400, 520, 450, 610, 480, 560, 430, 590};
  std::vector<int> slower;
  for (size_t i = 0; i < base.size(); ++i) slower.push_back(int(base[i] * (1.10 + 0.01 * double(i))));
  CompareOptions paired{kDefaultAlpha, kDefaultThreshold, Sample::kRun, true};
  Comparison c = Compare({CpuSet("a.txt", base, true), CpuSet("b.txt", slower, true)}, paired);
  const ComparedValue& v = Find(c, "CPU.t1").runs[1];
  EXPECT_EQ(v.verdict, Verdict::kWorse);
  EXPECT_NEAR(*v.pValue, 2.0 / 256, 1e-12);  // every pair one way
  ASSERT_TRUE(v.ratioInterval.has_value());
  EXPECT_LT(v.ratioInterval->high, 0.95);
  EXPECT_EQ(Find(Compare({CpuSet("a.txt", base, true), CpuSet("b.txt", slower, true)}), "CPU.t1").runs[1].verdict,
            Verdict::kSame);
  nlohmann::ordered_json j = c;
  EXPECT_EQ(j["paired"], true);
  EXPECT_NE(j["test"].get<std::string>().find("Wilcoxon signed-rank"), std::string::npos);

  // Five pairs cannot reach 5%: too few, six at the least and eight for room.
  std::vector<int> five(base.begin(), base.begin() + 5), fiveSlower(slower.begin(), slower.begin() + 5);
  Comparison few = Compare({CpuSet("a.txt", five), CpuSet("b.txt", fiveSlower)}, paired);
  const ComparedValue& f = Find(few, "CPU.t1").runs[1];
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
