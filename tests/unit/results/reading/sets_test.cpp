// Several runs in one file: where each begins, what each holds (the same as
// the run read alone, at its own lines of the file), cut-short last runs,
// and the errors and warnings of a file of runs.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>

#include "results/reading/parser.h"
#include "support/speed_lines.h"
#include "support/test_support.h"
#include "support/result_documents.h"

using namespace marnoscope::results;

namespace {

// A run's lines from the patterns of the probe's output: each N a number,
// each ~ a per-read time; `seed` varies the numbers from run to run.
std::string Lines(const std::vector<std::string>& patterns, int seed) {
  std::string text;
  int n = seed;
  for (const std::string& pattern : patterns) {
    for (char c : pattern) {
      if (c == 'N') text += std::to_string(10 + (n++ * 37) % 900);
      else if (c == '~') text += "1.25";
      else text += c;
    }
    text += '\n';
  }
  return text;
}

std::string SpeedRun(int seed) {
  return Lines(Concatenated({CpuSpeedPatterns(), FileSpeedPatterns(), MemSpeedPatterns(true), IoSpeedPatterns("0")}),
               seed);
}
std::string MemspeedRun(int seed) { return Lines(MemSpeedPatterns(false), seed); }
std::string Report(const char* name) {
  return ReadWholeFile(std::string(MARNOSCOPE_SOURCE_DIR) + "/tests/fake_cpu/data/" + name + ".report");
}
std::string TimetestRun(int seed) {
  std::string text;
  for (int pass = 1; pass <= 10; ++pass)
    text += "Pass #" + std::to_string(pass) + ", Elap1=" + std::to_string(30 + seed + pass) + "  Elap2=" +
            std::to_string(pass > 5 ? 90 + seed : 30 + seed + pass) + "\n";
  return text;
}

int64_t Newlines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

}  // namespace

