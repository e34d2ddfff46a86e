// Runs and comparisons made up for the tests of the comparison and its
// writers: speed runs of chosen times, and lookups of a comparison's rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "results/comparison/compare.h"
#include "results/reading/parser.h"

namespace compared_runs {

using namespace marnoscope::results;


// A speed run with three repetitions of the CPU loop, one of each file
// test, two of the first memory pass and the volume lines given.
inline std::string SpeedRun(int cpuTime, int blocks, int fileTime, int memTime, const std::string& io) {
  std::ostringstream s;
  // The CPU medians: cpuTime and blocks (the middle of three values).
  s << "CPU.t1 " << cpuTime + 20 << "\nCPU.t2 1000 " << blocks - 100 << "\n";
  s << "CPU.t1 " << cpuTime << "\nCPU.t2 1000 " << blocks << "\n";
  s << "CPU.t1 " << cpuTime - 20 << "\nCPU.t2 1000 " << blocks + 100 << "\n";
  s << "FILE.t1 " << fileTime << " 5000\nFILE.t2 " << fileTime << " 5000\nFILE.t3 400 2000\n";
  s << "MEM.AllocClear 250 (800 MB/sec)\n";
  s << "MEM.General t1=" << memTime << "\nMEM.General t1=" << memTime << "\n\n";
  s << io;
  return s.str();
}

inline const std::string kFullVolume =
    "IO.RandomShortSmallWait 16 (0.03mS) (125000 kB/sec) (Error 0)\n"
    "IO.SeqBigWait 100 (1.00mS) (4000 MB/sec)\n"
    "IO.SeqBigWaitGap 125 (1.25mS) (3200 MB/sec)\n"
    "IO.RandomLongSmallWait 20 (0.04mS) (100000 kB/sec) (Error 0)\n"
    "IO.SeqBigQueue 100 (2.50mS) (3200 MB/sec) [0]\n";
inline const std::string kSmallVolume =
    "IO.RandomShortSmallWait 8 (0.02mS) (250000 kB/sec) (Error 0)\n"
    "IO.SeqBigWait 50 (0.50mS) (8000 MB/sec)\n"
    "IO.SeqBigWaitGap 100 (1.00mS) (4000 MB/sec)\n";
inline const std::string kNoVolume = "IO.t1 FAIL gle=5\n";

inline Run Parse(const std::string& text, const std::string& source) {
  std::vector<Diagnostic> errors;
  Run run = ParseText(text, source, &errors);
  EXPECT_TRUE(errors.empty()) << source << ": " << (errors.empty() ? "" : FormatDiagnostic(errors.front()));
  return run;
}

inline const ComparedFigure& Find(const Comparison& c, const std::string& label) {
  for (const ComparedFigure& f : c.figures)
    if (f.label == label) return f;
  static ComparedFigure none;
  ADD_FAILURE() << "no row " << label;
  return none;
}

inline const SubsystemSummary& Summary(const Comparison& c, Subsystem subsystem) {
  for (const SubsystemSummary& s : c.summaries)
    if (s.subsystem == subsystem) return s;
  static SubsystemSummary none;
  ADD_FAILURE() << "no summary of " << SubsystemName(subsystem);
  return none;
}

// A number as the chart scripts write them.
inline std::string FormatNumberForTest(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.9g", value);
  return buffer;
}

inline std::vector<std::string> Labels(const Comparison& c) {
  std::vector<std::string> labels;
  for (const ComparedFigure& f : c.figures) labels.push_back(f.label);
  return labels;
}


// A set of runs whose CPU loop takes the times given, one run each; with
// `all`, the file churn and the memory pass take as much longer.
inline RunSet CpuSet(const std::string& source, const std::vector<int>& cpuTimes, bool all = false) {
  RunSet set{source, {}};
  for (int t : cpuTimes)
    set.runs.push_back(Parse(all ? SpeedRun(t, 1100 * 400 / t, 200 * t / 400, 40 * t / 400, kFullVolume)
                                 : SpeedRun(t, 1100, 200, 40, kFullVolume),
                             source));
  return set;
}


}  // namespace compared_runs
