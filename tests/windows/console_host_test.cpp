// marnoscope.exe, the console host of Marnoscope.dll, under Wine: it runs
// the DLL beside it as rundll32 does, with the probe's standard output on
// the console.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

std::string ConsoleHost() { return WindowsBuildDir() + "/marnoscope.exe"; }

std::string Wine(const std::string& pin) {
  return pin + "env WINEPREFIX=" + ShellQuote(MARNOSCOPE_WINEPREFIX) +
         " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' wine ";
}

// The kind of each line: its text with every run of digits as one N, so
// that two runs of the same benchmarks compare equal whatever they measured.
std::vector<std::string> LineKinds(const std::string& text) {
  std::vector<std::string> kinds;
  for (const std::string& line : SplitLines(WithoutCarriageReturns(text))) {
    std::string kind;
    for (size_t i = 0; i < line.size(); ++i) {
      if (isdigit(static_cast<unsigned char>(line[i]))) {
        kind += 'N';
        while (i + 1 < line.size() && isdigit(static_cast<unsigned char>(line[i + 1]))) ++i;
      } else {
        kind += line[i];
      }
    }
    kinds.push_back(kind);
  }
  return kinds;
}

}  // namespace

class ConsoleHostTest : public WineTest {};

TEST_F(ConsoleHostTest, VomodeShowsTheLinuxHostsLineOnTheConsole) {
  std::string pin = PinnedToOneCore();
  CommandResult native = RunShell(pin + ShellQuote(MARNOSCOPE_HOST) + " vomode");
  CommandResult console = RunShell(Wine(pin) + ShellQuote(ConsoleHost()) + " vomode");
  ASSERT_EQ(console.exitCode, 0) << console.err;
  EXPECT_EQ(console.out.rfind("cpuflags=", 0), 0u) << console.out;
  EXPECT_EQ(WithoutCarriageReturns(console.out), native.out);
}

TEST_F(ConsoleHostTest, HelpAndVersionAnswerLikeTheLinuxHost) {
  CommandResult version = RunShell(Wine("") + ShellQuote(ConsoleHost()) + " --version");
  EXPECT_EQ(version.exitCode, 0) << version.err;
  EXPECT_EQ(WithoutCarriageReturns(version.out), RunHost("--version").out);
  EXPECT_EQ(RunHost("--version").out, std::string("marnoscope ") + MARNOSCOPE_VERSION + "\n");

  // Every command and option line of the Linux host's help, but for its
  // pointer to the man page.
  CommandResult help = RunShell(Wine("") + ShellQuote(ConsoleHost()) + " --help");
  EXPECT_EQ(help.exitCode, 0) << help.err;
  std::string console = WithoutCarriageReturns(help.out);
  int compared = 0;
  for (const std::string& line : SplitLines(RunHost("--help").out)) {
    if (line.empty() || line.find("marnoscope(1)") != std::string::npos) continue;
    if (line.rfind("usage:", 0) == 0) {
      EXPECT_EQ(console.rfind(line + "\n", 0), 0u) << console;
      continue;
    }
    EXPECT_NE(console.find(line + "\n"), std::string::npos) << line << "\n" << console;
    ++compared;
  }
  // "Commands:" and its six lines, the two of -o, the two of --runs,
  // --quiet, --help, --version
  EXPECT_GE(compared, 14);
}

TEST_F(ConsoleHostTest, CpuidWritesTheReportThatRundll32Writes) {
  std::string pin = PinnedToOneCore();
  CommandResult viaRundll = RunShell(Wine(pin) + "rundll32.exe " + ShellQuote(MARNOSCOPE_DLL) +
                                     ",WinStart cpuid");
  ASSERT_EQ(viaRundll.exitCode, 0) << viaRundll.err;
  std::string expected = ReadWholeFile("Marnoscope.txt");
  ASSERT_EQ(unlink("Marnoscope.txt"), 0);

  CommandResult console = RunShell(Wine(pin) + ShellQuote(ConsoleHost()) + " cpuid");
  ASSERT_EQ(console.exitCode, 0) << console.err;
  EXPECT_EQ(WithoutCarriageReturns(console.out), "Marnoscope: cpuid\n");
  std::string report = ReadWholeFile("Marnoscope.txt");
  EXPECT_EQ(report.rfind("MaxMask=", 0), 0u) << report;
  EXPECT_EQ(report, expected);
}

TEST_F(ConsoleHostTest, SpeedWritesTheKindsOfLinesOfTheRundll32Run) {
  CommandResult viaRundll =
      RunShell(Wine("") + "rundll32.exe " + ShellQuote(MARNOSCOPE_DLL) + ",WinStart speed -o a.txt");
  ASSERT_EQ(viaRundll.exitCode, 0) << viaRundll.err;
  CommandResult console = RunShell(Wine("") + ShellQuote(ConsoleHost()) + " speed -o r.txt");
  ASSERT_EQ(console.exitCode, 0) << console.err;
  EXPECT_EQ(console.out, "");
  std::vector<std::string> expected = LineKinds(ReadWholeFile("a.txt"));
  std::vector<std::string> kinds = LineKinds(ReadWholeFile("r.txt"));
  ASSERT_GT(kinds.size(), 30u);
  EXPECT_EQ(kinds.front(), "CPU.tN N");
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(RunShell("ls -A").out, "a.txt\nr.txt\n");  // no scratch file left behind
}

TEST_F(ConsoleHostTest, MissingOrWrongDllIsOneErrorAndStatusOne) {
  // The host beside no DLL, then beside a DLL without WinStart, then beside
  // a file that is no DLL at all.
  ASSERT_EQ(RunShell("cp " + ShellQuote(ConsoleHost()) + " .").exitCode, 0);
  struct Case {
    std::string dll;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"", "cannot load"},
      {WindowsBuildDir() + "/not_marnoscope.dll", "it has no WinStart"},
      {"-", "cannot load"},
  };
  for (const Case& c : cases) {
    if (c.dll == "-") {
      ASSERT_EQ(RunShell("echo 'not a program' > Marnoscope.dll").exitCode, 0);
    } else if (!c.dll.empty()) {
      ASSERT_EQ(RunShell("cp " + ShellQuote(c.dll) + " Marnoscope.dll").exitCode, 0);
    }
    CommandResult run = RunShell(Wine("") + "./marnoscope.exe vomode");
    EXPECT_EQ(run.exitCode, 1) << c.says;
    EXPECT_EQ(run.out, "") << c.says;
    std::vector<std::string> lines = SplitLines(WithoutCarriageReturns(run.err));
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind("marnoscope: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("Marnoscope.dll"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
  }
}


