// Interrupted runs keep every line: SIGINT, SIGTERM and SIGHUP in each
// stage of memspeed (its lines into an -o file, and on standard output into
// a file, both fully buffered) and in each run of a set of speed runs. The
// host runs with a logger preloaded that appends whatever the run hands to
// its result stream to a log of its own, as the stream takes it: with the
// host stopped, the log is what the run had produced when the signal came,
// whether or not it had left the stream's buffer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/speed_lines.h"
#include "support/test_support.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MARNOSCOPE_SANITIZED 1
#else
#define MARNOSCOPE_SANITIZED 0
#endif

class InterruptedLinesTest : public TempDirTest {};

namespace {

size_t CountLines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The whole lines of the text, and where in it each run of a speed set
// starts (a CPU.t1 line after a line of another benchmark).
std::vector<size_t> SpeedRunStarts(const std::string& text) {
  std::vector<size_t> starts;
  bool inCpu = false;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    bool cpu = text.compare(at, 4, "CPU.") == 0;
    if (cpu && !inCpu && text.compare(at, 7, "CPU.t1 ") == 0) starts.push_back(at);
    inCpu = cpu;
  }
  return starts;
}

struct Interruption {
  std::vector<std::string> args;  // after the program name
  bool stdoutToFile = false;      // standard output into the result file
  std::string resultFile;         // where the lines go, in the case's directory
  int signal = SIGTERM;
  // Whether the run has got far enough, from the log so far.
  std::function<bool(const std::string& log)> ready;
  bool needScratch = false;  // and also has its scratch file at that moment
};

struct Outcome {
  bool stopped = false;  // the signal was sent
  bool scratchSeen = false;
  std::string logAtSignal;
  std::string finalLog;
  std::string file;
  bool fileThere = false;
  int status = 0;
  std::string leftBehind;  // names in the directory other than the result file
};

std::string ReadIfThere(const std::string& path, bool* there = nullptr) {
  struct stat node;
  bool exists = stat(path.c_str(), &node) == 0;
  if (there) *there = exists;
  return exists ? ReadWholeFile(path) : "";
}

