// marnoscope-report compare and html over three real speed runs on a 13 GiB
// loop volume (every volume line present) and one run of the DLL under
// Wine (whose volume benchmark is refused): the ratios against the runs'
// own lines, the missing rows and their reason, and the page's bars against
// the ratios.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/loop_volume.h"
#include "support/prerequisite.h"
#include "support/test_support.h"
#include "volume/storage_runner.h"

// Three suite runs are for the default build: the sanitizer builds leave
// these tests out and run the parts.
#if !MARNOSCOPE_SANITIZED
namespace {

const std::string kReport = ShellQuote(MARNOSCOPE_REPORT);
const char* const kRuns[] = {"linux-1.txt", "linux-2.txt", "linux-3.txt"};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The headline figures of a run, worked out here from its lines: label ->
// median of the repetitions (rates derived from each line first).
std::map<std::string, double> Headlines(const std::string& text) {
  std::map<std::string, std::vector<double>> samples;
  for (const std::string& line : SplitLines(WithoutCarriageReturns(text))) {
    char name[64];
    double a, b, c;
    if (sscanf(line.c_str(), "CPU.t1 %lf", &a) == 1) samples["CPU.t1"].push_back(a);
    if (sscanf(line.c_str(), "CPU.t2 %lf %lf", &a, &b) == 2) samples["CPU.t2 blocks"].push_back(b / (a / 1000));
    if (sscanf(line.c_str(), "FILE.%2s %lf %lf", name, &a, &b) == 3)
      samples[std::string("FILE.") + name].push_back(b / (a / 1000));
    if (sscanf(line.c_str(), "MEM.AllocClear %lf", &a) == 1) samples["MEM.AllocClear"].push_back(200 / (a / 1000));
    if (sscanf(line.c_str(), "MEM.%63[^=]=%lf", name, &a) == 2)
      samples[std::string("MEM.") + name].push_back(200 / (a / 1000));
    if (sscanf(line.c_str(), "MEM.Seq16 %lf", &a) == 1) samples["MEM.Seq16"].push_back(200 / (a / 1000));
    for (const char* para : {"MEM.ParaSep64.4A", "MEM.Para64.4B"}) {
      double mib = std::string(para) == "MEM.Para64.4B" ? 100 : 200;
      if (sscanf(line.c_str(), (std::string(para) + " %lf %lf").c_str(), &a, &b) == 2) {
        samples[para].push_back(mib / (a / 1000));
        samples[std::string(para) + " worker"].push_back(mib / (b / 1000));
      }
    }
    if (sscanf(line.c_str(), "IO.%63s %lf (%lfmS) (%lf", name, &a, &b, &c) == 4)
      samples[std::string("IO.") + name].push_back(c);
  }
  std::map<std::string, double> medians;
  for (const auto& [label, values] : samples) medians[label] = Median(values);
  return medians;
}

// Whether a run's lines time the figure `label` and every time is 0 ms: on
// a clock of 16 ms ticks, a memory pass shorter than a tick can read 0 in
// every repetition, and a time of 0 gives no rate.
bool EveryTimeZero(const std::string& text, std::string label) {
  bool worker = false;
  for (const char* suffix : {" worker", " blocks"}) {
    size_t at = label.find(suffix);
    if (at != std::string::npos && at + strlen(suffix) == label.size()) {
      worker = std::string(suffix) == " worker";
      label.erase(at);
    }
  }
  bool timed = false;
  for (const std::string& line : SplitLines(WithoutCarriageReturns(text))) {
    int first = 0, second = 0, n = 0;
    if (line.rfind(label + "=", 0) == 0)
      n = sscanf(line.c_str() + label.size() + 1, "%d", &first);
    else if (line.rfind(label + " ", 0) == 0)
      n = sscanf(line.c_str() + label.size() + 1, "%d %d", &first, &second);
    if (n < (worker ? 2 : 1)) continue;
    timed = true;
    if ((worker ? second : first) != 0) return false;
  }
  return timed;
}

// Three speed runs on one volume, made once for the tests here. A failure
// to make them is marked "FAILED: "; anything else is a missing
// prerequisite.
bool MakeRuns(const std::string& dir, std::string* why) {
  LoopVolume volume;
  VolumeOutcome outcome = MakeLoopVolume(&volume, LoopVolumeOptions{13 * kGiB, {}}, why);
  if (outcome != VolumeOutcome::kMade) {
    if (outcome == VolumeOutcome::kFailed) *why = "FAILED: " + *why;
    return false;
  }
  for (const char* name : kRuns) {
    CommandResult run = RunShell("cd " + ShellQuote(volume.mountPoint) + " && " + ShellQuote(MARNOSCOPE_HOST) +
                                 " speed -o " + name);
    if (run.exitCode != 0) return *why = "FAILED: speed run: " + run.err, false;
    CommandResult copy = RunShell("cp " + ShellQuote(volume.mountPoint + "/" + name) + " " + ShellQuote(dir));
    if (copy.exitCode != 0) return *why = "FAILED: cp: " + copy.err, false;
  }
  return true;
}

class CompareRunsTest : public TempDirTest {
 protected:
  static void SetUpTestSuite() {
    runs_ = SharedRuns("compare-runs", MakeRuns, &skip_);
  }
  static void TearDownTestSuite() {
    ReleaseSharedRuns(runs_);
    runs_.clear();
  }
  void SetUp() override {
    if (skip_.rfind("FAILED: ", 0) == 0) FAIL() << skip_;
    MARNOSCOPE_SKIP_WITHOUT(skip_.empty(), skip_);
    TempDirTest::SetUp();
    for (const char* name : kRuns)
      ASSERT_EQ(RunShell("cp " + ShellQuote(runs_ + "/" + name) + " .").exitCode, 0);
  }
  static std::string runs_;
  static std::string skip_;
};
std::string CompareRunsTest::runs_;
std::string CompareRunsTest::skip_;

nlohmann::json CompareJson(const std::string& files) {
  CommandResult r = RunShell(kReport + " compare --json " + files);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return nlohmann::json::parse(r.out);
}

}  // namespace

