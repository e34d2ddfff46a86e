// The folder of one machine's runs, as the hosts write it (`-o DIR/`) and
// the fleet reads it: the machine's record, a file per run, and while a
// set runs into it, the set's lock.
#pragma once

#include <string_view>

namespace marnoscope::results {

// The machine's record (marnoscope-machine/1), made by the folder's first set.
inline constexpr const char* kMachineRecordFileName = "machine.json";

// Held by the set that runs into the folder, so that a second set is
// refused rather than mixing its runs with the first's; it names the set
// that holds it. It is removed when that set ends; a set that was killed
// leaves it behind, unheld, for the next set to take.
inline constexpr const char* kSetLockFileName = "marnoscope.lock";

// COMMAND-YYYYMMDD-HHMMSS-N.txt: a speed or memspeed run, the set's start
// in UTC, N from 1 within the set and the second.
bool IsRunFileName(std::string_view name);

}  // namespace marnoscope::results
