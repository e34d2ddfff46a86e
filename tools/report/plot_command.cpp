// marnoscope-report plot OUT.svg FILE...: one gnuplot chart of every
// headline figure of the runs, normalised to the first run.
#include <iostream>
#include <sstream>

#include "commands.h"
#include "chart_drawing.h"
#include "compared_inputs.h"
#include "output_file.h"
#include "inputs.h"
#include "results/writers/comparison_writers.h"
#include "system/gnuplot_process.h"

using namespace marnoscope::results;

// Inputs become a comparison, the comparison a script, and the script an SVG held in memory. Each
// step returns its own status on failure, and the output file is touched only by the last.
int RunPlotCommand(const ReportOptions& options, const ChartArguments& arguments) {
  ComparedInputs inputs;
  ComparisonReport report;
  if (int status = ReadAndCompareCharted("plot", arguments, options, &inputs, &report); status != 0) return status;
  std::ostringstream script;
  WritePlotScript(script, report);
  if (script.str().empty()) {
    std::cerr << "marnoscope-report: plot: the first run has no headline figure to compare with\n";
    return kBadInput;
  }
  std::string svg, error;
  if (!RunGnuplot(script.str(), &svg, &error)) {
    std::cerr << "marnoscope-report: " << error << '\n';
    return kCannotDraw;
  }
  // A zero exit status from gnuplot is not enough: output from which InlineSvg gets nothing is
  // refused here, before it could replace an earlier chart.
  if (InlineSvg(svg).empty()) {
    std::cerr << "marnoscope-report: gnuplot wrote no plain SVG chart\n";
    return kCannotDraw;
  }
  if (!WriteFileWhole(arguments.out, svg)) return kCannotDraw;
  return 0;
}