// Under ctest, a fixture of the tests above (tests/schedule.cmake): it
// makes their runs before they start, so that none of them waits for the
// runs on a core of its own.
TEST(CompareRunsRuns, ThreeSpeedRunsOnOneVolumeAreMade) {
  std::string why;
  std::string runs = SharedRuns("compare-runs", MakeRuns, &why);
  if (why.rfind("FAILED: ", 0) == 0) FAIL() << why;
  MARNOSCOPE_SKIP_WITHOUT(!runs.empty(), why);
  for (const char* name : kRuns) EXPECT_TRUE(FileExists(runs + "/" + name)) << name;
  ReleaseSharedRuns(runs);
}

TEST_F(CompareRunsTest, ThreeRunsSideBySideWithTheirRatiosToTheFirst) {
  std::vector<std::map<std::string, double>> lines;
  for (const char* name : kRuns) lines.push_back(Headlines(ReadWholeFile(name)));
  nlohmann::json comparison = CompareJson("linux-1.txt linux-2.txt linux-3.txt");

  std::vector<std::string> labels;
  for (const auto& figure : comparison["figures"]) labels.push_back(figure["label"]);
  // The headline figures of a speed run on a large volume, all of them.
  std::vector<std::string> expected = {"CPU.t1", "CPU.t2 blocks", "FILE.t1", "FILE.t2", "FILE.t3"};
  for (const char* memory : {"MEM.AllocClear", "MEM.General t1", "MEM.General t2", "MEM.General t3",
                             "MEM.General t4", "MEM.SeqLong t1", "MEM.SeqLong t2", "MEM.SeqLong t3", "MEM.Seq16",
                             "MEM.ParaSep64.4A", "MEM.ParaSep64.4A worker", "MEM.Para64.4B",
                             "MEM.Para64.4B worker"})
    expected.push_back(memory);
  for (const char* io : {"IO.RandomShortSmallWait", "IO.SeqBigWait", "IO.SeqBigWaitGap", "IO.RandomLongSmallWait",
                         "IO.SeqBigQueue"})
    expected.push_back(io);
  EXPECT_EQ(labels, expected);

  for (const auto& figure : comparison["figures"]) {
    std::string label = figure["label"];
    bool time = figure["better"] == "lower";
    EXPECT_EQ(time, label == "CPU.t1");
    for (size_t r = 0; r < 3; ++r) {
      const auto& value = figure["sets"][r];
      ASSERT_TRUE(value.contains("median")) << label << " " << value.dump();
      ASSERT_TRUE(lines[r].count(label)) << label;
      EXPECT_NEAR(value["median"].get<double>(), lines[r][label], 1e-9 * lines[r][label]) << label;
      if (r == 0) continue;  // the base's own ratio is 1
      double ratio = time ? lines[0][label] / lines[r][label] : lines[r][label] / lines[0][label];
      EXPECT_NEAR(value["ratio"].get<double>(), ratio, 1e-9 * ratio) << label;
      // One run a set: a volume figure's single samples cannot tell.
      if (figure["subsystem"] == "io") {
        EXPECT_EQ(value["verdict"], "too_few") << label;
        EXPECT_EQ(value["runs_needed"], 4) << label;
      }
    }
  }
  // Each subsystem's mean: the geometric mean of its ratios.
  for (const auto& summary : comparison["summaries"]) {
    for (size_t r = 1; r < 3; ++r) {
      double logs = 0;
      int n = 0;
      for (const auto& figure : comparison["figures"])
        if (figure["subsystem"] == summary["subsystem"]) logs += std::log(figure["sets"][r]["ratio"].get<double>()), ++n;
      EXPECT_EQ(summary["sets"][r]["figures"], n);
      EXPECT_NEAR(summary["sets"][r]["geometric_mean"].get<double>(), std::exp(logs / n), 1e-9);
    }
  }

  // The text table: a row per figure, nothing missing.
  CommandResult text = RunShell(kReport + " compare linux-1.txt linux-2.txt linux-3.txt");
  ASSERT_EQ(text.exitCode, 0) << text.err;
  for (const std::string& label : expected) EXPECT_NE(text.out.find("\n  " + label + " "), std::string::npos) << label;
  EXPECT_EQ(text.out.find("missing"), std::string::npos) << text.out;
}

