// The results library: each kind of line into the model, derived figures
// and medians, line ends, cut-short runs and the lines that fit no rule.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

#include "results/writers/run_writers.h"
#include "results/reading/parser.h"
#include "support/test_support.h"

using namespace marnoscope::results;

namespace {

// What one parse gives: the run, the diagnostics and their count. The tests check errorCount
// before they index errors, which is empty for a text that reads well.
struct Parsed {
  Run run;
  std::vector<Diagnostic> errors;
  int64_t errorCount = 0;
};

// The name r.txt is not opened; it only labels the diagnostics. ParseText gives one run, the last
// one if the text holds several.
Parsed Parse(const std::string& text) {
  Parsed p;
  p.run = ParseText(text, "r.txt", &p.errors, &p.errorCount);
  return p;
}

// Two runs are compared through their JSON text, which covers every member that is written, line
// numbers included, and needs no equality operator on Run.
std::string Json(const Run& run) { return nlohmann::json(run).dump(); }

// "name quantity=value unit" for each figure of a run, in order.
std::vector<std::string> Describe(const std::vector<Figure>& figures) {
  std::vector<std::string> out;
  for (const Figure& f : figures) {
    // The stream's default of six significant digits shapes the expected strings: 600.00 reads 600
    // and 2.60 reads 2.6. A value of a million or more would come out with an exponent, as 1e+06.
    std::ostringstream s;
    s << f.name << " #" << f.repetition << " " << f.quantity << "=" << f.value << " " << UnitName(f.unit);
    out.push_back(s.str());
  }
  return out;
}

// The path starts at the source directory fixed at build time, so the tests find their reports
// from any working directory.
std::string SourceFile(const std::string& relative) {
  return ReadWholeFile(std::string(MARNOSCOPE_SOURCE_DIR) + "/" + relative);
}

}  // namespace

TEST(ResultsParser, EachLineOfTheReportStreamGivesItsFigures) {
  struct Case {
    const char* line;
    std::vector<std::string> figures;
  } cases[] = {
      {"CPU.t1 399", {"CPU.t1 #1 time=399 ms"}},
      {"CPU.t2 1000 1319", {"CPU.t2 #1 time=1000 ms", "CPU.t2 #1 blocks=1319 count"}},
      {"FILE.t3 400 2396", {"FILE.t3 #1 time=400 ms", "FILE.t3 #1 files=2396 count"}},
      {"MEM.AllocClear 267 (749 MB/sec)", {"MEM.AllocClear #1 time=267 ms", "MEM.AllocClear #1 rate=749 MB/s"}},
      {"MEM.General t4=600", {"MEM.General t4 #1 time=600 ms"}},
      {"2t3=7", {"2t3 #1 time=7 ms"}},
      {"MEM.SeqLong t1=18", {"MEM.SeqLong t1 #1 time=18 ms"}},
      {"8t1=0", {"8t1 #1 time=0 ms"}},
      {"MEM.Seq16 20", {"MEM.Seq16 #1 time=20 ms"}},
      {"MEM.Seq64 -3", {"MEM.Seq64 #1 time=-3 ms"}},
      {"i64kt1=21", {"i64kt1 #1 time=21 ms"}},
      {"i64.4t1=19", {"i64.4t1 #1 time=19 ms"}},
      {"MEM.ParaSep64.4A 20 19", {"MEM.ParaSep64.4A #1 time=20 ms", "MEM.ParaSep64.4A #1 worker_time=19 ms"}},
      {"MEM.Para64.4B 11 9", {"MEM.Para64.4B #1 time=11 ms", "MEM.Para64.4B #1 worker_time=9 ms"}},
      {"IO.RandomShortSmallWait 16 (0.03mS) (124999 kB/sec) (Error 0)",
       {"IO.RandomShortSmallWait #1 time=16 ms", "IO.RandomShortSmallWait #1 per_read=0.03 ms/read",
        "IO.RandomShortSmallWait #1 rate=124999 kB/s", "IO.RandomShortSmallWait #1 errors=0 count"}},
      {"IO.SeqBigWait 111 (1.11mS) (3603 MB/sec)",
       {"IO.SeqBigWait #1 time=111 ms", "IO.SeqBigWait #1 per_read=1.11 ms/read", "IO.SeqBigWait #1 rate=3603 MB/s"}},
      {"IO.SeqBigWaitGap 131 (1.31mS) (3053 MB/sec)",
       {"IO.SeqBigWaitGap #1 time=131 ms", "IO.SeqBigWaitGap #1 per_read=1.31 ms/read",
        "IO.SeqBigWaitGap #1 rate=3053 MB/s"}},
      {"IO.RandomLongSmallWait 600 (600.00mS) (0 kB/sec) (Error 499)",
       {"IO.RandomLongSmallWait #1 time=600 ms", "IO.RandomLongSmallWait #1 per_read=600 ms/read",
        "IO.RandomLongSmallWait #1 rate=0 kB/s", "IO.RandomLongSmallWait #1 errors=499 count"}},
      {"IO.SeqBigQueue 104 (2.60mS) (3076 MB/sec) [0]",
       {"IO.SeqBigQueue #1 time=104 ms", "IO.SeqBigQueue #1 per_read=2.6 ms/read", "IO.SeqBigQueue #1 rate=3076 MB/s",
        "IO.SeqBigQueue #1 region=0 index"}},
  };
  for (const Case& c : cases) {
    // The line end is needed: without it the last line would count as cut short and its figures
    // would not be taken.
    Parsed p = Parse(std::string(c.line) + "\n");
    EXPECT_EQ(p.errorCount, 0) << c.line;
    // Compares the whole list, so the order of the figures counts and a figure too many fails as
    // well as one too few.
    EXPECT_EQ(Describe(p.run.figures), c.figures) << c.line;
    for (const Figure& f : p.run.figures) EXPECT_EQ(f.line, 1);
  }
}

