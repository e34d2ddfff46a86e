// marnoscope-report plot OUT.svg FILE...: one gnuplot chart of every
// headline figure of the runs, normalised to the first run.
#include <iostream>

#include "commands.h"
#include "compared_runs.h"
#include "inputs.h"
#include "results/comparison/compare.h"
#include "system/gnuplot_process.h"

using namespace marnoscope::results;

int RunPlotCommand(const ReportOptions& options, const ChartArguments& arguments) {
  ComparedInputs inputs;
  int status = ReadChartedInputs("plot", arguments.files, options, &inputs);
  if (status != 0) return status;
  Comparison comparison;
  status = CompareInputs("plot", inputs, arguments.verdicts, &comparison);
  if (status != 0) return status;
  ChartScript script = HeadlineChart(comparison, MachineName(inputs.machines));
  if (script.script.empty()) {
    std::cerr << "marnoscope-report: plot: the first run has no headline figure to compare with\n";
    return kBadInput;
  }
  std::string svg, error;
  if (!RunGnuplot(script.script, &svg, &error)) {
    std::cerr << "marnoscope-report: " << error << '\n';
    return kCannotDraw;
  }
  if (InlineSvg(svg).empty()) {
    std::cerr << "marnoscope-report: gnuplot wrote no plain SVG chart\n";
    return kCannotDraw;
  }
  if (!WriteFileWhole(arguments.out, svg)) return kCannotDraw;
  return 0;
}
