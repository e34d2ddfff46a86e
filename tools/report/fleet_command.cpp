// marnoscope-report fleet DIR|FILE...: the machines slower (or faster)
// than the machines of their own kind, as text, JSON, Prometheus series or
// a page with gnuplot's charts.
#include <iostream>

#include "chart_drawing.h"
#include "commands.h"
#include "system/threads.h"
#include "fleet_inputs.h"
#include "output_file.h"
#include "results/writers/fleet_writers.h"

using namespace marnoscope::results;

int RunFleetCommand(const ReportOptions& options, const FleetArguments& arguments) {
  FleetInput input;
  int status = ReadFleet(arguments.inputs, options, &input);
  if (status != 0) return status;
  if (input.machines.empty()) {
    std::cerr << "marnoscope-report: fleet: no machine to screen\n";
    return kBadInput;
  }
  FleetOptions fleetOptions;
  fleetOptions.alpha = arguments.alpha;
  fleetOptions.threshold = arguments.threshold;
  fleetOptions.groupBy = arguments.groupBy;
  const unsigned jobs = options.jobs;
  fleetOptions.parallel = [jobs](size_t n, const std::function<void(size_t)>& body) { ParallelFor(n, jobs, body); };
  Fleet fleet = Screen(std::move(input.machines), std::move(input.figures), fleetOptions);
  // The groups too small to screen are said in one line, not left to be
  // found in the output; where no group could be screened, the screen has
  // not done its job, and says so by its status too.
  std::string small;
  size_t smallCount = 0;
  for (size_t g = 0; g < fleet.groups.size(); ++g)
    if (fleet.groups[g].tooFew) {
      small += (small.empty() ? "" : ", ") + std::to_string(g) + " (" + SubsystemName(fleet.groups[g].subsystem) +
               ", " + std::to_string(fleet.groups[g].screened) + ")";
      ++smallCount;
    }
  if (smallCount)
    std::cerr << "marnoscope-report: fleet: " << (smallCount == fleet.groups.size() ? "no group can be screened: " : "")
              << smallCount << " of " << fleet.groups.size() << " groups have fewer than " << kFewestPeers
              << " machines with " << kFewestRuns << " runs or more, too few peers to screen: " << small << '\n';
  const int screened = smallCount == fleet.groups.size() ? kBadInput : 0;
  // The page's charts are drawn before anything is written.
  std::vector<PageChart> charts;
  if (arguments.html && !DrawCharts(FleetCharts(fleet), &charts)) return kCannotDraw;
  Output output(arguments.out);
  std::ostream& out = output.Stream();
  if (arguments.json)
    WriteFleetJson(out, fleet);
  else if (arguments.prom)
    WriteFleetPrometheus(out, fleet);
  else if (arguments.html)
    WriteFleetHtml(out, fleet, charts);
  else
    WriteFleetText(out, fleet);
  return output.Finish() ? screened : 1;
}
