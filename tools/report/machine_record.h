// Machine records read from files: the one that --machine names, and each
// machine folder's machine.json (marnoscope machine's JSON).
#pragma once

#include <optional>
#include <string>

#include "results/model/machine.h"

// The record in the file `path`, read up to its bound (a longer file is no
// record); none, with why in *error, where it is no marnoscope-machine/1
// record, or where it cannot be read: then *error is the system's reason
// alone and *unreadable is set.
std::optional<marnoscope::results::Machine> ReadMachineFile(const std::string& path, std::string* error,
                                                            bool* unreadable);

// The record at `path`; none, with one line on standard error naming the
// subcommand, where it cannot be read or is no marnoscope-machine/1 record.
std::optional<marnoscope::results::Machine> ReadMachineRecord(const std::string& command, const std::string& path);
