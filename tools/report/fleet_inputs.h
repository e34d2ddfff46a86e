// The machines of a fleet, read from what the command line names: a
// machine's folder (its record, machine.json, beside its run files), a
// folder of such folders, or a JSON Lines file of runs that carry their
// records. Every problem is one line on standard error; strict, any of
// them fails the whole read, lenient, the machine or file it is in is left
// out.
#pragma once

#include <string>
#include <vector>

#include "inputs.h"
#include "results/fleet/fleet.h"

struct FleetInput {
  std::vector<marnoscope::results::FleetMachine> machines;
  marnoscope::results::FleetFigures figures;
};

// 0, or kBadInput where anything could not be read; each line names
// `subcommand`.
int ReadFleet(const std::vector<std::string>& arguments, const InputOptions& options, FleetInput* input,
              const char* subcommand = "fleet");
