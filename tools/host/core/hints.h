// The hints after a run: one plain line on standard error for each cause
// that left figures of the run missing or failed, naming the cause and what
// to do about it. The rules are the same on both systems; what they need to
// know of the system comes through the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/platform.h"

struct FinishedRun {
  std::string command;     // the command word, as the library read it
  std::string resultFile;  // the name of the last "-o", "" for none
  std::string stdoutText;  // what the runs wrote to standard output
  int64_t startedNs = 0;   // when the first run started, as file times go
  // Where each run of a set began in its text (standard output's, or the
  // result file's); empty for one run from the start.
  std::vector<size_t> runStarts;
};

// The hint lines (each with its line end) for the runs; none when all went
// well. They come from reading what the runs wrote (their result lines,
// from standard output or the -o file; Marnoscope.txt) and from what the
// platform tells of the current directory and the process's limits. A hint
// that more than one run of a set gives comes once. Nothing is written.
std::vector<std::string> HintsAfter(const FinishedRun& run, const HostPlatform& platform);
