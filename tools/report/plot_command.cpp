// marnoscope-report plot OUT.svg FILE...: one gnuplot chart of every
// headline figure of the runs, normalised to the first run.
#include <iostream>
#include <memory>

#include "commands.h"
#include "compared_runs.h"
#include "inputs.h"
#include "results/compare.h"
#include "results/gnuplot_process.h"

using namespace marnoscope::results;

void AddPlotCommand(CLI::App& app, const ReportOptions& options) {
  struct Arguments {
    std::string out;
    std::vector<std::string> files;
  };
  auto arguments = std::make_shared<Arguments>();
  CLI::App* command = app.add_subcommand(
      "plot", "one SVG chart of every headline figure, normalised to the first run (needs gnuplot)");
  command->add_option("OUT.svg", arguments->out, "the chart to write (replaced whole, or not at all)")->required();
  command->add_option("FILE", arguments->files,
                      "speed or memspeed runs, the first being the base; a CPUID report names the machine; - is "
                      "standard input")
      ->required();
  command->callback([arguments, &options] {
    ComparedInputs inputs;
    int status = ReadChartedInputs("plot", arguments->files, options, &inputs);
    if (status != 0) throw CLI::RuntimeError(status);
    ChartScript script = HeadlineChart(Compare(inputs.benchmarks), MachineName(inputs.machines));
    if (script.script.empty()) {
      std::cerr << "marnoscope-report: plot: the first run has no headline figure to compare with\n";
      throw CLI::RuntimeError(kBadInput);
    }
    std::string svg, error;
    if (!RunGnuplot(script.script, &svg, &error)) {
      std::cerr << "marnoscope-report: " << error << '\n';
      throw CLI::RuntimeError(kCannotDraw);
    }
    if (InlineSvg(svg).empty()) {
      std::cerr << "marnoscope-report: gnuplot wrote no plain SVG chart\n";
      throw CLI::RuntimeError(kCannotDraw);
    }
    if (!WriteFileWhole(arguments->out, svg)) throw CLI::RuntimeError(kCannotDraw);
  });
}