TEST(ResultsParser, RepetitionsCountTheLinesOfOneName) {
  Parsed p = Parse("CPU.t1 1\nCPU.t2 1000 5\nCPU.t1 2\nCPU.t2 1001 6\nCPU.t1 3\n");
  // A CPU.t1 line gives one figure and a CPU.t2 line two, so the five lines give 1 + 2 + 1 + 2 + 1
  // = 7. That puts the second CPU.t1 at index 3 and the third at index 6.
  ASSERT_EQ(p.run.figures.size(), 7u);
  EXPECT_EQ(p.run.figures[3].name, "CPU.t1");
  EXPECT_EQ(p.run.figures[3].repetition, 2);
  EXPECT_EQ(p.run.figures[6].repetition, 3);
  EXPECT_EQ(p.run.figures[6].line, 5);
}

TEST(ResultsParser, DerivedFiguresFollowTheirRules) {
  Parsed p = Parse(
      "CPU.t2 1000 1319\nFILE.t1 400 2000\nMEM.General t1=20\nMEM.Para64.4B 20 40\nMEM.Seq16 0\n");
  ASSERT_EQ(p.errorCount, 0);
  // The list is compared whole, so the 0 ms pass is shown to add nothing. The rates divide by
  // seconds: 1319 / 1.0, 2000 / 0.4 = 5000, 200 / 0.02 = 10000, and for the parallel run 100 /
  // 0.02 and 100 / 0.04.
  EXPECT_EQ(Describe(p.run.derived),
            (std::vector<std::string>{
                "CPU.t2 #1 blocks_per_second=1319 blocks/s",
                "FILE.t1 #1 operations_per_second=5000 ops/s",
                "MEM.General t1 #1 bandwidth=10000 MiB/s",     // 200 MiB in 20 ms
                "MEM.Para64.4B #1 bandwidth=5000 MiB/s",       // 100 MiB in 20 ms
                "MEM.Para64.4B #1 worker_bandwidth=2500 MiB/s",
                // A pass of 0 ms has no bandwidth.
            }));
}

