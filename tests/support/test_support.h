// Helpers shared by the tests: a fresh current directory per test, running
// a command, reading files.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/prerequisite.h"

struct CommandResult {
  int exitCode = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs `command` through /bin/sh in the current directory.
CommandResult RunShell(const std::string& command);

// Quotes a word for /bin/sh.
std::string ShellQuote(const std::string& word);

std::string ReadWholeFile(const std::string& path);
bool FileExists(const std::string& path);
std::vector<std::string> SplitLines(const std::string& text);
std::string WithoutCarriageReturns(std::string text);

// "taskset -c N " for the first processor this process may run on: a
// command prefix that pins two runs to the same core, so that they read the
// same processor's CPUID.
std::string PinnedToOneCore();

// The DLLs that a Windows program or DLL imports, as objdump -p names them.
std::vector<std::string> ImportedDlls(const std::string& peFile);
// Whether Windows itself ships `dll` (the only imports our programs may have).
bool IsSystemDll(const std::string& dll);

// Starts the host program with the one argument `command` and its standard
// output on a pipe; returns its pid (or -1) and the pipe's read end in
// *readEnd.
int StartHostOnPipe(const char* command, int* readEnd);

// Runs the host program with `args` (already a shell word list).
CommandResult RunHost(const std::string& args);

// Runs `wine rundll32.exe Marnoscope.dll,WinStart ARGS` in the current
// directory, with the tests' Wine prefix.
CommandResult RunDll(const std::string& args);

// The windows build's folder, where the DLL and its programs are.
std::string WindowsBuildDir();
// Runs a Windows program of the windows build (next to the DLL) under
// Wine, in the current directory.
CommandResult RunWindowsProgram(const std::string& exeName, const std::string& args);
// Runs marnoscope-report.exe that way.
CommandResult RunReportExe(const std::string& args);
// The Windows path of Wine's drive Z: (this machine's /) for `path`.
std::string OnWineDriveZ(const std::string& path);

// A folder of runs that several tests read, made once. ctest runs each
// test in a process of its own: there MARNOSCOPE_SHARED_RUNS names a folder
// that ctest empties before the tests and removes after them, and the first
// test to ask for `name` makes it there, under a lock, while the others
// wait for it and then find it made. Without that variable (a test program
// run by hand) each process makes its own in a new temporary folder.
// `make` fills the folder it is given, or returns false with the reason;
// then nothing is kept, and the next test to ask makes it anew. Returns the
// folder, or "" with *why set.
std::string SharedRuns(const std::string& name,
                       const std::function<bool(const std::string& dir, std::string* why)>& make,
                       std::string* why);
// Done with a folder of SharedRuns: removed when it was this process's own.
void ReleaseSharedRuns(const std::string& dir);

// Captures what the process writes to standard output while `body` runs.
template <typename F>
std::string CaptureStdout(F body);
std::string CaptureStdoutBegin();
std::string CaptureStdoutEnd(const std::string& token);

// Each test of a fixture derived from this one runs in a new, empty
// current directory, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string dir_;

 private:
  std::string previous_;
};

// What the tests of the windows build lack on this machine: "" when the
// windows preset is built (the DLL is there) and, with `wine`, Wine is on
// the PATH; else the reason.
std::string MissingForWindowsBuild(bool wine);
#define SKIP_WITHOUT_WINDOWS_BUILD() \
  MARNOSCOPE_SKIP_WITHOUT(MissingForWindowsBuild(false).empty(), MissingForWindowsBuild(false))
#define SKIP_WITHOUT_WINE() \
  MARNOSCOPE_SKIP_WITHOUT(MissingForWindowsBuild(true).empty(), MissingForWindowsBuild(true))

// Tests of the windows build's files, as TempDirTest; skipped with the
// reason where the windows preset is not built (a failure under CI).
class WindowsBuildTest : public TempDirTest {
 protected:
  void SetUp() override;
};

// Tests that run the windows build under Wine: also skipped where Wine is
// missing.
class WineTest : public WindowsBuildTest {
 protected:
  void SetUp() override;
};

template <typename F>
std::string CaptureStdout(F body) {
  std::string token = CaptureStdoutBegin();
  body();
  return CaptureStdoutEnd(token);
}
