// marnoscope-report.exe compare, html and plot under Wine: the comparison
// of the DLL's runs is the Linux program's (to the last digits of its
// numbers), and without a gnuplot.exe on PATH the charts fail as on Linux
// without gnuplot.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/number_compare.h"
#include "support/report_checks.h"
#include "support/test_support.h"

namespace {

// An environment variable of the programs that the test runs, while this
// object lives.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  ~ScopedVariable() { unsetenv(name_); }

 private:
  const char* name_;
};

// A speed run of made-up but well-formed lines, every figure drawn from
// `random` (a fixed seed: the same runs every time). The first run has the
// file churn's 5000 files in 344 ms, whose rate the two builds once wrote
// differently in the last digit.
std::string GeneratedRun(std::mt19937& random, bool first) {
  auto draw = [&random](int low, int high) { return low + int(random() % uint32_t(high - low + 1)); };
  std::string run;
  auto line = [&run](const std::string& text) { run += text + "\r\n"; };
  for (int i = 0; i < 4; ++i) line("CPU.t1 " + std::to_string(draw(300, 500)));
  for (int i = 0; i < 4; ++i) line("CPU.t2 1000 " + std::to_string(draw(900, 1500)));
  for (const char* file : {"FILE.t1", "FILE.t2", "FILE.t3"}) {
    for (int i = 0; i < 4; ++i) {
      int files = first && i == 0 && std::string(file) == "FILE.t1" ? 5000 : draw(1, 5000);
      int ms = first && i == 0 && std::string(file) == "FILE.t1" ? 344 : draw(1, 400);
      line(std::string(file) + " " + std::to_string(ms) + " " + std::to_string(files));
    }
  }
  int clear = draw(50, 400);
  line("MEM.AllocClear " + std::to_string(clear) + " (" + std::to_string(200000 / clear) + " MB/sec)");
  for (const char* memory : {"MEM.General t1=", "MEM.General t2=", "MEM.General t3=", "MEM.General t4=",
                             "MEM.SeqLong t1=", "MEM.SeqLong t2=", "MEM.SeqLong t3="})
    for (int i = 0; i < 4; ++i) line(memory + std::to_string(draw(5, 90)));
  for (int i = 0; i < 4; ++i) line("MEM.Seq16 " + std::to_string(draw(5, 90)));
  for (int i = 0; i < 4; ++i) line("MEM.ParaSep64.4A " + std::to_string(draw(5, 90)) + " " + std::to_string(draw(5, 90)));
  line("");
  for (int i = 0; i < 4; ++i) line("MEM.Para64.4B " + std::to_string(draw(5, 90)) + " " + std::to_string(draw(5, 90)));
  line("");
  auto io = [&](const char* name, int reads, bool small, const char* tail) {
    int ms = draw(1, 4000);
    char perRead[32];
    snprintf(perRead, sizeof perRead, "%.2f", double(ms) / reads);
    long long rate = 4LL * reads * 1000 / ms;  // 4 KiB or 4 MiB a read
    line(std::string(name) + " " + std::to_string(ms) + " (" + perRead + "mS) (" + std::to_string(rate) +
         (small ? " kB/sec)" : " MB/sec)") + tail);
  };
  io("IO.RandomShortSmallWait", 500, true, " (Error 0)");
  io("IO.SeqBigWait", 100, false, "");
  io("IO.SeqBigWaitGap", 100, false, "");
  io("IO.RandomLongSmallWait", 500, true, " (Error 0)");
  io("IO.SeqBigQueue", 40, false, " [0]");
  return run;
}

}  // namespace

class ReportExeCompareTest : public WineTest {};