TEST(ResultsParser, MediansOfEachFigureOverItsRepetitions) {
  Parsed p = Parse("CPU.t1 5\nCPU.t1 1\nCPU.t1 9\nMEM.Seq16 40\nMEM.Seq16 10\nMEM.Seq16 30\nMEM.Seq16 20\n");
  // Guards the indexes used below. The medians of the printed figures come first, in the order the
  // names first appear, and those of the derived figures follow.
  ASSERT_GE(p.run.medians.size(), 3u);
  EXPECT_EQ(p.run.medians[1].name, "MEM.Seq16");
  EXPECT_EQ(p.run.medians[1].count, 4);
  EXPECT_DOUBLE_EQ(p.run.medians[1].value, 25);  // between 20 and 30
  EXPECT_EQ(p.run.medians[0].name, "CPU.t1");
  EXPECT_DOUBLE_EQ(p.run.medians[0].value, 5);
  const Median& bandwidth = p.run.medians[2];
  EXPECT_EQ(bandwidth.quantity, "bandwidth");
  EXPECT_TRUE(bandwidth.derived);
  // The four bandwidths are 5000, about 6667, 10000 and 20000, and the median is the mean of the
  // middle two, about 8333. The bandwidth at the median time of 25 ms would be 8000, so this tells
  // the two ways apart.
  EXPECT_DOUBLE_EQ(bandwidth.value, (200.0 / 0.02 + 200.0 / 0.03) / 2);
}

TEST(ResultsParser, FailureLinesCarryTheirCodeAndItsMeaning) {
  struct Case {
    const char* line;
    const char* name;
    int64_t gle;
    const char* meaning;
  } cases[] = {
      {"IO.t1 FAIL gle=5", "IO.t1", 5, "access denied"},
      {"IO.t1 FAIL gle=15", "IO.t1", 15, "no block device"},
      {"IO.t1 FAIL gle=206", "IO.t1", 206, "path too long"},
      {"IO.SeqBigWait failed gle=8", "IO.SeqBigWait", 8, "no memory"},
      {"IO.SeqBigQueue failed gle=87", "IO.SeqBigQueue", 87, "unknown error code"},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(std::string(c.line) + "\n");
    // A failure line is a valid result, not a reading error: it goes to run.failures and leaves
    // the error count at 0.
    ASSERT_EQ(p.errorCount, 0) << c.line;
    ASSERT_EQ(p.run.failures.size(), 1u) << c.line;
    EXPECT_EQ(p.run.failures[0].name, c.name);
    EXPECT_EQ(p.run.failures[0].gle, c.gle);
    EXPECT_EQ(p.run.failures[0].meaning, c.meaning);
    // One IO line is enough to make the run a speed run, even when no benchmark left a figure.
    EXPECT_EQ(p.run.kind, RunKind::kSpeed);
  }
  Parsed worker = Parse("MEM.Para64.4B FAIL worker thread not started\n\n");
  ASSERT_EQ(worker.run.failures.size(), 1u);
  // This form prints no code, so gle stays empty instead of becoming 0, and the text after FAIL
  // serves as the meaning.
  EXPECT_FALSE(worker.run.failures[0].gle);
  EXPECT_EQ(worker.run.failures[0].meaning, "worker thread not started");
}

TEST(ResultsParser, AllocationFailureJoinsTheNextBenchmarksFirstLine) {
  // The allocation message is printed without a line end, so the next benchmark's first line
  // follows it directly. The parser has to take two failures from one line, and both keep line
  // number 2.
  Parsed p = Parse("FILE.t3 400 12\nERROR. Unable to allocate memoryIO.t1 FAIL gle=5\n");
  ASSERT_EQ(p.errorCount, 0);
  ASSERT_EQ(p.run.failures.size(), 2u);
  EXPECT_EQ(p.run.failures[0].name, "MEM");
  EXPECT_EQ(p.run.failures[0].line, 2);
  EXPECT_EQ(p.run.failures[1].name, "IO.t1");
  EXPECT_EQ(p.run.failures[1].line, 2);
  EXPECT_FALSE(p.run.cutShort);

  // memspeed alone: the text is all there is, with no line end.
  Parsed alone = Parse("ERROR. Unable to allocate memory");
  EXPECT_EQ(alone.errorCount, 0);
  // For any other last line a missing line end means that the run was cut short. This message is
  // complete without one, and with no line of another benchmark before it the run counts as
  // memspeed.
  EXPECT_FALSE(alone.run.cutShort);
  EXPECT_EQ(alone.run.kind, RunKind::kMemspeed);
  ASSERT_EQ(alone.run.failures.size(), 1u);
}

