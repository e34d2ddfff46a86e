// The host programs' own options, taken out of the arguments before the
// rest is joined into the command-line text for WinStart.
#pragma once

#include <string>

#include "entry/command_line.h"

struct HostArguments {
  enum class Action { kRun, kHelp, kVersion, kRefuse };
  Action action = Action::kRun;
  std::string text;   // the command-line text for WinStart
  bool quiet = false; // no hints after the run
  int runs = 1;       // how many times the command runs
  std::string error;  // for kRefuse: the one line that says why
};

// Sets of runs go up to this many.
inline constexpr int kMaxRuns = 100;

// Reads the arguments after the program name: "--help" or "--version"
// alone; else "--quiet" and "--runs N" (also "--runs=N") anywhere, and the
// other arguments joined with single spaces, as the command runner of
// Windows joins them.
HostArguments ReadHostArguments(int argc, const char* const* argv);

// Why `runs` runs of `command` (the command word as the library reads it)
// cannot be made, or "" when they can: only speed and memspeed write the
// result lines that a set of runs is made of.
std::string RunsRefusal(const std::string& command, int runs);

// What a host is to run: its own options, the library's reading of the
// command-line text (which command runs, which -o files it writes) and the
// file that receives the result lines, the last -o ("": standard output).
struct HostRun {
  HostArguments options;
  CommandLine line;
  std::string resultFile;
};

// Reads the arguments and answers what needs no run itself: --help (prints
// `usage`), --version, and a line it refuses (one line on standard error).
// Returns the status to end with, or -1 when `run` is to be run.
int PrepareHostRun(int argc, const char* const* argv, const std::string& usage, HostRun* run);