// Each part read alone gives one run; the parts joined give those runs in
// turn, each numbered, each at its own lines of the joined file.
TEST(ResultsSets, JoinedRunsAreReadOneByOne) {
  struct Case {
    const char* what;
    std::vector<std::string> parts;
    std::vector<RunKind> kinds;
  } cases[] = {
      {"two speed runs", {SpeedRun(1), SpeedRun(2)}, {RunKind::kSpeed, RunKind::kSpeed}},
      {"speed, memspeed, speed", {SpeedRun(1), MemspeedRun(2), SpeedRun(3)},
       {RunKind::kSpeed, RunKind::kMemspeed, RunKind::kSpeed}},
      {"three memspeed runs", {MemspeedRun(1), MemspeedRun(2), MemspeedRun(3)},
       {RunKind::kMemspeed, RunKind::kMemspeed, RunKind::kMemspeed}},
      {"a suite whose CPU loop left nothing, after one that is whole",
       {SpeedRun(1), Lines(Concatenated({FileSpeedPatterns(), MemSpeedPatterns(true), IoSpeedPatterns("0")}), 2)},
       {RunKind::kSpeed, RunKind::kSpeed}},
      {"a suite without its volume, then one whose memory benchmark failed",
       {Lines(Concatenated({CpuSpeedPatterns(), FileSpeedPatterns(), MemSpeedPatterns(true)}), 1) + "IO.t1 FAIL gle=5\n",
        Lines(Concatenated({CpuSpeedPatterns(), FileSpeedPatterns()}), 2) + "ERROR. Unable to allocate memory" +
            Lines(IoSpeedPatterns("0"), 3)},
       {RunKind::kSpeed, RunKind::kSpeed}},
      // The allocation failure has no line end: the next run's first line
      // shares its line.
      {"a memspeed run that could not allocate, then one that could",
       {"ERROR. Unable to allocate memory", MemspeedRun(1), "ERROR. Unable to allocate memory"},
       {RunKind::kMemspeed, RunKind::kMemspeed, RunKind::kMemspeed}},
      {"memspeed, then a suite", {MemspeedRun(1), SpeedRun(2)}, {RunKind::kMemspeed, RunKind::kSpeed}},
      // So has the CPUID report's last line.
      {"two CPUID reports", {Report("amd_epyc_kvm"), Report("pentium4_willamette")},
       {RunKind::kCpuid, RunKind::kCpuid}},
      {"banner and report, twice",
       {"Marnoscope: cpuid\n" + Report("synthetic_guest") + "\n", "Marnoscope: cpuid\n" + Report("amd_epyc_kvm")},
       {RunKind::kCpuid, RunKind::kCpuid}},
      {"banners alone", {"Marnoscope: x\n", "Marnoscope: y\n"}, {RunKind::kUnknown, RunKind::kUnknown}},
      {"timetest1 twice", {TimetestRun(1), TimetestRun(2)}, {RunKind::kTimetest1, RunKind::kTimetest1}},
      {"vomode three times", {"cpuflags=1535\n", "cpuflags=1023\n", "ERROR.  No cpuid\n"},
       {RunKind::kVomode, RunKind::kVomode, RunKind::kVomode}},
      {"one of each kind", {SpeedRun(1), Report("synthetic_guest") + "\n", TimetestRun(1), "cpuflags=7\n", MemspeedRun(4)},
       {RunKind::kSpeed, RunKind::kCpuid, RunKind::kTimetest1, RunKind::kVomode, RunKind::kMemspeed}},
  };
  std::mt19937 random(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string joined;
    std::vector<nlohmann::json> expected;
    for (size_t i = 0; i < c.parts.size(); ++i) {
      std::vector<Diagnostic> errors;
      std::vector<marnoscope::results::Run> alone = ParseRuns(c.parts[i], "r.txt", &errors);
      ASSERT_EQ(alone.size(), 1u) << i;
      ASSERT_EQ(errors.size(), 0u) << FormatDiagnostic(errors.front());
      alone[0].index = static_cast<int>(i + 1);
      expected.push_back(Shifted(nlohmann::json(alone[0]), Newlines(joined)));
      joined += c.parts[i];
    }
    int64_t errorCount = 0;
    std::vector<marnoscope::results::Run> runs = ParseRuns(joined, "r.txt", nullptr, &errorCount);
    EXPECT_EQ(errorCount, 0);
    ASSERT_EQ(runs.size(), c.parts.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].kind, c.kinds[i]) << i;
      EXPECT_EQ(runs[i].index, static_cast<int>(i + 1));
      EXPECT_EQ(nlohmann::json(runs[i]), expected[i]) << "run " << i + 1;
    }

    // In pieces of any size, the same runs; the last one is Finish's.
    Parser parser("r.txt");
    for (size_t at = 0; at < joined.size();) {
      size_t n = std::uniform_int_distribution<size_t>(1, 64)(random);
      parser.Feed(std::string_view(joined).substr(at, n));
      at += n;
      EXPECT_EQ(parser.Current().index, static_cast<int>(parser.FinishedRuns() + 1));
    }
    std::vector<marnoscope::results::Run> pieces = parser.FinishAll();
    ASSERT_EQ(pieces.size(), runs.size());
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(nlohmann::json(pieces[i]), nlohmann::json(runs[i]));
    EXPECT_EQ(nlohmann::json(ParseText(joined, "r.txt")), nlohmann::json(runs.back()));
  }
}

// Lines out of order that no run begins with stay in the run, as in a file
// of one run; a file of one run is one run, however short.
TEST(ResultsSets, OnlyALineThatBeginsARunSplitsTheFile) {
  struct Case {
    std::string text;
    size_t runs;
  } cases[] = {
      {"CPU.t1 1\nCPU.t2 1000 5\nCPU.t1 2\n", 1},
      {"CPU.t1 1\nCPU.t1 2\nCPU.t1 3\nCPU.t1 4\nCPU.t1 5\n", 2},  // a fifth CPU.t1
      {"MEM.Seq16 40\nMEM.General t1=5\n", 1},                    // out of order, but no first line
      {"MEM.Seq16 40\nMEM.AllocClear 267 (749 MB/sec)\n", 2},
      {"IO.SeqBigWait 111 (1.11mS) (3603 MB/sec)\nFILE.t2 1 2\n", 1},
      {"IO.SeqBigWait 111 (1.11mS) (3603 MB/sec)\nFILE.t1 1 2\n", 2},
      {"FILE.t1 1 2\nFILE.t1 1 2\nFILE.t1 1 2\nFILE.t1 1 2\nFILE.t2 1 2\n", 1},
      {"Marnoscope: cpuid\nMaxMask=1\n#1, EAX=00000001 EBX=00000002 ECX=00000003 EDX=00000004\n", 1},
      {"MaxMask=1\nMarnoscope: cpuid\n", 2},
      {"Pass #1, Elap1=40  Elap2=40\nPass #2, Elap1=40  Elap2=40\nPass #1, Elap1=40  Elap2=40\n", 2},
      {"Pass #3, Elap1=40  Elap2=40\nPass #2, Elap1=40  Elap2=40\n", 1},
  };
  for (const Case& c : cases) {
    std::vector<Diagnostic> errors;
    std::vector<marnoscope::results::Run> runs = ParseRuns(c.text, "r.txt", &errors);
    EXPECT_EQ(errors.size(), 0u) << c.text;
    EXPECT_EQ(runs.size(), c.runs) << c.text;
  }
}