TEST(ResultsParser, WhatASpeedRunLacksIsNamed) {
  std::string cpu = "CPU.t1 399\nCPU.t2 1000 1319\n";
  std::string file = "FILE.t1 283 5000\n";
  // Only three of the five IO lines are here; the two that are left out are the ones reported
  // below as absent for the size of the volume.
  std::string io3 = "IO.RandomShortSmallWait 16 (0.03mS) (124999 kB/sec) (Error 0)\n"
                    "IO.SeqBigWait 111 (1.11mS) (3603 MB/sec)\nIO.SeqBigWaitGap 131 (1.31mS) (3053 MB/sec)\n";
  // Joins each absence to its reason, so that the checks cover the explanation as well as the
  // name.
  auto names = [](const marnoscope::results::Run& run) {
    std::vector<std::string> out;
    for (const Absence& a : run.absent) out.push_back(a.name + ": " + a.reason);
    return out;
  };
  // The file benchmark failed before its first line; the volume is small.
  EXPECT_EQ(names(Parse(cpu + "MEM.Seq16 3\n" + io3).run),
            (std::vector<std::string>{"FILE: the benchmark left no line",
                                      "IO.RandomLongSmallWait: the volume is smaller than 12 GiB",
                                      "IO.SeqBigQueue: the volume is smaller than 12 GiB"}));
  // Cut short in the file benchmark: what would come later is not absent.
  Parsed cut = Parse(cpu + file + "FILE.t1 28");
  EXPECT_TRUE(cut.run.cutShort);
  EXPECT_EQ(cut.run.unfinishedLine, "FILE.t1 28");
  // MEM and IO lines are missing here too, but the run stopped before they were due, so nothing
  // can be said of them and the list stays empty.
  EXPECT_EQ(names(cut.run), std::vector<std::string>{});
  // The five are one from CPU.t1, two from CPU.t2 and two from the finished FILE.t1 line.
  EXPECT_EQ(cut.run.figures.size(), 5u);  // the unfinished line's numbers are not taken
}

// MEM lines occur in both speed and memspeed runs, so they do not settle the kind: alone they mean
// memspeed, but an IO line after them makes the run a speed run. A banner with nothing after it
// leaves the kind unknown, without an error.
TEST(ResultsParser, RunsAreRecognisedByTheirLines) {
  struct Case {
    std::string text;
    RunKind kind;
  } cases[] = {
      {"CPU.t1 399\n", RunKind::kSpeed},
      {"MEM.AllocClear 267 (749 MB/sec)\n2t1=5\n", RunKind::kMemspeed},
      // The suite whose CPU and file benchmarks left nothing: the volume line decides.
      {"MEM.AllocClear 267 (749 MB/sec)\nIO.t1 FAIL gle=5\n", RunKind::kSpeed},
      {"MaxMask=2\n", RunKind::kCpuid},
      {"Marnoscope: cpuid\n", RunKind::kUnknown},
      {"Pass #1, Elap1=40  Elap2=40\n", RunKind::kTimetest1},
      {"cpuflags=1535\n", RunKind::kVomode},
      {"ERROR.  No cpuid\n", RunKind::kVomode},
      {"ERROR.  Cpu does not support CPUID, must be very old\n", RunKind::kCpuid},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.text);
    EXPECT_EQ(p.errorCount, 0) << c.text;
    EXPECT_EQ(p.run.kind, c.kind) << c.text;
  }
}

