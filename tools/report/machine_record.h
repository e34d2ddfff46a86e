// The machine record that --machine names (marnoscope machine's JSON).
#pragma once

#include <optional>
#include <string>

#include "results/model/machine.h"

// The record at `path`; none, with one line on standard error naming the
// subcommand, where it cannot be read or is no marnoscope-machine/1 record.
std::optional<marnoscope::results::Machine> ReadMachineRecord(const std::string& command, const std::string& path);
