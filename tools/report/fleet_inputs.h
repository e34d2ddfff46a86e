// The machines of a fleet, read from what the command line names: a
// machine's folder (its record, machine.json, beside its run files), a
// folder of such folders, or a JSON Lines file of runs that carry their
// records. Every problem is one line on standard error; strict, any of
// them fails the whole read, lenient, the machine or file it is in is left
// out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "inputs.h"
#include "results/fleet/fleet.h"

struct FleetInput {
  std::vector<marnoscope::results::FleetMachine> machines;
  marnoscope::results::FleetFigures figures;
};

// A folder named on the command line as its machines' folders are read:
// each machine's states and its run files in the order made, with when
// each was made (none where its name does not say).
struct FolderRuns {
  std::string path;
  std::vector<marnoscope::results::MachineState> states;
  std::vector<std::string> files;
  std::vector<std::optional<marnoscope::results::RunMade>> made;
};
// False, after a line each, where any folder could not be read.
bool ReadRunFolders(const std::string& path, const char* subcommand, std::vector<FolderRuns>* folders);
// The state that run `made` was made in: the latest that began at or
// before its set.
const marnoscope::results::MachineState& StateOfRun(const std::vector<marnoscope::results::MachineState>& states,
                                                    const std::optional<marnoscope::results::RunMade>& made);

// 0, or kBadInput where anything could not be read; each line names
// `subcommand`.
int ReadFleet(const std::vector<std::string>& arguments, const InputOptions& options, FleetInput* input,
              const char* subcommand = "fleet");