TEST(ResultsParser, TimetestPassesAndTheVomodeMask) {
  // The pass number printed on the line becomes the repetition, in place of a count of lines: the
  // second line here is pass 6 and its figures carry #6. Negative tick counts are taken as they
  // are.
  Parsed t = Parse("Pass #1, Elap1=40  Elap2=40\nPass #6, Elap1=38  Elap2=-120\n");
  EXPECT_EQ(Describe(t.run.figures),
            (std::vector<std::string>{"Elap1 #1 ticks=40 ticks", "Elap2 #1 ticks=40 ticks", "Elap1 #6 ticks=38 ticks",
                                      "Elap2 #6 ticks=-120 ticks"}));
  Parsed v = Parse("cpuflags=1535\n");
  ASSERT_EQ(v.run.figures.size(), 1u);
  EXPECT_EQ(v.run.figures[0].value, 1535);
  // 1535 is 1024 + 511, which is bits 0 to 8 and bit 10. Ten bits are set and ten names come out,
  // with nothing listed for the clear bit 9.
  EXPECT_EQ(CpuflagsNames(1535), (std::vector<std::string>{"MMX", "CX8", "SSE", "SSE2", "SSE3", "SSE4.1", "SSE4.2",
                                                           "POPCNT", "L2 line 64 bytes", "hypervisor"}));
}

TEST(ResultsParser, TheCpuidReportOfAFakeProcessorDecodes) {
  Parsed p = Parse(SourceFile("tests/fake_cpu/data/synthetic_guest.report"));
  // The message is evaluated only when the assertion fails, so front() is not called on an empty
  // list.
  ASSERT_EQ(p.errorCount, 0) << FormatDiagnostic(p.errors.front());
  ASSERT_TRUE(p.run.cpuid);
  const CpuidReport& r = *p.run.cpuid;
  EXPECT_EQ(r.maxBasic, 13);
  ASSERT_EQ(r.basicLeaves.size(), 13u);
  EXPECT_EQ(r.basicLeaves[1].eax, 0x302c5a01u);
  ASSERT_EQ(r.extendedLeaves.size(), 9u);
  // The list of extended leaves begins at 0x80000000, so entry 6 is leaf 0x80000006, the one that
  // describes the L2 cache.
  EXPECT_EQ(r.extendedLeaves[6].leaf, 0x80000006u);
  EXPECT_EQ(r.extendedLeaves[6].ecx, 0x02006140u);
  EXPECT_EQ(r.vendor, "GenuineIntel");
  EXPECT_TRUE(r.hypervisor);
  EXPECT_EQ(r.hypervisorVendor, "VMwareVMware");
  ASSERT_TRUE(r.signature);
  EXPECT_EQ(r.signature->processorTypeName, "Original OEM Processor");
  // The model and the extended model stay two separate numbers, 0xa and 3, and are not joined into
  // 0x3a.
  EXPECT_EQ(r.signature->model, 0xau);
  EXPECT_EQ(r.signature->extendedModel, 3u);
  EXPECT_EQ(r.clflushLineSize, 64);
  EXPECT_EQ(r.initialApicId, 2u);
  EXPECT_TRUE(r.cacheSection);
  // The text is kept as it stands in the report, with its leading space; trimming it would fail
  // here.
  EXPECT_EQ(r.cacheAtOnce, " Shared L2 TLB 4K pages 4way 512 entries 02");
  ASSERT_EQ(r.cacheCategories.size(), 11u);
  EXPECT_EQ(r.cacheCategories[1].label, "iTLB");
  EXPECT_EQ(r.cacheCategories[1].entries,
            (std::vector<std::string>{"4K pages 4 way set associative 128 entries",
                                      "2M pages 4 way 8 entries OR 4M pages 4 way 4 entries"}));
  EXPECT_EQ(r.cacheCategories[4].entries,
            std::vector<std::string>{"32K 8 way set associative 64 byte line size"});  // its ", " dropped
  EXPECT_EQ(r.brandString, "Synthetic Test CPU @ 1.00GHz");
  ASSERT_TRUE(r.l2);
  // These values agree with ECX of leaf 0x80000006 checked above: in 0x02006140 the upper half
  // 0x0200 is 512 KiB, the 6 in bits 12 to 15 is the code for 8-way, and the low byte 0x40 is a
  // line of 64 bytes.
  EXPECT_EQ(r.l2->sizeKiB, 512);
  EXPECT_EQ(r.l2->associativityName, "8-way");
  EXPECT_FALSE(p.run.cutShort);  // the last line has no line end by design

  Parsed old = Parse(SourceFile("tests/fake_cpu/data/pentium4_willamette.report"));
  ASSERT_EQ(old.errorCount, 0);
  EXPECT_TRUE(old.run.cpuid->fewLeavesWarning);
  EXPECT_EQ(old.run.cpuid->features2, std::vector<std::string>{});
  // Some processors pad their brand string at the front, and those spaces are kept.
  EXPECT_EQ(old.run.cpuid->brandString, "              Intel(R) Pentium(R) 4 CPU 1500MHz");
  // An older processor's report can lack whole sections. They are read as an empty list or an
  // empty optional, and count neither as errors nor as a run cut short.
  EXPECT_FALSE(old.run.cpuid->l2);
}

