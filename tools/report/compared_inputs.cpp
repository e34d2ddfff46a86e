// Benchmark runs and CPUID reports from the FILE arguments of compare,
// html and plot, and their comparison.
#include "compared_inputs.h"

#include <iostream>

using marnoscope::results::KindName;
using marnoscope::results::Run;
using marnoscope::results::RunKind;

// Sorts the runs of the input files into benchmark sets and CPUID reports, and compares the sets.
// Each step returns a status, and the next one goes on only from 0, so the comparison never sees a
// partly read input.
int ReadComparedInputs(const std::vector<std::string>& files, const ReportOptions& options, bool takeCpuid,
                       ComparedInputs* inputs) {
  int refused = 0;
  // Each file is a set: its benchmark runs, in order.
  int status = ConvertFiles(files, options, [&](std::vector<Run>&& runs) {
    bool started = false;
    for (Run& run : runs) {
      if (IsBenchmarkRun(run.kind)) {
        // The set opens at the file's first benchmark run, so a file holding only CPUID reports
        // adds no empty set. The source is copied here, before the run is moved into the set.
        if (!started) inputs->benchmarks.push_back(marnoscope::results::RunSet{run.source, {}});
        started = true;
        inputs->benchmarks.back().runs.push_back(std::move(run));
      } else if (takeCpuid && run.kind == RunKind::kCpuid) {
        inputs->machines.push_back(std::move(run));
      } else {
        std::cerr << "marnoscope-report: " << run.source << ": a " << KindName(run.kind)
                  << " report has no benchmark figures to compare"
                  << (takeCpuid ? " (give speed or memspeed runs, and CPUID reports)\n"
                                : " (give speed or memspeed runs)\n");
        // The break drops only the rest of this batch of runs. `refused` lies outside the lambda,
        // so a later good file cannot clear it.
        refused = kBadInput;
        break;
      }
    }
  });
  return status != 0 ? status : refused;
}

int ReadChartedInputs(const char* command, const std::vector<std::string>& files, const ReportOptions& options,
                      ComparedInputs* inputs) {
  int status = ReadComparedInputs(files, options, true, inputs);
  // Testing the status first keeps this message from following one about a failed read.
  if (status == 0 && inputs->benchmarks.empty()) {
    std::cerr << "marnoscope-report: " << command << ": no speed or memspeed run among the files\n";
    status = kBadInput;
  }
  return status;
}

int ReadAndCompareCharted(const char* command, const ChartArguments& arguments, const ReportOptions& options,
                          ComparedInputs* inputs, marnoscope::results::ComparisonReport* report) {
  int status = ReadChartedInputs(command, arguments.files, options, inputs);
  return status != 0 ? status : CompareInputs(command, *inputs, arguments.verdicts, report);
}

int CompareInputs(const char* command, const ComparedInputs& inputs, const VerdictArguments& verdicts,
                  marnoscope::results::ComparisonReport* report) {
  using marnoscope::results::Sample;
  // Checked before the report is touched, so a refused pairing leaves it unchanged.
  if (verdicts.paired) {
    std::string problem = marnoscope::results::PairingProblem(inputs.benchmarks);
    if (!problem.empty()) {
      std::cerr << "marnoscope-report: " << command << " --paired: " << problem << '\n';
      return kBadInput;
    }
  }
  report->machines = inputs.machines;
  report->comparison = marnoscope::results::Compare(
      inputs.benchmarks, {verdicts.alpha, verdicts.threshold, verdicts.perRepetition ? Sample::kRepetition : Sample::kRun,
                          verdicts.paired});
  return 0;
}
