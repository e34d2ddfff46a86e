// marnoscope-report html OUT.html FILE...: one self-contained page with the
// machines' CPUID summaries, the comparison of the runs with the first and
// gnuplot's charts of it.
#include <sstream>

#include "commands.h"
#include "chart_drawing.h"
#include "compared_inputs.h"
#include "output_file.h"
#include "inputs.h"
#include "results/writers/writers.h"

using namespace marnoscope::results;

int RunHtmlCommand(const ReportOptions& options, const ChartArguments& arguments) {
  ComparedInputs inputs;
  int status = ReadChartedInputs("html", arguments.files, options, &inputs);
  if (status != 0) return status;
  ComparisonReport report;
  status = CompareInputs("html", inputs, arguments.verdicts, &report);
  if (status != 0) return status;
  std::vector<ChartScript> scripts = SubsystemCharts(report.comparison);
  // The repetitions of each set's first run: the bars of every run of a
  // large set would be too thin to see.
  std::vector<Run> runs;
  bool several = false;
  for (const RunSet& set : inputs.benchmarks) {
    runs.push_back(set.runs.front());
    several = several || set.runs.size() > 1;
  }
  for (ChartScript& chart : RepetitionCharts(runs)) {
    if (several) chart.title += " (each set's first run)";
    scripts.push_back(std::move(chart));
  }
  for (const ChartScript& script : scripts) {
    PageChart chart;
    if (!DrawChart(script, &chart)) return kCannotDraw;
    report.charts.push_back(std::move(chart));
  }
  std::ostringstream page;
  WriteHtml(page, report);
  if (!WriteFileWhole(arguments.out, page.str())) return kCannotDraw;
  return 0;
}