TEST(ResultsSets, ACutShortLastRunIsReadAsCutShort) {
  const std::string first = SpeedRun(1);
  struct Case {
    std::string rest;
    size_t figures;  // of the second run
    RunKind kind;
  } cases[] = {
      {"CPU.t1 399\nCPU.t2 10", 1, RunKind::kSpeed},
      // Only a new run begins with these: of the kind they begin.
      {"CPU.", 0, RunKind::kSpeed},
      {"MEM.AllocClear 26", 0, RunKind::kMemspeed},
      {"ERROR. Unable", 0, RunKind::kMemspeed},
      {"MaxMask", 0, RunKind::kCpuid},
      {"CPU.t1 399\nCPU.t2 1000 1319\nFILE.t1 283 5000\nERROR. Unable to", 5, RunKind::kSpeed},
      {"MEM.AllocClear 267 (749 MB/sec)\nMEM.General t1=4", 2, RunKind::kMemspeed},
  };
  for (const Case& c : cases) {
    std::vector<Diagnostic> errors;
    std::vector<marnoscope::results::Run> runs = ParseRuns(first + c.rest, "r.txt", &errors);
    EXPECT_EQ(errors.size(), 0u) << c.rest;
    ASSERT_EQ(runs.size(), 2u) << c.rest;
    EXPECT_FALSE(runs[0].cutShort);
    EXPECT_TRUE(runs[0].absent.empty());
    EXPECT_EQ(runs[0].lines, Newlines(first));
    EXPECT_TRUE(runs[1].cutShort) << c.rest;
    EXPECT_EQ(runs[1].unfinishedLine, c.rest.substr(c.rest.rfind('\n') + 1));
    EXPECT_EQ(runs[1].figures.size(), c.figures) << c.rest;
    EXPECT_EQ(runs[1].kind, c.kind) << c.rest;
    EXPECT_EQ(runs[1].lines, Newlines(c.rest) + 1);
    // What a cut-short run would print later is not absent.
    EXPECT_TRUE(runs[1].absent.empty()) << c.rest;
  }
  // A run that ends at a line end before the next begins is not cut short:
  // what it lacks is absent.
  std::vector<marnoscope::results::Run> runs = ParseRuns("CPU.t1 399\nCPU.t2 1000 1319\n" + first, "r.txt");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_FALSE(runs[0].cutShort);
  EXPECT_EQ(runs[0].absent.size(), 3u);  // FILE, MEM and IO
}

TEST(ResultsSets, ErrorsCountInTheFileAndWarnEachInItsRun) {
  const std::string first = SpeedRun(1);
  std::string text = first + "CPU.t1 399\nnonsense\nCPU.t2 1000 1319\nFILE.t1 283 5000\n" + SpeedRun(3) + "NET.t1 5\n";
  std::vector<Diagnostic> errors;
  int64_t errorCount = 0;
  std::vector<marnoscope::results::Run> runs = ParseRuns(text, "r.txt", &errors, &errorCount);
  ASSERT_EQ(runs.size(), 3u);
  ASSERT_EQ(errorCount, 2);
  EXPECT_EQ(errors[0].line, Newlines(first) + 2);
  EXPECT_EQ(errors[1].line, Newlines(text));
  EXPECT_EQ(runs[0].warnings.size(), 0u);
  ASSERT_EQ(runs[1].warnings.size(), 1u);
  EXPECT_EQ(runs[1].warnings[0].line, errors[0].line);
  ASSERT_EQ(runs[2].warnings.size(), 1u);
  EXPECT_EQ(runs[2].warnings[0].message, "unknown line");
  EXPECT_EQ(runs[1].figures.back().line, Newlines(first) + 4);
  EXPECT_EQ(runs[1].lines, 4);

  // A line of another kind that no run begins with is still an error.
  std::vector<marnoscope::results::Run> mixed = ParseRuns(first + "CPU: GenuineIntel\n", "r.txt", &errors, &errorCount);
  EXPECT_EQ(mixed.size(), 1u);
  ASSERT_EQ(errorCount, 1);
  EXPECT_EQ(errors[0].message, "a line of another kind of run in a speed run");
}
