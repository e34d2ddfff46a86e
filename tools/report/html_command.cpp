// marnoscope-report html OUT.html FILE...: one self-contained page with the
// machines' CPUID summaries, the comparison of the runs with the first and
// gnuplot's charts of it.

#include "commands.h"
#include "chart_drawing.h"
#include "compared_inputs.h"
#include "output_file.h"
#include "inputs.h"
#include "results/writers/comparison_writers.h"

using namespace marnoscope::results;

int RunHtmlCommand(const ReportOptions& options, const ChartArguments& arguments) {
  ComparedInputs inputs;
  ComparisonReport report;
  if (int status = ReadAndCompareCharted("html", arguments, options, &inputs, &report); status != 0) return status;
  // Every run of each subsystem first, then the ratios. The repetitions'
  // bars show every run only where each set is one run; else the runs
  // chart shows them, each run a point.
  std::vector<ChartScript> scripts = RunCharts(report.comparison);
  for (ChartScript& chart : SubsystemCharts(report.comparison)) scripts.push_back(std::move(chart));
  std::vector<Run> runs;
  bool several = false;
  for (const RunSet& set : inputs.benchmarks) {
    runs.push_back(set.runs.front());
    several = several || set.runs.size() > 1;
  }
  if (!several)
    for (ChartScript& chart : RepetitionCharts(runs)) scripts.push_back(std::move(chart));
  for (const ChartScript& script : scripts) {
    PageChart chart;
    if (!DrawChart(script, &chart)) return kCannotDraw;
    report.charts.push_back(std::move(chart));
  }
  Output page(arguments.out);
  WriteHtml(page.Stream(), report);
  return page.Finish() ? 0 : kCannotDraw;
}
