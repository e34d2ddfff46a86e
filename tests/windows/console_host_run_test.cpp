// marnoscope.exe around its runs, under Wine: Ctrl-C in the middle of a
// set of runs, the progress line on a real console (tmux), and the hints
// after a run, each from its real cause.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/memspeed_lines.h"
#include "support/speed_lines.h"
#include "support/test_support.h"
#include "support/tmux_session.h"

namespace {

std::string ConsoleHost() { return WindowsBuildDir() + "/marnoscope.exe"; }

std::string Wine() {
  return "env WINEPREFIX=" + ShellQuote(MARNOSCOPE_WINEPREFIX) + " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' wine ";
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Every line of `text` ends with CR LF, as the DLL's text-mode streams
// write them, and none has a CR of its own.
bool AllLinesCrLf(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
  }
  return text.empty() || text.back() == '\n';
}

// Where the speed runs in `lines` begin: the index of each CPU.t1 line
// that follows no CPU line.
std::vector<size_t> RunStarts(const std::vector<std::string>& lines) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("CPU.t1 ", 0) == 0 && (i == 0 || lines[i - 1].rfind("CPU.", 0) != 0)) starts.push_back(i);
  return starts;
}

// The speed suite's lines up to the volume, then its volume lines: their
// own, or the failure line of the volume that Wine refuses.
std::string SpeedRunMismatch(const std::vector<std::string>& lines) {
  std::vector<std::string> before = Concatenated({CpuSpeedPatterns(), FileSpeedPatterns(), MemSpeedPatterns(true)});
  if (lines.size() <= before.size()) return "only " + std::to_string(lines.size()) + " lines";
  std::string head;
  for (size_t i = 0; i < before.size(); ++i) head += lines[i] + "\n";
  std::string mismatch = LinesMismatch(head, before);
  if (!mismatch.empty()) return mismatch;
  for (size_t i = before.size(); i < lines.size(); ++i)
    if (lines[i].rfind("IO.", 0) != 0) return "not a volume line: " + lines[i];
  return lines.size() - before.size() <= 5 ? "" : "too many volume lines";
}

// The Wine process of marnoscope.exe whose arguments after the program
// are `args`, or -1.
pid_t ProcessWithArguments(const std::vector<std::string>& args) {
  CommandResult list = RunShell("ls /proc");
  for (const std::string& entry : SplitLines(list.out)) {
    if (entry.empty() || entry.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line = FileExists("/proc/" + entry + "/cmdline") ? ReadWholeFile("/proc/" + entry + "/cmdline") : "";
    std::vector<std::string> words;
    for (size_t start = 0, end; (end = line.find('\0', start)) != std::string::npos; start = end + 1)
      words.push_back(line.substr(start, end - start));
    while (!words.empty() && words.back().empty()) words.pop_back();  // Wine pads its command line
    if (words.size() == args.size() + 1 && words[0].find("marnoscope.exe") != std::string::npos &&
        std::equal(args.begin(), args.end(), words.begin() + 1))
      return pid_t(std::stol(entry));
  }
  return -1;
}

}  // namespace

class ConsoleHostRunTest : public WineTest {};