// Generated runs, as the DLL might write them, through both programs: the
// Windows program's documents and comparisons are the Linux program's but
// for the last digits of some numbers (mingw-w64's log and exp are not
// glibc's), which the comparer allows and a byte comparison would not.
TEST_F(ReportExeCompareTest, GeneratedRunsGiveTheLinuxProgramsNumbersToTheLastDigits) {
  const int kRuns = 400, kPerComparison = 20;
  std::mt19937 random(18);
  std::vector<std::string> names;
  for (int i = 0; i < kRuns; ++i) {
    char name[32];
    snprintf(name, sizeof name, "run%03d.txt", i);
    names.push_back(name);
    std::ofstream(name, std::ios::binary) << GeneratedRun(random, i == 0);
  }
  std::string all;
  for (const std::string& name : names) all += " " + name;

  // One document a run.
  CommandResult linux = RunReport("jsonl" + all);
  ASSERT_EQ(linux.exitCode, 0) << linux.err;
  CommandResult windows = RunReportExe("jsonl" + all);
  ASSERT_EQ(windows.exitCode, 0) << windows.err;
  std::vector<std::string> linuxDocs = SplitLines(linux.out), windowsDocs = SplitLines(windows.out);
  ASSERT_EQ(linuxDocs.size(), size_t(kRuns));
  ASSERT_EQ(windowsDocs.size(), size_t(kRuns));
  EXPECT_NE(linuxDocs[0].find("\"value\":14534.88372093023"), std::string::npos);
  int documentsDiffering = 0, numbersDiffering = 0;
  for (int i = 0; i < kRuns; ++i) {
    NumbersCompared compared = CompareNumbersWithin(linuxDocs[size_t(i)], windowsDocs[size_t(i)]);
    EXPECT_EQ(compared.mismatch, "") << names[size_t(i)];
    EXPECT_GT(compared.numbers, 100u) << names[size_t(i)];
    documentsDiffering += compared.differing > 0;
    numbersDiffering += int(compared.differing);
  }

  // Each run against the first of its group of twenty, in JSON and as text.
  int comparisonsDiffering = 0;
  for (const char* form : {"compare --json", "compare"}) {
    for (int first = 0; first < kRuns; first += kPerComparison) {
      std::string group;
      for (int i = first; i < first + kPerComparison; ++i) group += " " + names[size_t(i)];
      CommandResult l = RunReport(std::string(form) + group);
      ASSERT_EQ(l.exitCode, 0) << form << group << "\n" << l.err;
      CommandResult w = RunReportExe(std::string(form) + group);
      ASSERT_EQ(w.exitCode, 0) << form << group << "\n" << w.err;
      NumbersCompared compared = CompareNumbersWithin(l.out, w.out);
      EXPECT_EQ(compared.mismatch, "") << form << group;
      EXPECT_NE(l.out.find("geometric"), std::string::npos) << l.out.substr(0, 400);
      comparisonsDiffering += compared.differing > 0;
    }
  }
  printf("documents written differently: %d of %d (%d numbers); comparisons: %d of %d\n", documentsDiffering, kRuns,
         numbersDiffering, comparisonsDiffering, 2 * kRuns / kPerComparison);
}

TEST_F(ReportExeCompareTest, CompareOfDllRunsIsTheLinuxProgramsOutput) {
  ASSERT_EQ(RunDll("speed -o a.txt").exitCode, 0);
  ASSERT_EQ(RunDll("speed -o b.txt").exitCode, 0);
  ASSERT_EQ(RunDll("memspeed -o m.txt").exitCode, 0);
  ASSERT_EQ(RunDll("cpuid").exitCode, 0);
  struct Case {
    std::string args;
    int status;
  };
  const std::vector<Case> cases = {
      {"compare a.txt b.txt", 0},
      {"compare --json a.txt b.txt", 0},
      {"compare a.txt b.txt m.txt", 0},
      {"compare --json m.txt a.txt", 0},
      {"compare a.txt - < b.txt", 0},
      {"compare a.txt Marnoscope.txt", 2},  // a CPUID report has no figures to compare
      {"compare a.txt none.txt", 2},
  };
  for (const Case& c : cases) {
    CommandResult linux = RunReport(c.args);
    ASSERT_EQ(linux.exitCode, c.status) << c.args << "\n" << linux.err;
    if (c.status == 0) {
      ASSERT_FALSE(linux.out.empty()) << c.args;
    }
    CommandResult windows = RunReportExe(c.args);
    EXPECT_EQ(windows.exitCode, c.status) << c.args << "\n" << windows.err;
    EXPECT_TRUE(SameWithNumbersWithin(linux.out, windows.out)) << c.args;
    EXPECT_EQ(WithoutCarriageReturns(windows.err), linux.err) << c.args;
  }
  EXPECT_NE(RunReportExe("compare a.txt b.txt").out.find("CPU.t1"), std::string::npos);
}

// gnuplot itself is a Linux program, which Wine starts without the pipes;
// a stand-in built for both answers each script with the script, so that
// equal pages show that the Windows program sent the same scripts, read the
// same charts back through its pipes and wrote the same page.
TEST_F(ReportExeCompareTest, HtmlAndPlotSendGnuplotTheLinuxProgramsScriptsAndWriteTheSamePage) {
  ASSERT_EQ(RunDll("speed -o a.txt").exitCode, 0);
  ASSERT_EQ(RunDll("speed -o b.txt").exitCode, 0);
  ASSERT_EQ(RunDll("cpuid").exitCode, 0);
  ScopedVariable winePath("WINEPATH", OnWineDriveZ(WindowsBuildDir() + "/stand-in"));
  const std::string linuxPath = "PATH=" + ShellQuote(MARNOSCOPE_STAND_IN_GNUPLOT_DIR) + ":/usr/bin:/bin ";
  struct Case {
    std::string command, output, inputs;
  };
  const std::vector<Case> cases = {
      {"html", "page.html", "Marnoscope.txt a.txt b.txt"},
      {"plot", "chart.svg", "a.txt b.txt"},
  };
  for (const Case& c : cases) {
    std::string args = c.command + " " + c.output + " " + c.inputs;
    CommandResult linux = RunShell(linuxPath + ShellQuote(MARNOSCOPE_REPORT) + " " + args);
    ASSERT_EQ(linux.exitCode, 0) << args << "\n" << linux.err;
    std::string expected = ReadWholeFile(c.output);
    ASSERT_EQ(unlink(c.output.c_str()), 0);
    EXPECT_NE(expected.find("set terminal svg"), std::string::npos) << expected.substr(0, 300);
    CommandResult windows = RunReportExe(args);
    EXPECT_EQ(windows.exitCode, 0) << args << "\n" << windows.err;
    EXPECT_EQ(windows.err, "") << args;
    EXPECT_TRUE(SameWithNumbersWithin(expected, ReadWholeFile(c.output))) << args;
    EXPECT_EQ(RunShell("ls -A").out, "Marnoscope.txt\na.txt\nb.txt\n" + c.output + "\n") << args;
    ASSERT_EQ(unlink(c.output.c_str()), 0);
  }
}