// A leaf number printed with %d can read back negative: it is the same
// 32 bits, not undefined behaviour.
TEST(ResultsParser, ANegativeLeafNumberIsTakenModulo2To32) {
  // The two numbers are the edges of the mapping: -1 becomes 2^32 - 1 = 0xffffffff and -2147483648
  // becomes 2^31 = 0x80000000. The member index keeps the signed number as printed, while leaf
  // holds the unsigned one.
  Parsed p = Parse("MaxMask=1\n#-1, EAX=00000001 EBX=00000002 ECX=00000003 EDX=00000004\n"
                   "#-2147483648, EAX=00000000 EBX=00000000 ECX=00000000 EDX=00000000\n");
  ASSERT_EQ(p.errorCount, 0) << FormatDiagnostic(p.errors.front());
  ASSERT_TRUE(p.run.cpuid);
  ASSERT_EQ(p.run.cpuid->basicLeaves.size(), 2u);
  EXPECT_EQ(p.run.cpuid->basicLeaves[0].leaf, 0xffffffffu);
  EXPECT_EQ(p.run.cpuid->basicLeaves[0].index, -1);
  EXPECT_EQ(p.run.cpuid->basicLeaves[0].edx, 4u);
  // It stays among the basic leaves, although 0x80000000 is also the number at which the extended
  // leaves begin.
  EXPECT_EQ(p.run.cpuid->basicLeaves[1].leaf, 0x80000000u);
}

TEST(ResultsParser, CrlfGivesTheSameRunAsLf) {
  for (const char* file : {"tests/fake_cpu/data/synthetic_guest.report", "tests/fake_cpu/data/amd_epyc_kvm.report"}) {
    std::string lf = SourceFile(file);
    std::string crlf;
    // Both branches are made strings so that they have a common type. A last line without a line
    // end gets no carriage return either, so the report still ends as its program ended it.
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(Json(Parse(crlf).run), Json(Parse(lf).run)) << file;
  }
  EXPECT_EQ(Json(Parse("CPU.t1 3\r\nMEM.Seq16 4\r\n\r\n").run), Json(Parse("CPU.t1 3\nMEM.Seq16 4\n\n").run));
}

TEST(ResultsParser, PiecesLinesAndWholeGiveTheSameRun) {
  std::string text = SourceFile("tests/fake_cpu/data/amd_epyc_kvm.report") ;
  std::string whole = Json(Parse(text).run);
  // The seed is fixed, so a failing way of cutting the text comes back when the test is run again.
  std::mt19937 random(7);
  for (int trial = 0; trial < 20; ++trial) {
    Parser parser("r.txt");
    for (size_t at = 0; at < text.size();) {
      size_t n = std::uniform_int_distribution<size_t>(1, 40)(random);
      // The last piece may ask for more than is left; substr then gives what there is, and at
      // passes the end and stops the loop. Cuts fall anywhere, also inside a number or a name, so
      // the parser has to keep an unfinished line between calls.
      parser.Feed(std::string_view(text).substr(at, n));
      at += n;
    }
    EXPECT_EQ(Json(parser.Finish()), whole);
  }
  // A follower sees the lines as they come.
  Parser follower("r.txt");
  follower.Feed("CPU.t1 399\nCPU.t2 10");
  // The piece CPU.t2 10 already fits the start of a known line, but no figure is taken from it
  // until its line end arrives.
  EXPECT_EQ(follower.Current().figures.size(), 1u);
  follower.Feed("00 1319\n");
  // The two pieces join to CPU.t2 1000 1319, which adds a time and a block count to the one figure
  // before.
  EXPECT_EQ(follower.Current().figures.size(), 3u);
  EXPECT_EQ(follower.Current().kind, RunKind::kSpeed);
}

