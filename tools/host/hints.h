// The hints after a run: one plain line on standard error for each cause
// that left figures of the run missing or failed, naming the cause and what
// to do about it.
#pragma once

#include <ctime>
#include <string>
#include <vector>

struct FinishedRun {
  std::string command;     // the command word, as the library read it
  std::string resultFile;  // the name of the last "-o", "" for none
  std::string stdoutText;  // what the run wrote to standard output
  timespec started{};      // CLOCK_REALTIME_COARSE before the run, as file times go
};

// The hint lines (each with its line end) for the run; none when all went
// well. They come from reading what the run wrote (its result lines, from
// standard output or the -o file; Marnoscope.txt) and from looking at the
// current directory and this process's limits. Nothing is written.
std::vector<std::string> HintsAfter(const FinishedRun& run);
