// marnoscope-report fleet DIR|FILE...: the machines slower (or faster)
// than the machines of their own kind, as text, JSON or Prometheus series.
#include <iostream>
#include <sstream>

#include "commands.h"
#include "fleet_inputs.h"
#include "output_file.h"
#include "results/writers/writers.h"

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
  Fleet fleet = Screen(std::move(input.machines), std::move(input.figures), fleetOptions);
  // A group too small to screen is said, not left to be found in the output.
  for (size_t g = 0; g < fleet.groups.size(); ++g)
    if (fleet.groups[g].tooFew)
      std::cerr << "marnoscope-report: fleet: group " << g << " (" << GroupTitle(fleet.groups[g]) << ") has "
                << fleet.groups[g].screened << " machines with " << kFewestRuns << " runs or more, fewer than "
                << kFewestPeers << ": too few peers, not screened\n";
  std::ostringstream out;
  if (arguments.json)
    WriteFleetJson(out, fleet);
  else if (arguments.prom)
    WriteFleetPrometheus(out, fleet);
  else
    WriteFleetText(out, fleet);
  if (arguments.out.empty()) {
    std::cout << out.str();
    return 0;
  }
  return WriteFileWhole(arguments.out, out.str()) ? 0 : 1;
}
