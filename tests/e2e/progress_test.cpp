// The host's progress line under a real terminal (tmux): shown while
// speed or memspeed writes its lines to a file, cleared at the end, never
// in the result file, and nothing of it without a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <thread>

#include "support/prerequisite.h"
#include "support/speed_lines.h"
#include "support/test_support.h"
#include "support/tmux_session.h"

class ProgressTest : public TempDirTest {};

namespace {

// The line's shape: every number replaced by N, so that two runs compare.
std::string Shape(const std::string& text) {
  std::string shape;
  for (size_t i = 0; i < text.size(); ++i) {
    if (isdigit((unsigned char)text[i])) {
      while (i + 1 < text.size() && isdigit((unsigned char)text[i + 1])) ++i;
      shape += 'N';
    } else {
      shape += text[i];
    }
  }
  return shape;
}

bool IsProgress(const std::string& screen, const std::string& command) {
  return screen.find(command + ": ") != std::string::npos && screen.find(" lines, about ") != std::string::npos;
}

struct Watched {
  std::vector<std::string> progressLines;  // distinct progress lines seen
  std::string finalScreen;
  int status = -1;
};

// Reads the screen every 100 ms until the command has printed its status.
Watched WatchRun(const TmuxSession& session, const std::string& command, double seconds) {
  Watched watched;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string screen = session.Screen();
    if (screen.find("status=") != std::string::npos) {
      watched.finalScreen = screen;
      watched.status = session.WaitForStatus(1);
      return watched;
    }
    if (IsProgress(screen, command)) {
      std::string line = screen.substr(0, screen.find('\n'));
      if (watched.progressLines.empty() || watched.progressLines.back() != line)
        watched.progressLines.push_back(line);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return watched;
}

struct ProgressCase {
  std::string command;
  std::vector<std::string> patterns;  // the result file's lines
  double seconds;
};

}  // namespace

TEST_F(ProgressTest, ShownOnATerminalClearedAtTheEndAndNeverInTheResults) {
  MARNOSCOPE_SKIP_WITHOUT(HaveTmux(), "needs tmux");
  // The volume lines depend on what holds the temporary directory (a disk
  // that root may read, tmpfs, a disk this machine refuses): here they only
  // have to be volume lines; the volume tests check them on a volume of
  // their own.
  const ProgressCase cases[] = {
      {"memspeed", MemSpeedPatterns(false), 120},
      {"speed", Concatenated({CpuSpeedPatterns(), FileSpeedPatterns(), MemSpeedPatterns(true)}), 300},
  };
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.command);
    // (--quiet: the volume reads' hint would stand on the screen after the run.)
    TmuxSession session("cd " + ShellQuote(dir_) + " && " + ShellQuote(MARNOSCOPE_HOST) + " --quiet " + c.command +
                        " -o r.txt");
    ASSERT_TRUE(session.started());
    Watched watched = WatchRun(session, c.command, c.seconds);
    ASSERT_EQ(watched.status, 0) << watched.finalScreen;
    // Several different lines: it moved on while the run went.
    EXPECT_GE(watched.progressLines.size(), 3u);
    for (const std::string& line : watched.progressLines) {
      EXPECT_NE(line.find(" of "), std::string::npos) << line;
      EXPECT_NE(line.find(" s left"), std::string::npos) << line;
    }
    // Cleared: the screen holds the status line and nothing else.
    EXPECT_EQ(watched.finalScreen.substr(0, watched.finalScreen.find_first_not_of("\n")), "");
    EXPECT_FALSE(IsProgress(watched.finalScreen, c.command)) << watched.finalScreen;
    EXPECT_EQ(watched.finalScreen.find_first_not_of('\n', watched.finalScreen.find("status=0") + 8),
              std::string::npos)
        << watched.finalScreen;

    std::string withTerminal = ReadWholeFile("r.txt");
    std::vector<std::string> lines = SplitLines(withTerminal);
    ASSERT_GE(lines.size(), c.patterns.size()) << withTerminal;
    std::string head;
    for (size_t i = 0; i < c.patterns.size(); ++i) head += lines[i] + "\n";
    EXPECT_EQ(LinesMismatch(head, c.patterns), "") << withTerminal;
    if (c.command == "speed") {
      EXPECT_GT(lines.size(), c.patterns.size()) << "no volume line\n" << withTerminal;
      for (size_t i = c.patterns.size(); i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("IO.", 0), 0u) << lines[i];
    } else {
      EXPECT_EQ(lines.size(), c.patterns.size()) << withTerminal;
    }

    // The same run without a terminal: nothing on standard error, and the
    // file has the same lines.
    CommandResult plain = RunHost("--quiet " + c.command + " -o q.txt");
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(Shape(ReadWholeFile("q.txt")), Shape(withTerminal));
  }
}

