// marnoscope-report history DIR|FILE...: when each machine's figures
// changed level, and what changed on the machine then, as text, JSON,
// Prometheus series or a page with gnuplot's charts.
#include <iostream>

#include "chart_drawing.h"
#include "commands.h"
#include "fleet_inputs.h"
#include "output_file.h"
#include "results/model/label_text.h"
#include "results/writers/history_writers.h"

using namespace marnoscope::results;

// Each stage takes over what the one before made: the fleet's machines are moved one by one into
// their timelines, the timelines into the screen, and the finished history goes to one writer. Any
// failed stage returns before the output is opened.
int RunHistoryCommand(const ReportOptions& options, const HistoryArguments& arguments) {
  FleetInput input;
  int status = ReadFleet(arguments.inputs, options, &input, "history");
  if (status != 0) return status;
  std::vector<HistoryMachine> machines;
  for (FleetMachine& machine : input.machines) {
    std::string error;
    std::optional<HistoryMachine> inTime = MachineInTime(std::move(machine), input.figures, &error);
    if (!inTime) {
      std::cerr << "marnoscope-report: history: " << EscapedText(error) << '\n';
      return kBadInput;
    }
    // The figures are moved out only after this loop, since every machine's MachineInTime call
    // needs them.
    machines.push_back(std::move(*inTime));
  }
  if (machines.empty()) {
    std::cerr << "marnoscope-report: history: no machine to read\n";
    return kBadInput;
  }
  HistoryOptions historyOptions;
  historyOptions.alpha = arguments.alpha;
  historyOptions.threshold = arguments.threshold;
  historyOptions.groupBy = arguments.groupBy;
  History history = ScreenHistory(std::move(machines), std::move(input.figures), historyOptions);
  std::vector<PageChart> charts;
  // Without --html nothing is drawn. Drawing comes before Output is made, so a failed chart
  // returns with no output begun.
  if (arguments.html && !DrawCharts(HistoryCharts(history), &charts)) return kCannotDraw;
  Output output(arguments.out);
  std::ostream& out = output.Stream();
  // The command line lets at most one of these flags through, so the order of the tests decides
  // nothing.
  if (arguments.json)
    WriteHistoryJson(out, history);
  else if (arguments.prom)
    WriteHistoryPrometheus(out, history);
  else if (arguments.html)
    WriteHistoryHtml(out, history, charts);
  else
    WriteHistoryText(out, history);
  return output.Finish() ? 0 : 1;
}
