// Benchmark runs and CPUID reports from the FILE arguments, and the
// all-or-nothing writing of an output file.
#include "compared_runs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>

#include "inputs.h"
#include "results/gnuplot_process.h"

using marnoscope::results::ChartScript;
using marnoscope::results::KindName;
using marnoscope::results::PageChart;
using marnoscope::results::Run;
using marnoscope::results::RunKind;

int ReadComparedInputs(const std::vector<std::string>& files, const ReportOptions& options, bool takeCpuid,
                       ComparedInputs* inputs) {
  int refused = 0;
  int status = ConvertFiles(files, options.lenient, [&](Run&& run) {
    if (run.kind == RunKind::kSpeed || run.kind == RunKind::kMemspeed) {
      inputs->benchmarks.push_back(std::move(run));
    } else if (takeCpuid && run.kind == RunKind::kCpuid) {
      inputs->machines.push_back(std::move(run));
    } else {
      std::cerr << "marnoscope-report: " << run.source << ": a " << KindName(run.kind)
                << " report has no benchmark figures to compare"
                << (takeCpuid ? " (give speed or memspeed runs, and CPUID reports)\n"
                              : " (give speed or memspeed runs)\n");
      refused = kBadInput;
    }
  });
  return status != 0 ? status : refused;
}

bool WriteFileWhole(const std::string& path, const std::string& content) {
  // A fresh name beside the target, created exclusively ("x": never an
  // existing file or link), so the rename stays within one file system.
  std::random_device random;
  std::string temporary;
  std::FILE* file = nullptr;
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    temporary = path + ".tmp" + std::to_string(random() % 1000000000);
    file = std::fopen(temporary.c_str(), "wbx");
    if (!file && errno != EEXIST) break;
  }
  if (!file) {
    std::cerr << "marnoscope-report: " << path << ": cannot create: " << std::strerror(errno) << '\n';
    return false;
  }
  bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  int error = errno;
  if (std::fclose(file) != 0 && written) written = false, error = errno;
  if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  if (written) error = errno;
  std::remove(temporary.c_str());
  std::cerr << "marnoscope-report: " << path << ": cannot write: " << std::strerror(error) << '\n';
  return false;
}

bool DrawChart(const ChartScript& script, PageChart* chart) {
  std::string svg, error;
  if (!marnoscope::results::RunGnuplot(script.script, &svg, &error)) {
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

std::string MachineName(const std::vector<Run>& machines) {
  for (const Run& machine : machines)
    if (machine.cpuid && machine.cpuid->brandString && !machine.cpuid->brandString->empty())
      return *machine.cpuid->brandString;
  return "";
}