TEST_F(CompareRunsTest, ThePageBarsAreTheTableRatios) {
  CommandResult html = RunShell(kReport + " html page.html linux-1.txt linux-2.txt linux-3.txt");
  ASSERT_EQ(html.exitCode, 0) << html.err;
  CommandResult json = RunShell(kReport + " compare --json linux-1.txt linux-2.txt linux-3.txt > comparison.json");
  ASSERT_EQ(json.exitCode, 0) << json.err;
  CommandResult check = RunShell("/usr/bin/python3 " +
                                 ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/tests/support/check_bars.py") +
                                 " page.html comparison.json");
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  // Every figure of the two runs beside the base has its bar: 23 figures.
  EXPECT_NE(check.out.find("bars_checked=46 "), std::string::npos) << check.out;
}

TEST_F(CompareRunsTest, AWineRunLacksItsVolumeRowsForItsReason) {
  SKIP_WITHOUT_WINE();
  // The DLL's run on a volume like theirs: Wine refuses its raw volume
  // access.
  LoopVolume volume;
  MAKE_LOOP_VOLUME_OR_SKIP(volume, (LoopVolumeOptions{13 * kGiB, {}}));
  std::string here = RunShell("pwd").out;
  here.pop_back();
  ASSERT_EQ(chdir(volume.mountPoint.c_str()), 0);
  CommandResult dll = RunDll("speed -o windows.txt");
  ASSERT_EQ(chdir(here.c_str()), 0);
  ASSERT_EQ(dll.exitCode, 0) << dll.err;
  ASSERT_EQ(RunShell("mv " + ShellQuote(volume.mountPoint + "/windows.txt") + " .").exitCode, 0);

  const std::string files = "linux-1.txt linux-2.txt linux-3.txt windows.txt";
  const std::string windowsRun = ReadWholeFile("windows.txt");
  nlohmann::json comparison = CompareJson(files);
  int ioRows = 0;
  // Rows the run timed at 0 ms every time: no rate, and the reason why.
  std::vector<std::string> zeroRows;
  std::map<std::string, int> zeroRowsOf;
  for (const auto& figure : comparison["figures"]) {
    const auto& windows = figure["sets"][3];
    std::string label = figure["label"];
    if (figure["subsystem"] == "io") {
      ++ioRows;
      EXPECT_FALSE(windows.contains("median")) << label;
      EXPECT_EQ(windows["missing"], "IO.t1 FAIL gle=5: access denied") << label;
    } else if (EveryTimeZero(windowsRun, label)) {
      zeroRows.push_back(label);
      ++zeroRowsOf[figure["subsystem"]];
      EXPECT_FALSE(windows.contains("median")) << label;
      EXPECT_EQ(windows["missing"], "every time 0 ms, within one tick of the clock") << label;
    } else {
      EXPECT_TRUE(windows.contains("ratio")) << label << " " << windows.dump();
    }
  }
  EXPECT_EQ(ioRows, 5);
  for (const auto& summary : comparison["summaries"]) {
    bool io = summary["subsystem"] == "io";
    int expected = io ? 0 : summary["sets"][1]["figures"].get<int>() - zeroRowsOf[summary["subsystem"]];
    EXPECT_EQ(summary["sets"][3]["figures"], expected);
    EXPECT_EQ(summary["sets"][3]["geometric_mean"].is_null(), expected == 0);
  }

  CommandResult text = RunShell(kReport + " compare " + files);
  ASSERT_EQ(text.exitCode, 0) << text.err;
  std::vector<std::string> lines = SplitLines(text.out);
  std::string note;
  for (const std::string& line : lines)
    if (line.find("windows.txt: IO.t1 FAIL gle=5: access denied") != std::string::npos) note = line;
  ASSERT_NE(note, "") << text.out;
  std::string mark = "missing " + note.substr(0, note.find(' '));  // "missing (1)"
  // A line's label is the longest that it starts with: "MEM.Para64.4B"
  // starts "MEM.Para64.4B worker" too, and the two are not zero together.
  std::vector<std::string> labels;
  for (const auto& figure : comparison["figures"]) labels.push_back(figure["label"]);
  auto labelOf = [&](const std::string& line) {
    std::string longest;
    for (const std::string& label : labels)
      if (line.rfind("  " + label + " ", 0) == 0 && label.size() > longest.size()) longest = label;
    return longest;
  };
  int marked = 0;
  for (const std::string& line : lines) {
    const std::string label = labelOf(line);
    bool zero = !label.empty() && std::find(zeroRows.begin(), zeroRows.end(), label) != zeroRows.end();
    if (line.rfind("  IO.", 0) == 0) {
      EXPECT_NE(line.find(mark), std::string::npos) << line;
      EXPECT_EQ(line.back(), '-') << line;  // and no ratio
      ++marked;
    } else if (zero) {
      EXPECT_NE(line.find("missing ("), std::string::npos) << line;
      EXPECT_EQ(line.find(mark), std::string::npos) << line;
    } else {
      EXPECT_EQ(line.find("missing"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(marked, 5) << text.out;
}
#endif