TEST_F(ProgressTest, NoLineWhenTheResultsComeToTheTerminal) {
  MARNOSCOPE_SKIP_WITHOUT(HaveTmux(), "needs tmux");
  // The named file cannot be opened: the lines go to standard output, the
  // same terminal, and must stand there alone.
  TmuxSession session("cd " + ShellQuote(dir_) + " && " + ShellQuote(MARNOSCOPE_HOST) +
                      " --quiet memspeed -o missing/r.txt | tail -n 3");
  ASSERT_TRUE(session.started());
  Watched watched = WatchRun(session, "memspeed", 120);
  ASSERT_EQ(watched.status, 0) << watched.finalScreen;
  EXPECT_TRUE(watched.progressLines.empty()) << watched.progressLines.front();
  EXPECT_EQ(watched.finalScreen.rfind("MEM.Para64.4B ", 0), 0u) << watched.finalScreen;
}

TEST_F(ProgressTest, CtrlCDuringTheFileChurnEndsTheRunCleanly) {
  MARNOSCOPE_SKIP_WITHOUT(HaveTmux(), "needs tmux");
  TmuxSession session("cd " + ShellQuote(dir_) + " && " + ShellQuote(MARNOSCOPE_HOST) + " speed -o r.txt");
  ASSERT_TRUE(session.started());
  // Wait for the file churn: the eight CPU lines are in.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (SplitLines(ReadWholeFile("r.txt")).size() < 9 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the file churn never began";
  session.SendKeys("C-c");
  int status = session.WaitForStatus(30);
  std::string screen = session.Screen();
  EXPECT_EQ(status, 130) << screen;
  EXPECT_FALSE(IsProgress(screen, "speed")) << screen;

  std::string text = ReadWholeFile("r.txt");
  std::vector<std::string> lines = SplitLines(text);
  ASSERT_GE(lines.size(), 9u);
  std::vector<std::string> patterns = Concatenated({CpuSpeedPatterns(), FileSpeedPatterns()});
  patterns.resize(lines.size() < patterns.size() ? lines.size() : patterns.size());
  EXPECT_EQ(LinesMismatch(text, patterns), "") << text;
  EXPECT_EQ(RunShell("ls -A | grep -v '^tmux-[0-9]*\\.sock$' | grep -v '^r.txt$'").out, "");
}

// A set of two speed runs on a terminal: the line says which run it is on;
// Ctrl-C in the file churn of the second run keeps the first run whole and
// the lines of the second, and leaves no scratch file.
TEST_F(ProgressTest, ASetOfRunsSaysWhichRunAndCtrlCInTheSecondKeepsTheFirst) {
  MARNOSCOPE_SKIP_WITHOUT(HaveTmux(), "needs tmux");
  TmuxSession session("cd " + ShellQuote(dir_) + " && " + ShellQuote(MARNOSCOPE_HOST) +
                      " --quiet speed --runs 2 -o r.txt");
  ASSERT_TRUE(session.started());
  std::vector<std::string> seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  bool inSecondChurn = false;
  while (!inSecondChurn && std::chrono::steady_clock::now() < deadline) {
    std::string screen = session.Screen();
    ASSERT_EQ(screen.find("status="), std::string::npos) << "ended before the second run's file churn:\n" << screen;
    std::string line = screen.substr(0, screen.find('\n'));
    if (IsProgress(line, "speed") && (seen.empty() || seen.back() != line)) seen.push_back(line);
    inSecondChurn = line.rfind("speed: run 2 of 2, file churn, ", 0) == 0 && line.find(", 0 of ") == std::string::npos;
    if (!inSecondChurn) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(inSecondChurn) << ::testing::PrintToString(seen);
  session.SendKeys("C-c");
  int status = session.WaitForStatus(30);
  std::string screen = session.Screen();
  EXPECT_EQ(status, 130) << screen;
  EXPECT_FALSE(IsProgress(screen, "speed")) << screen;
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().rfind("speed: run 1 of 2, ", 0), 0u) << seen.front();
  for (const std::string& line : seen) EXPECT_EQ(line.rfind("speed: run ", 0), 0u) << line;

  // The first run whole: its CPU, file and memory lines, then its volume
  // lines; then the second run's CPU lines and file churn lines so far.
  std::vector<std::string> lines = SplitLines(ReadWholeFile("r.txt"));
  const std::vector<std::string> head = Concatenated({CpuSpeedPatterns(), FileSpeedPatterns(), MemSpeedPatterns(true)});
  size_t second = 0;
  for (size_t i = head.size(); i < lines.size() && second == 0; ++i)
    if (lines[i].rfind("CPU.", 0) == 0) second = i;
  ASSERT_GT(second, head.size()) << ReadWholeFile("r.txt");
  std::string first;
  for (size_t i = 0; i < head.size(); ++i) first += lines[i] + "\n";
  EXPECT_EQ(LinesMismatch(first, head), "");
  for (size_t i = head.size(); i < second; ++i) EXPECT_EQ(lines[i].rfind("IO.", 0), 0u) << lines[i];
  std::string rest;
  for (size_t i = second; i < lines.size(); ++i) rest += lines[i] + "\n";
  std::vector<std::string> patterns = Concatenated({CpuSpeedPatterns(), FileSpeedPatterns()});
  ASSERT_GT(lines.size() - second, 8u);
  patterns.resize(std::min(patterns.size(), lines.size() - second));
  EXPECT_EQ(LinesMismatch(rest, patterns), "") << rest;
  EXPECT_EQ(RunShell("ls -A | grep -v '^tmux-[0-9]*\\.sock$' | grep -v '^r.txt$'").out, "");
}
