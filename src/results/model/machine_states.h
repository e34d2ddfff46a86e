// A machine through time: what makes a record the same machine's, the
// fields of its record that may change while it stays that machine (a new
// kernel, microcode, firmware, memory or volume), and those fields as
// text. The hosts keep a record for every state a machine's folder saw;
// the fleet groups machines by these texts and the history names what
// changed between two runs by them.
#pragma once

#include <string>
#include <vector>

#include "results/model/machine.h"

namespace marnoscope::results {

// The same machine: the same host name, processor (brand, family, model,
// stepping) and hypervisor. Another of any of these is another machine.
bool SameMachine(const Machine& a, const Machine& b);

// A field's value as text; "unknown" where the record has none.
std::string TextOr(const std::optional<std::string>& text);
// "4 x 8192 MiB DDR4 3200 MT/s": one entry per kind of module, in the order met.
std::string MemoryModulesText(const MachineMemory& memory);

// One field of the record that may change on one machine, and its text.
struct StateField {
  const char* name;  // "kernel", "microcode", "file_system", ...
  std::string (*text)(const Machine& machine);
};
// Every such field, in the record's order.
const std::vector<StateField>& StateFields();

// A field that differs between two records of one machine.
struct FieldChange {
  std::string field, before, after;
};
// The fields whose text differs, in StateFields' order; none where the
// records are of one state.
std::vector<FieldChange> RecordChanges(const Machine& before, const Machine& after);

// One state of a machine: its record, and the start of the first set that
// saw it ("YYYYMMDD-HHMMSS", as run files are named; "" where that is not
// known, for the state of a folder's first record).
struct MachineState {
  std::string since;
  Machine record;
};

// The state that a run of the set begun at `stamp` was made in: the latest
// of `states` (oldest first, not empty) that began at or before it.
size_t StateAt(const std::vector<MachineState>& states, const std::string& stamp);

}  // namespace marnoscope::results
