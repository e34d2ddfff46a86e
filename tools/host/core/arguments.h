// The host programs' own options, taken out of the arguments before the
// rest is joined into the command-line text for WinStart.
#pragma once

#include <string>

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
