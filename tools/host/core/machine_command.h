// `marnoscope machine [-o FILE] [--with-ids]`: the record of this machine
// (results/model/machine.h) as JSON, on standard output or written whole
// to FILE. The host answers it itself; the library is only asked for its
// CPUID report.
#pragma once

#include <functional>
#include <string>

#include "results/model/machine.h"
#include "results/model/model.h"

// What the command needs of the system.
struct MachineSystem {
  // The record of this machine; the ids only where asked for.
  std::function<marnoscope::results::Machine(bool withIds)> facts;
  // Writes `text` to `path` whole: through a new file beside it that then
  // replaces it, never through a link. False with the reason in *error.
  std::function<bool(const std::string& path, const std::string& text, std::string* error)> writeWhole;
};

// The processor's fields that the library's CPUID report gives: brand,
// vendor, family, model and stepping as the system shows them (the
// extended family on top of 15, the extended model on top of families 6
// and 15), and the hypervisor.
void TakeCpuidReport(const marnoscope::results::CpuidReport& report, marnoscope::results::MachineProcessor* p);

// Whether the arguments after the program name ask for the record.
bool IsMachineCommand(int argc, const char* const* argv);

// Runs it: the exit status (0; 2 for arguments it does not take, 1 for an
// output that cannot be written), with one line on standard error for a
// failure.
int RunMachineCommand(int argc, const char* const* argv, const MachineSystem& system);
