// marnoscope-report.exe compare, html and plot under Wine: the comparison
// of the DLL's runs is the Linux program's, and without a gnuplot.exe on
// PATH the charts fail as on Linux without gnuplot.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

}  // namespace

class ReportExeCompareTest : public WineTest {};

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
    EXPECT_EQ(windows.out, linux.out) << c.args;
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
    EXPECT_EQ(ReadWholeFile(c.output), expected) << args;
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
    EXPECT_EQ(windows.out, linux.out) << args;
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
  EXPECT_EQ(ReadWholeFile(page), expected);
  EXPECT_EQ(RunShell("ls -A").out, name + "\n" + page + "\n");
}