TEST(ResultsParser, LinesThatFitNoRuleAreErrorsWithTheirLineNumber) {
  struct Case {
    std::string text;
    int64_t line;
    const char* message;
  } cases[] = {
      {"CPU.t1 399\nCPU.t2 1000\n", 2, "truncated line"},
      {"IO.SeqBigWait 111 (1.11mS)\n", 1, "truncated line"},
      {"CPU.t1 399\nCPU.t9 4\n", 2, "unknown line"},
      {"hello world\n", 1, "unknown line"},
      {"CPU.t1 39x\n", 1, "unknown line"},
      {"CPU.t1 039\n", 1, "unknown line"},
      {"CPU.t1 99999999999\n", 1, "unknown line"},
      {"CPU.t1 1\n\x01\xff\x7f garbage\n", 2, "garbage"},
      {"CPU.t1 1\nCPU.t1 1\rCPU.t1 2\n", 2, "garbage"},
      {"CPU.t1 399\nMaxMaskE=8\n", 2, "a line of another kind of run in a speed run"},
      {"", 0, "no result lines"},
      {"\n\r\n", 0, "no result lines"},
      {"x garbage at the end", 1, "unknown line"},
      {"CPU.t1 1\n" + std::string(5000, 'A') + "\nCPU.t1 2\n", 2, "line too long"},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.text);
    // Exactly one error is expected, so a bad line must not make the good lines around it fail
    // too. The assertion also guards errors[0] below.
    ASSERT_EQ(p.errorCount, 1) << c.text;
    EXPECT_EQ(p.errors[0].line, c.line) << c.text;
    EXPECT_EQ(p.errors[0].message, c.message) << c.text;
  }
  Parsed bad = Parse("CPU.t1 1\n\x1b[2J\n");
  // The escape byte is shown as its code, because printed raw it would start a control sequence in
  // the terminal.
  EXPECT_EQ(FormatDiagnostic(bad.errors[0]), "r.txt:2: garbage: \\x1b[2J");
  // The rest of a file with a bad line is still read (for --lenient).
  Parsed rest = Parse("CPU.t1 1\nnonsense\nCPU.t1 2\n");
  EXPECT_EQ(rest.run.figures.size(), 2u);
  // Each bad line is also kept as a warning in the run itself, so a caller that goes on with the
  // run can still see what was passed over.
  EXPECT_EQ(rest.run.warnings.size(), 1u);
}

TEST(ResultsParser, ACutShortLastLineIsReportedAsSuch) {
  // CPU.t2 1000 1319 fits its form in full and is still cut short: without a line end, 1319 could
  // be the start of a longer number. A final carriage return does not end the line either, as its
  // line feed has not come.
  for (const char* text : {"CPU.t1 399\nCPU.t2 10", "CPU.t1 399\nCPU.t2 1000 1319", "CPU.t1 399\nCPU.",
                           "CPU.t1 399\nERROR. Unable to", "CPU.t1 399\nCPU.t2 1000 1319\r",
                           "MaxMask=13\nCacheLineSize=64 L2CacheSize=512K L2 Assoc"}) {
    Parsed p = Parse(text);
    EXPECT_EQ(p.errorCount, 0) << text;
    EXPECT_TRUE(p.run.cutShort) << text;
    // The unfinished line counts as a line of the run, so each of these texts has two.
    EXPECT_EQ(p.run.lines, 2) << text;
  }
  nlohmann::json j = Parse("CPU.t1 399\nCPU.t2 10").run;
  EXPECT_EQ(j["cut_short"], true);
  EXPECT_EQ(j["unfinished_line"], "CPU.t2 10");
  // The unfinished line's text is kept for the reader under its own key, but its 10 does not
  // become a time.
  EXPECT_EQ(j["figures"].size(), 1u);
}
