// Reading the FILE arguments of compare, html and plot: benchmark runs
// (speed, memspeed) to compare and, where the form shows them, CPUID reports
// of the machines.
#pragma once

#include <string>
#include <vector>

#include "commands.h"
#include "results/comparison/compare.h"
#include "results/model/model.h"
#include "results/writers/comparison_writers.h"

struct ComparedInputs {
  std::vector<marnoscope::results::RunSet> benchmarks;  // one set per file, in the order given
  std::vector<marnoscope::results::Run> machines;    // CPUID reports
};

// Converts the files; a file that is neither a benchmark run nor (where
// `takeCpuid`) a CPUID report is an error naming it. Returns 0 or kBadInput.
int ReadComparedInputs(const std::vector<std::string>& files, const ReportOptions& options, bool takeCpuid,
                       ComparedInputs* inputs);

// ReadComparedInputs for html and plot, which also take CPUID reports and
// need at least one benchmark run: kBadInput, naming `command`, without one.
int ReadChartedInputs(const char* command, const std::vector<std::string>& files, const ReportOptions& options,
                      ComparedInputs* inputs);

// The comparison of the sets read, as the verdict options ask, with the
// machines read; kBadInput, with one message naming `command`, where
// --paired sets differ in their run counts.
int CompareInputs(const char* command, const ComparedInputs& inputs, const VerdictArguments& verdicts,
                  marnoscope::results::ComparisonReport* report);

// What html and plot draw: their FILEs read (ReadChartedInputs) and
// compared (CompareInputs). 0, or the status of the step that failed.
int ReadAndCompareCharted(const char* command, const ChartArguments& arguments, const ReportOptions& options,
                          ComparedInputs* inputs, marnoscope::results::ComparisonReport* report);
