// Shared test helpers.
#include "support/test_support.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened reads as "", the same as an empty one; a caller that must tell the
// two apart asks FileExists.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The real standard output while a capture is on, else -1. There is one slot, so captures cannot
// nest.
int savedStdout = -1;

}  // namespace

// Between single quotes the shell takes every character literally except the quote itself, which
// is written by closing, escaping and reopening: it's becomes 'it'\''s'. A quoted word can be
// quoted again for a shell within a shell.
std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// Both streams go to files, so a command that writes much to each cannot block on a full pipe. The
// parentheses make the redirections cover a whole list such as "a; b", and a command that reads
// its input finds the end at once.
CommandResult RunShell(const std::string& command) {
  char outName[] = "/tmp/marnoscope-out-XXXXXX";
  char errName[] = "/tmp/marnoscope-err-XXXXXX";
  int outFd = mkstemp(outName);
  int errFd = mkstemp(errName);
  // Only the names are needed from here on: the shell opens the files again by path.
  close(outFd);
  close(errFd);
  std::string full = "( " + command + " ) >" + outName + " 2>" + errName + " </dev/null";
  int status = system(full.c_str());
  CommandResult result;
  // Exit status 3 gives 3 and death by signal 9 gives 137; when neither case holds, exitCode keeps
  // its initial -1.
  if (WIFEXITED(status))
    result.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.exitCode = 128 + WTERMSIG(status);
  result.out = Slurp(outName);
  result.err = Slurp(errName);
  unlink(outName);
  unlink(errName);
  return result;
}

std::string ReadWholeFile(const std::string& path) { return Slurp(path); }

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A final newline ends the last line and starts no new one: "a\n\nb" and "a\n\nb\n" both give "a",
// "", "b", and "" gives no lines. Carriage returns stay in the lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

std::string WithoutCarriageReturns(std::string text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// The list is also empty when objdump is missing or fails, so an empty result does not show that
// there are no imports.
std::vector<std::string> ImportedDlls(const std::string& peFile) {
  std::vector<std::string> dlls;
  CommandResult dump = RunShell("i686-w64-mingw32-objdump -p " + ShellQuote(peFile));
  if (dump.exitCode != 0) return dlls;
  for (const std::string& line : SplitLines(dump.out)) {
    size_t at = line.find("DLL Name: ");
    // 10 is the length of "DLL Name: ".
    if (at != std::string::npos) dlls.push_back(line.substr(at + 10));
  }
  return dlls;
}

bool IsSystemDll(const std::string& dll) {
  return dll == "KERNEL32.dll" || dll == "msvcrt.dll" || dll == "USER32.dll" || dll == "ADVAPI32.dll";
}

// With processors 2 and 3 allowed this gives "taskset -c 2 ". Processor 0 is named when the
// affinity mask cannot be read.
std::string PinnedToOneCore() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int cpu = 0;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    while (cpu < CPU_SETSIZE - 1 && !CPU_ISSET(cpu, &set)) ++cpu;
  return "taskset -c " + std::to_string(cpu) + " ";
}

int StartHostOnPipe(const char* command, int* readEnd) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(MARNOSCOPE_HOST, MARNOSCOPE_HOST, command, static_cast<char*>(nullptr));
    // _exit, so that the child does not flush its copy of the parent's stdio buffers or run its
    // exit handlers.
    _exit(127);
  }
  // While the parent holds a write end, a reader of the pipe would never see its end after the
  // host exits.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  *readEnd = fds[0];
  // The caller now has to close the read end and wait for the process.
  return pid;
}

CommandResult RunHost(const std::string& args) {
  return RunShell(ShellQuote(MARNOSCOPE_HOST) + " " + args);
}

namespace {

std::string WineEnvironment() {
  return "WINEPREFIX=" + ShellQuote(MARNOSCOPE_WINEPREFIX) +
         " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
}

}  // namespace

std::string WindowsBuildDir() {
  std::string dll = MARNOSCOPE_DLL;
  return dll.substr(0, dll.rfind('/'));
}

// `path` must be absolute: "/tmp/a" becomes "Z:\tmp\a". The backslashes need ShellQuote on a
// command line.
std::string OnWineDriveZ(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
}

CommandResult RunDll(const std::string& args) {
  return RunShell(WineEnvironment() + "wine rundll32.exe " + ShellQuote(MARNOSCOPE_DLL) +
                  ",WinStart " + args);
}

CommandResult RunWindowsProgram(const std::string& exeName, const std::string& args) {
  return RunShell(WineEnvironment() + "wine " + ShellQuote(WindowsBuildDir() + "/" + exeName) + " " +
                  args);
}