// Runs the host in `dir` (which must exist) and interrupts it once the
// run is ready; the log is kept outside the directory.
Outcome Interrupt(const Interruption& c, const std::string& dir, const std::string& log) {
  Outcome out;
  std::vector<std::string> words = {MARNOSCOPE_HOST};
  words.insert(words.end(), c.args.begin(), c.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  // The environment, built before the fork.
  std::vector<std::string> env = {"LD_PRELOAD=" + std::string(MARNOSCOPE_STREAM_LOG_LIB),
                                  "MARNOSCOPE_STREAM_LOG=" + log,
                                  "MARNOSCOPE_STREAM_LOG_TARGET=" + c.resultFile};
  const char* asan = getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (entry.rfind("LD_PRELOAD=", 0) != 0 && entry.rfind("ASAN_OPTIONS=", 0) != 0) env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(&entry[0]);
  envp.push_back(nullptr);
  const std::string resultPath = dir + "/" + c.resultFile;

  pid_t pid = fork();
  if (pid == 0) {
    // The signals as a shell gives them to a command it starts (another
    // thread's system() may have this process ignoring SIGINT just now).
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (chdir(dir.c_str()) != 0) _exit(126);
    int errors = open("/dev/null", O_WRONLY);
    int output = c.stdoutToFile ? open(c.resultFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                : open("/dev/null", O_WRONLY);
    if (errors < 0 || output < 0 || dup2(errors, 2) < 0 || dup2(output, 1) < 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (pid < 0) return out;
  const std::string scratch = dir + "/Marnoscope_" + std::to_string(pid) + ".delete";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(400);
  while (!out.stopped && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {  // ended before it was ready
      out.status = status;
      out.finalLog = ReadIfThere(log);
      out.file = ReadIfThere(resultPath, &out.fileThere);
      return out;
    }
    if (!c.ready(ReadIfThere(log))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    kill(pid, SIGSTOP);
    waitpid(pid, &status, WUNTRACED);
    // Stopped: what the log holds now is what the run had produced.
    std::string now = ReadIfThere(log);
    bool scratch_there = FileExists(scratch);
    if (c.ready(now) && (!c.needScratch || scratch_there)) {
      out.logAtSignal = now;
      out.scratchSeen = scratch_there;
      kill(pid, c.signal);
      out.stopped = true;
    }
    kill(pid, SIGCONT);
  }
  if (!out.stopped) kill(pid, SIGKILL);
  waitpid(pid, &out.status, 0);
  out.finalLog = ReadIfThere(log);
  out.file = ReadIfThere(resultPath, &out.fileThere);
  out.leftBehind = RunShell("ls -A " + ShellQuote(dir) + " | grep -vx " + ShellQuote(c.resultFile)).out;
  return out;
}

// What every interruption must leave: the end by the signal, every line
// produced before it in the file and nothing that the run did not
// produce, the last line whole or read as cut short, and nothing else in
// the directory.
void ExpectKept(const Interruption& c, const Outcome& out, const std::string& dir) {
  ASSERT_TRUE(out.stopped) << "the run ended before it could be interrupted: " << out.finalLog;
  ASSERT_TRUE(WIFSIGNALED(out.status)) << "exit status " << WEXITSTATUS(out.status);
  EXPECT_EQ(WTERMSIG(out.status), c.signal);
  EXPECT_EQ(out.leftBehind, "");
  if (c.needScratch) {
    EXPECT_TRUE(out.scratchSeen);
  }
  if (out.logAtSignal.empty() && !out.fileThere) return;  // signalled before the library opened it
  ASSERT_TRUE(out.fileThere);
  EXPECT_GE(out.file.size(), out.logAtSignal.size())
      << CountLines(out.logAtSignal) << " lines produced, " << CountLines(out.file) << " in the file";
  EXPECT_EQ(out.finalLog.compare(0, out.file.size(), out.file), 0) << "the file:\n" << out.file;
  if (!out.file.empty() && out.file.back() != '\n') {
    CommandResult report = RunShell(ShellQuote(MARNOSCOPE_REPORT) + " json " + ShellQuote(dir + "/" + c.resultFile));
    EXPECT_NE(report.out.find("\"cut_short\": true"), std::string::npos) << report.out << report.err;
  }
}

// Where memspeed is stopped: in the middle of each of its stages (a line
// count of the log), the first before its first line.
const size_t kStageLines[] = {1, 17, 13, 13, 5, 5, 5, 5, 5, 5, 5};

}  // namespace

// One series of memspeed stops: a signal, and where the lines go. Each
// series is a test of its own, so that ctest gives each its own core.
struct MemspeedSeries {
  int signal;
  int signalIndex;
  bool stdoutToFile;
};

void PrintTo(const MemspeedSeries& series, std::ostream* os) {
  *os << strsignal(series.signal) << (series.stdoutToFile ? ", > m.txt" : ", -o m.txt");
}

class InterruptedMemspeedTest : public InterruptedLinesTest,
                                public ::testing::WithParamInterface<MemspeedSeries> {};

TEST_P(InterruptedMemspeedTest, InEveryStageEveryLineIsKept) {
  const MemspeedSeries& one = GetParam();
  size_t before = 0;
  for (size_t stage = 0; stage < sizeof kStageLines / sizeof kStageLines[0]; ++stage) {
    const size_t stop = before + kStageLines[stage] / 2;
    before += kStageLines[stage];
    // Under a sanitizer a memspeed run takes many times as long: there
    // each stage is stopped once for each way of writing, by one signal in
    // turn.
    if (MARNOSCOPE_SANITIZED && int(stage % 3) != (one.signalIndex + one.stdoutToFile) % 3) continue;
    SCOPED_TRACE(std::string(strsignal(one.signal)) + (one.stdoutToFile ? ", > m.txt" : ", -o m.txt") +
                 ", stopped at line " + std::to_string(stop));
    const std::string dir = dir_ + "/" + std::to_string(stage);
    const std::string log = dir + ".log";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    Interruption c;
    c.args = one.stdoutToFile ? std::vector<std::string>{"memspeed"}
                              : std::vector<std::string>{"memspeed", "-o", "m.txt"};
    c.stdoutToFile = one.stdoutToFile;
    c.resultFile = "m.txt";
    c.signal = one.signal;
    auto started = std::chrono::steady_clock::now();
    // Before the first line: once the host has been going a moment.
    c.ready = [stop, started](const std::string& text) {
      if (stop == 0) return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(150);
      return CountLines(text) >= stop;
    };
    Outcome out = Interrupt(c, dir, log);
    ExpectKept(c, out, dir);
    // Stopped in the stage, the lines before it are all in the file.
    EXPECT_GE(CountLines(out.file), stop);
    // Its whole lines are those of a memspeed run.
    std::string whole = out.file.substr(0, out.file.empty() ? 0 : out.file.rfind('\n') + 1);
    std::vector<std::string> patterns = MemSpeedPatterns(false);
    patterns.resize(std::min(patterns.size(), CountLines(whole)));
    if (!whole.empty()) {
      EXPECT_EQ(LinesMismatch(whole, patterns), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, InterruptedMemspeedTest,
                         ::testing::Values(MemspeedSeries{SIGINT, 0, false}, MemspeedSeries{SIGINT, 0, true},
                                           MemspeedSeries{SIGTERM, 1, false}, MemspeedSeries{SIGTERM, 1, true},
                                           MemspeedSeries{SIGHUP, 2, false}, MemspeedSeries{SIGHUP, 2, true}),
                         [](const ::testing::TestParamInfo<MemspeedSeries>& info) {
                           std::string name = sigabbrev_np(info.param.signal);
                           return name + (info.param.stdoutToFile ? "OnStandardOutputToAFile" : "ToAnOutputFile");
                         });

// A set of three speed runs: interrupted in its first, second and third
// run, the complete runs stay whole before the lines of the current one,
// and no scratch file is left, also when the file churn of the second run
// is interrupted. Each stop is a test of its own.
struct SpeedSetStop {
  int signal;
  size_t run;          // from 1
  const char* prefix;  // a line of this benchmark of that run is in
  bool needScratch;
};

void PrintTo(const SpeedSetStop& stop, std::ostream* os) {
  *os << strsignal(stop.signal) << " in run " << stop.run;
}

class InterruptedSpeedSetTest : public InterruptedLinesTest,
                                public ::testing::WithParamInterface<SpeedSetStop> {};

TEST_P(InterruptedSpeedSetTest, KeepsItsCompleteRunsAndTheCurrentLines) {
  const SpeedSetStop& stop = GetParam();
  SCOPED_TRACE(std::string(strsignal(stop.signal)) + " in run " + std::to_string(stop.run));
  Interruption c;
  c.args = {"speed", "--runs", "3", "-o", "r.txt"};
  c.resultFile = "r.txt";
  c.signal = stop.signal;
  c.needScratch = stop.needScratch;
  c.ready = [&stop](const std::string& text) {
    std::vector<size_t> starts = SpeedRunStarts(text);
    if (starts.size() < stop.run) return false;
    size_t at = starts[stop.run - 1];
    return text.find(std::string("\n") + stop.prefix, at) != std::string::npos;
  };
  const std::string dir = dir_ + "/set";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  Outcome out = Interrupt(c, dir, dir + ".log");
  ExpectKept(c, out, dir);
  // The runs before the current one are whole: the file holds them up to
  // where the current run began, each with the lines of a speed run.
  std::vector<size_t> starts = SpeedRunStarts(out.logAtSignal);
  ASSERT_GE(starts.size(), stop.run);
  starts.push_back(out.file.size());
  for (size_t run = 0; run + 1 < stop.run; ++run) {
    std::string text = out.file.substr(starts[run], starts[run + 1] - starts[run]);
    std::vector<std::string> lines = SplitLines(text);
    ASSERT_GE(lines.size(), 67u) << text;
    std::string head;
    for (size_t i = 0; i < 66; ++i) head += lines[i] + "\n";
    EXPECT_EQ(LinesMismatch(head, Concatenated({CpuSpeedPatterns(), FileSpeedPatterns(), MemSpeedPatterns(true)})),
              "")
        << text;
    // Then the volume reads' lines, to the last.
    for (size_t i = 66; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("IO.", 0), 0u) << text;
    EXPECT_EQ(text.back(), '\n');
  }
}

INSTANTIATE_TEST_SUITE_P(, InterruptedSpeedSetTest,
                         ::testing::Values(SpeedSetStop{SIGTERM, 1, "MEM.", false},
                                           SpeedSetStop{SIGINT, 2, "FILE.", true},
                                           SpeedSetStop{SIGHUP, 3, "CPU.t2", false}),
                         [](const ::testing::TestParamInfo<SpeedSetStop>& info) {
                           return std::string(sigabbrev_np(info.param.signal)) + "InRun" +
                                  std::to_string(info.param.run);
                         });
