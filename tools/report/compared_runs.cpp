// Benchmark runs and CPUID reports from the FILE arguments, and the
// all-or-nothing writing of an output file.
#include "compared_runs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>

#include "system/file_names.h"
#include "inputs.h"
#include "system/gnuplot_process.h"

using marnoscope::results::ChartScript;
using marnoscope::results::KindName;
using marnoscope::results::PageChart;
using marnoscope::results::Run;
using marnoscope::results::RunKind;

// Gathers benchmark sets and CPUID reports from the input files, compares the sets, has charts
// drawn and puts finished output in place. Data passes from the readers through ComparedInputs to
// CompareInputs, while WriteFileWhole takes only a path and complete content. Failures are printed
// where they are found, so callers only pass the status on.
int ReadComparedInputs(const std::vector<std::string>& files, const ReportOptions& options, bool takeCpuid,
                       ComparedInputs* inputs) {
  int refused = 0;
  // Each file is a set: its benchmark runs, in order.
  int status = ConvertFiles(files, options, [&](std::vector<Run>&& runs) {
    bool started = false;
    for (Run& run : runs) {
      if (run.kind == RunKind::kSpeed || run.kind == RunKind::kMemspeed) {
        // Waiting for the first benchmark run keeps a file with CPUID reports alone from leaving
        // an empty set behind.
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
        refused = kBadInput;
        break;
      }
    }
  });
  return status != 0 ? status : refused;
}

int CompareInputs(const char* command, const ComparedInputs& inputs, const VerdictArguments& verdicts,
                  marnoscope::results::Comparison* comparison) {
  using marnoscope::results::Sample;
  // On a pairing problem the function returns before the assignment below, so the caller's
  // comparison keeps its old value.
  if (verdicts.paired) {
    std::string problem = marnoscope::results::PairingProblem(inputs.benchmarks);
    if (!problem.empty()) {
      std::cerr << "marnoscope-report: " << command << " --paired: " << problem << '\n';
      return kBadInput;
    }
  }
  *comparison = marnoscope::results::Compare(
      inputs.benchmarks, {verdicts.alpha, verdicts.threshold, verdicts.perRepetition ? Sample::kRepetition : Sample::kRun,
                          verdicts.paired});
  return 0;
}

// The content goes to a temporary file and reaches the path only through the final rename, so a
// failure on the way leaves an earlier file there as it was.
bool WriteFileWhole(const std::string& path, const std::string& content) {
  // A fresh name beside the target, created exclusively (never an existing
  // file or link), so that the rename stays within one file system.
  std::random_device random;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = path + ".tmp" + std::to_string(random() % 1000000000);
    fd = CreateExclusive(temporary);
    // Only a name that is already taken is worth another try. After other errors, a missing
    // directory for instance, the loop ends with errno still set for the message below.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    std::cerr << "marnoscope-report: " << path << ": cannot create: " << std::strerror(errno) << '\n';
    return false;
  }
  size_t done = 0;
  int error = 0;
  while (done < content.size()) {
    // One call may write less than asked, so progress is counted in done. With pieces of at most
    // 1048576 bytes, 2500000 bytes take at least three calls, the last for 402848.
    long n = WriteSome(fd, content.data() + done, std::min<size_t>(content.size() - done, 1 << 20));
    // An interrupted call wrote nothing, so the same piece is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so EIO stands for it; without leaving here the loop could
      // spin without progress.
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // The file is closed even after a failed write, and before the rename, since Windows may refuse
  // to rename an open file. A close can be the first to report a lost write, but an earlier error
  // is kept as the cause.
  if (CloseFile(fd) != 0 && error == 0) error = errno;
  if (error == 0 && !RenameOver(temporary, path)) error = errno;
  if (error == 0) return true;
  // The cause is held in its own variable, so whatever the removal does to errno cannot change the
  // message.
  RemoveFile(temporary);
  std::cerr << "marnoscope-report: " << path << ": cannot write: " << std::strerror(error) << '\n';
  return false;
}

int ReadChartedInputs(const char* command, const std::vector<std::string>& files, const ReportOptions& options,
                      ComparedInputs* inputs) {
  int status = ReadComparedInputs(files, options, true, inputs);
  if (status == 0 && inputs->benchmarks.empty()) {
    std::cerr << "marnoscope-report: " << command << ": no speed or memspeed run among the files\n";
    status = kBadInput;
  }
  return status;
}

bool DrawChart(const ChartScript& script, PageChart* chart) {
  std::string svg, error;
  if (!RunGnuplot(script.script, &svg, &error)) {
    std::cerr << "marnoscope-report: " << error << '\n';
    return false;
  }
  chart->title = script.title;
  chart->svg = marnoscope::results::InlineSvg(svg);
  if (chart->svg.empty()) {
    std::cerr << "marnoscope-report: gnuplot wrote no plain SVG chart for \"" << script.title << "\"\n";
    return false;
  }
  return true;
}

// Gives the first brand string that is present and not empty, in the order of the reports, or an
// empty string when there is none.
std::string MachineName(const std::vector<Run>& machines) {
  for (const Run& machine : machines)
    if (machine.cpuid && machine.cpuid->brandString && !machine.cpuid->brandString->empty())
      return *machine.cpuid->brandString;
  return "";
}