CommandResult RunReportExe(const std::string& args) { return RunWindowsProgram("marnoscope-report.exe", args); }

std::string CaptureStdoutBegin() {
  // Text already buffered belongs to the real output and must leave before the descriptor is
  // switched.
  fflush(stdout);
  char name[] = "/tmp/marnoscope-capture-XXXXXX";
  int fd = mkstemp(name);
  savedStdout = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  close(fd);
  return name;
}

std::string CaptureStdoutEnd(const std::string& token) {
  // Flushed while the descriptor still leads to the file, or the end of the captured text would go
  // to the real output.
  fflush(stdout);
  dup2(savedStdout, STDOUT_FILENO);
  close(savedStdout);
  savedStdout = -1;
  std::string text = Slurp(token);
  unlink(token.c_str());
  return text;
}

void TempDirTest::SetUp() {
  char cwd[4096];
  previous_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
  char name[] = "/tmp/marnoscope-test-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  dir_ = name;
  ASSERT_EQ(chdir(dir_.c_str()), 0);
}

void TempDirTest::TearDown() {
  // Out of the directory before it goes: back where the test started or,
  // where that is closed to this user (a test run again as another user
  // starts in its caller's directory), to the root.
  if (chdir(previous_.c_str()) != 0 && chdir("/") != 0) return;
  // Removed here, not by rm: a test run again without a PATH has none.
  // Links inside are removed, never followed.
  std::error_code ignored;
  // dir_ is empty when SetUp could not make the directory.
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

namespace {

// The folder that ctest shares between the tests of one run, or "".
std::string SharedRunsBase() {
  const char* base = getenv("MARNOSCOPE_SHARED_RUNS");
  return base && *base ? base : "";
}

}  // namespace

std::string SharedRuns(const std::string& name,
                       const std::function<bool(const std::string& dir, std::string* why)>& make,
                       std::string* why) {
  const std::string base = SharedRunsBase();
  if (base.empty()) {
    char dir[] = "/tmp/marnoscope-runs-XXXXXX";
    if (!mkdtemp(dir)) {
      *why = std::string("mkdtemp: ") + strerror(errno);
      return "";
    }
    if (make(dir, why)) return dir;
    RunShell("rm -rf " + ShellQuote(dir));
    return "";
  }
  // 0755: the tests that run a program as another user read the runs too.
  mkdir(base.c_str(), 0755);
  const std::string lockPath = base + "/" + name + ".lock";
  // Close-on-exec, because a flock lasts until every copy of its descriptor is closed: a program
  // started by `make` that lived on would otherwise keep the lock.
  int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) {
    *why = "lock " + lockPath + ": " + strerror(errno);
    if (lock >= 0) close(lock);
    return "";
  }
  const std::string dir = base + "/" + name;
  const std::string made = base + "/" + name + ".made";
  std::string result = dir;
  // The marker is written only after `make` succeeds, so a folder without one is a leftover of an
  // interrupted attempt and is cleared first.
  if (!FileExists(made)) {
    RunShell("rm -rf " + ShellQuote(dir));
    if (mkdir(dir.c_str(), 0755) != 0) {
      *why = "mkdir " + dir + ": " + strerror(errno);
      result = "";
    } else if (make(dir, why)) {
      std::ofstream(made) << name << '\n';
    } else {
      RunShell("rm -rf " + ShellQuote(dir));
      result = "";
    }
  }
  close(lock);  // and with it the lock
  return result;
}

void ReleaseSharedRuns(const std::string& dir) {
  const std::string base = SharedRunsBase();
  // The slash keeps the match to whole folder names: with base "/t/runs", "/t/runs/a" stays but
  // "/t/runs2/a" is removed.
  if (dir.empty() || (!base.empty() && dir.rfind(base + "/", 0) == 0)) return;
  RunShell("rm -rf " + ShellQuote(dir));
}

std::string MissingForWindowsBuild(bool wine) {
  if (access(MARNOSCOPE_DLL, R_OK) != 0)
    return std::string("needs the windows build: no DLL at ") + MARNOSCOPE_DLL +
           " (cmake --preset windows && cmake --build --preset windows)";
  if (wine && RunShell("command -v wine").exitCode != 0) return "needs wine (Debian wine and wine32)";
  return "";
}

void WindowsBuildTest::SetUp() {
  TempDirTest::SetUp();
  // A failed ASSERT in the base SetUp returns only from that function, so its outcome is checked
  // here before going on.
  if (HasFatalFailure()) return;
  SKIP_WITHOUT_WINDOWS_BUILD();
}

void WineTest::SetUp() {
  WindowsBuildTest::SetUp();
  if (HasFatalFailure() || IsSkipped()) return;
  SKIP_WITHOUT_WINE();
}
