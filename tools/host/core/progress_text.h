// What a run of speed or memspeed writes, benchmark by benchmark, and the
// progress text made from the lines seen so far.
#pragma once

#include <string>
#include <vector>

struct RunStage {
  const char* name;                   // as the progress line shows it
  std::vector<std::string> prefixes;  // line beginnings that belong to it
  int lines;                          // lines of a full run
  double seconds;                     // usual duration
};

// The stages of `command` ("speed" or "memspeed"), or none for a command
// that writes no result lines.
const std::vector<RunStage>& StagesOf(const std::string& command);

// One progress line: the benchmark running, how many of its lines are in,
// and the time left, estimated from the lines in and the time they took.
// `lines` are the whole lines of the current run written so far; an empty
// line belongs to the benchmark of the line before it. In a set of `runs`
// runs, the line says which `run` (from 1) it is, and the time left counts
// the runs still to come at the pace of this one.
std::string ProgressText(const std::string& command, const std::vector<std::string>& lines,
                         double elapsedSeconds, int run = 1, int runs = 1);
