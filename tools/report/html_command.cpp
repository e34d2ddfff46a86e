// marnoscope-report html OUT.html FILE...: one self-contained page with the
// machines' CPUID summaries, the comparison of the runs with the first and
// gnuplot's charts of it.
#include <memory>
#include <sstream>

#include "commands.h"
#include "compared_runs.h"
#include "inputs.h"
#include "results/compare.h"

using namespace marnoscope::results;

void AddHtmlCommand(CLI::App& app, const ReportOptions& options) {
  struct Arguments {
    std::string out;
    std::vector<std::string> files;
  };
  auto arguments = std::make_shared<Arguments>();
  CLI::App* command = app.add_subcommand(
      "html", "one self-contained HTML page: machine summary, comparison with the first run, charts (needs gnuplot)");
  command->add_option("OUT.html", arguments->out, "the page to write (replaced whole, or not at all)")->required();
  command->add_option("FILE", arguments->files,
                      "speed or memspeed runs, the first being the base; CPUID reports (Marnoscope.txt) of the "
                      "machines; - is standard input")
      ->required();
  command->callback([arguments, &options] {
    ComparedInputs inputs;
    int status = ReadChartedInputs("html", arguments->files, options, &inputs);
    if (status != 0) throw CLI::RuntimeError(status);
    Comparison comparison = Compare(inputs.benchmarks);
    std::vector<ChartScript> scripts = SubsystemCharts(comparison);
    for (ChartScript& chart : RepetitionCharts(inputs.benchmarks)) scripts.push_back(std::move(chart));
    std::vector<PageChart> charts;
    for (const ChartScript& script : scripts) {
      PageChart chart;
      if (!DrawChart(script, &chart)) throw CLI::RuntimeError(kCannotDraw);
      charts.push_back(std::move(chart));
    }
    std::ostringstream page;
    WriteHtml(page, comparison, inputs.machines, charts);
    if (!WriteFileWhole(arguments->out, page.str())) throw CLI::RuntimeError(kCannotDraw);
  });
}