// Wine's PATH holds no gnuplot.exe; one in the current folder is not on
// PATH and is never run (it would touch ran.txt).
TEST_F(ReportExeCompareTest, WithoutGnuplotOnPathHtmlAndPlotFailAsOnLinux) {
  ASSERT_EQ(RunDll("speed -o a.txt").exitCode, 0);
  ASSERT_EQ(RunShell("printf '#!/bin/sh\\ntouch ran.txt\\n' > gnuplot.exe && chmod +x gnuplot.exe").exitCode, 0);
  for (const char* args : {"html page.html a.txt a.txt", "plot chart.svg a.txt a.txt"}) {
    CommandResult linux = RunShell("PATH=/nonexistent " + ShellQuote(MARNOSCOPE_REPORT) + " " + args);
    ASSERT_EQ(linux.exitCode, 1) << args << "\n" << linux.err;
    EXPECT_NE(linux.err.find("gnuplot-nox"), std::string::npos) << linux.err;
    CommandResult windows = RunReportExe(args);
    EXPECT_EQ(windows.exitCode, 1) << args;
    EXPECT_EQ(windows.out, "") << args;
    EXPECT_EQ(WithoutCarriageReturns(windows.err), linux.err) << args;
    EXPECT_EQ(RunShell("ls -A").out, "a.txt\ngnuplot.exe\n") << args;  // no page, no chart, no run
  }
}

// File names outside the ANSI code page: read, written and carried into the
// documents as UTF-8, as on Linux (Wine takes the names on its command line
// as UTF-8 in a UTF-8 locale).
TEST_F(ReportExeCompareTest, NamesOutsideTheAnsiCodePageAreReadAndWritten) {
  ASSERT_EQ(RunDll("speed -o a.txt").exitCode, 0);
  const std::string name = "r\xC3\xA9sum\xC3\xA9-\xD0\x96\xD1\x83\xD0\xBA.txt";  // résumé-Жук.txt
  ASSERT_EQ(rename("a.txt", name.c_str()), 0);
  ScopedVariable locale("LC_ALL", "C.UTF-8");
  for (const char* form : {"json", "csv", "prom", "compare"}) {
    std::string args = std::string(form) + " " + ShellQuote(name);
    if (args.rfind("compare", 0) == 0) args += " " + ShellQuote(name);
    CommandResult linux = RunReport(args);
    ASSERT_EQ(linux.exitCode, 0) << args << "\n" << linux.err;
    CommandResult windows = RunReportExe(args);
    EXPECT_EQ(windows.exitCode, 0) << args << "\n" << windows.err;
    EXPECT_TRUE(SameWithNumbersWithin(linux.out, windows.out)) << args;
    EXPECT_NE(windows.out.find(name), std::string::npos) << args;
  }
  const std::string missing = "\xD0\xBD\xD0\xB5\xD1\x82.txt";  // нет.txt
  CommandResult windows = RunReportExe("json " + ShellQuote(missing));
  EXPECT_EQ(windows.exitCode, 2);
  EXPECT_EQ(WithoutCarriageReturns(windows.err), RunReport("json " + ShellQuote(missing)).err);

  // A page written under such a name, replacing what was there.
  ScopedVariable winePath("WINEPATH", OnWineDriveZ(WindowsBuildDir() + "/stand-in"));
  const std::string page = "\xD1\x81\xD1\x82\xD1\x80.html";  // стр.html
  CommandResult linux = RunShell("PATH=" + ShellQuote(MARNOSCOPE_STAND_IN_GNUPLOT_DIR) + ":/usr/bin:/bin " +
                                 ShellQuote(MARNOSCOPE_REPORT) + " html " + ShellQuote(page) + " " + ShellQuote(name));
  ASSERT_EQ(linux.exitCode, 0) << linux.err;
  std::string expected = ReadWholeFile(page);
  ASSERT_EQ(truncate(page.c_str(), 0), 0);
  CommandResult html = RunReportExe("html " + ShellQuote(page) + " " + ShellQuote(name));
  EXPECT_EQ(html.exitCode, 0) << html.err;
  EXPECT_TRUE(SameWithNumbersWithin(expected, ReadWholeFile(page)));
  EXPECT_EQ(RunShell("ls -A").out, name + "\n" + page + "\n");
}