// The interrupt comes as SIGINT to the Wine process of marnoscope.exe,
// which Wine hands to the program as a console control event
// (CTRL_C_EVENT). It runs from cmd.exe, which shows the whole status.
TEST_F(ConsoleHostRunTest, CtrlCInTheChurnOfTheSecondRunKeepsEveryLineAndLeavesNoScratchFile) {
  // A name of this test's own, by which to find the process.
  const std::string name = "r" + std::to_string(getpid()) + ".txt";
  const std::string command = "exec " + Wine() + "cmd /c " +
                              ShellQuote(OnWineDriveZ(ConsoleHost()) + " speed --runs 2 -o " + name +
                                         " & echo status %errorlevel%") +
                              " > out.txt 2> err.txt";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The second run's churn: its first FILE.t1 line is in, more are coming
  // (the stream is unbuffered, so what is in the file is what was written).
  std::string before;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  while (std::chrono::steady_clock::now() < deadline) {
    before = FileExists(name) ? ReadWholeFile(name) : "";
    if (CountOf(before, "FILE.t1 ") >= 5) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_t host = ProcessWithArguments({"speed", "--runs", "2", "-o", name});
  EXPECT_GT(host, 0);
  if (host > 0) {
    EXPECT_EQ(kill(host, SIGINT), 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_GE(CountOf(before, "FILE.t1 "), 5u) << before;

  EXPECT_TRUE(WIFEXITED(status)) << status;
  // STATUS_CONTROL_C_EXIT, as cmd.exe prints it.
  EXPECT_EQ(WithoutCarriageReturns(ReadWholeFile("out.txt")), "status " + std::to_string(int32_t(0xC000013A)) + "\n");
  std::string after = ReadWholeFile(name);
  EXPECT_EQ(after.compare(0, before.size(), before), 0) << "lost lines:\n" << before << "\nnow:\n" << after;
  // Whole lines; at most the last one cut off.
  std::string whole = after.substr(0, after.rfind('\n') + 1);
  EXPECT_TRUE(AllLinesCrLf(whole)) << after;
  std::vector<std::string> lines = SplitLines(WithoutCarriageReturns(whole));
  std::vector<size_t> starts = RunStarts(lines);
  ASSERT_EQ(starts.size(), 2u) << after;
  // The first run whole, the second as far as it came.
  EXPECT_EQ(SpeedRunMismatch(std::vector<std::string>(lines.begin(), lines.begin() + starts[1])), "") << after;
  std::vector<std::string> second(lines.begin() + starts[1], lines.end());
  std::string secondText;
  for (const std::string& line : second) secondText += line + "\n";
  std::vector<std::string> patterns = Concatenated({CpuSpeedPatterns(), FileSpeedPatterns(), MemSpeedPatterns(true)});
  ASSERT_LT(second.size(), patterns.size()) << secondText;
  patterns.resize(second.size());
  EXPECT_EQ(LinesMismatch(secondText, patterns), "") << secondText;
  // No scratch file of the interrupted child, no hint, no progress line.
  EXPECT_EQ(RunShell("ls -A").out, "err.txt\nout.txt\n" + name + "\n");
  EXPECT_EQ(ReadWholeFile("err.txt"), "");
}

// In a terminal, the console of the Wine program: the line of each run of
// a set, cleared at the end, never in the result file, which holds both
// runs whole.
TEST_F(ConsoleHostRunTest, ProgressOfASetOfRunsOnTheConsole) {
  MARNOSCOPE_SKIP_WITHOUT(HaveTmux(), "needs tmux");
  TmuxSession session("cd " + ShellQuote(dir_) + " && " + Wine() + ShellQuote(ConsoleHost()) +
                      " memspeed --runs 2 -o m.txt");
  ASSERT_TRUE(session.started());
  std::vector<std::string> seen;
  std::string finalScreen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string screen = session.Screen();
    if (screen.find("status=") != std::string::npos) {
      finalScreen = screen;
      break;
    }
    for (const std::string& line : SplitLines(screen))
      if (line.rfind("memspeed: run ", 0) == 0 && (seen.empty() || seen.back() != line)) seen.push_back(line);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(session.WaitForStatus(5), 0) << finalScreen;
  bool first = false, second = false;
  for (const std::string& line : seen) {
    first = first || line.rfind("memspeed: run 1 of 2, ", 0) == 0;
    second = second || line.rfind("memspeed: run 2 of 2, ", 0) == 0;
    EXPECT_NE(line.find(" lines, about "), std::string::npos) << line;
  }
  EXPECT_TRUE(first && second) << ::testing::PrintToString(seen);
  EXPECT_EQ(finalScreen.find("memspeed: "), std::string::npos) << finalScreen;

  std::string text = ReadWholeFile("m.txt");
  EXPECT_TRUE(AllLinesCrLf(text));
  std::string plain = WithoutCarriageReturns(text);
  EXPECT_EQ(plain.find("memspeed"), std::string::npos);
  std::vector<std::string> twice = Concatenated({MemSpeedPatterns(false), MemSpeedPatterns(false)});
  EXPECT_EQ(LinesMismatch(plain, twice), "") << plain;
}

// gle=5 from the current directory: under Wine it lies on drive Z: (this
// machine's /), a drive with no volume of its own to open. The -o file in
// a folder that does not exist sends the lines of both runs to standard
// output, whence the hints read them; each hint comes once.
TEST_F(ConsoleHostRunTest, HintsOfASetOfRunsOnStandardOutputComeOnce) {
  CommandResult run = RunShell(Wine() + ShellQuote(ConsoleHost()) + " speed --runs 2 -o 'nodir\\r.txt'");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(FileExists("nodir"));
  EXPECT_TRUE(AllLinesCrLf(run.out));
  std::vector<std::string> lines = SplitLines(WithoutCarriageReturns(run.out));
  std::vector<size_t> starts = RunStarts(lines);
  ASSERT_EQ(starts.size(), 2u) << run.out;
  EXPECT_EQ(SpeedRunMismatch(std::vector<std::string>(lines.begin(), lines.begin() + starts[1])), "") << run.out;
  EXPECT_EQ(SpeedRunMismatch(std::vector<std::string>(lines.begin() + starts[1], lines.end())), "") << run.out;
  ASSERT_NE(run.out.find("IO.t1 FAIL gle=5\r\n"), std::string::npos) << run.out;

  std::vector<std::string> hints = SplitLines(WithoutCarriageReturns(run.err));
  ASSERT_EQ(hints.size(), 2u) << run.err;
  EXPECT_EQ(hints[0], "marnoscope: -o nodir\\r.txt: the file could not be opened for writing (its folder nodir "
                     "does not exist), so the result lines went to standard output");
  // Wine's token is elevated or not as its prefix has it; either way the
  // hint names the volume.
  EXPECT_EQ(hints[1].rfind("marnoscope: IO.t1 FAIL gle=5: ", 0), 0u) << hints[1];
  EXPECT_NE(hints[1].find("\\\\.\\Z:, the volume that holds the current directory,"), std::string::npos) << hints[1];
  EXPECT_NE(hints[1].find("elevated prompt"), std::string::npos) << hints[1];
  EXPECT_EQ(RunShell("ls -A").out, "");
}

// Marnoscope.txt in the way: the hint after cpuid, none with --quiet.
TEST_F(ConsoleHostRunTest, AReportFileInTheWayAndQuiet) {
  ASSERT_EQ(mkdir("Marnoscope.txt", 0755), 0);
  CommandResult run = RunShell(Wine() + ShellQuote(ConsoleHost()) + " cpuid");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string err = WithoutCarriageReturns(run.err);
  const std::string hint =
      "marnoscope: Marnoscope.txt was not written: a directory of that name is in the way; remove or rename it\n";
  ASSERT_GE(err.size(), hint.size()) << err;
  EXPECT_EQ(err.substr(err.size() - hint.size()), hint);
  EXPECT_EQ(CountOf(err, "marnoscope: "), 1u) << err;

  CommandResult quiet = RunShell(Wine() + ShellQuote(ConsoleHost()) + " --quiet cpuid");
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(WithoutCarriageReturns(quiet.err), err.substr(0, err.size() - hint.size()));

  // And --runs only for the commands that write result lines.
  CommandResult refused = RunShell(Wine() + ShellQuote(ConsoleHost()) + " --runs 2 cpuid");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(WithoutCarriageReturns(refused.err),
            "marnoscope: --runs 2: only speed and memspeed make sets of runs, not cpuid\n");
  EXPECT_EQ(refused.out, "");
}
