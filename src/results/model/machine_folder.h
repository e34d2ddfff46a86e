// The folder of one machine's runs, as the hosts write it (`-o DIR/`) and
// the fleet reads it: the machine's record, a file per run, and while a
// set runs into it, the set's lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marnoscope::results {

// The machine's record (marnoscope-machine/1), made by the folder's first set.
inline constexpr const char* kMachineRecordFileName = "machine.json";

// Each later state of the machine's record (machine_states.h) beside it,
// machine-YYYYMMDD-HHMMSS.json: added by the first set that found the
// record other than the folder's latest, and named by that set's start.
// machine.json stays the first state, as readers of one record expect.
std::string StateRecordFileName(const std::string& stamp);
// The stamp of such a name; none where `name` is no such name.
std::optional<std::string> ParseStateRecordFileName(std::string_view name);

// Held by the set that runs into the folder, so that a second set is
// refused rather than mixing its runs with the first's; it names the set
// that holds it. It is removed when that set ends; a set that was killed
// leaves it behind, unheld, for the next set to take.
inline constexpr const char* kSetLockFileName = "marnoscope.lock";

// A run's file, COMMAND-YYYYMMDD-HHMMSS-N.txt: the hosts make these names
// and the fleet orders a folder's runs by them.
struct RunFileName {
  std::string command;  // "speed" or "memspeed"
  std::string stamp;    // the set's start in UTC, "YYYYMMDD-HHMMSS"
  long number = 1;      // from 1 within the set and the second
};
std::string RunFileNameText(const RunFileName& name);
// None where `name` is no such name.
std::optional<RunFileName> ParseRunFileName(std::string_view name);
bool IsRunFileName(std::string_view name);
// A time in UTC as a run file's stamp: "20270103-081500".
std::string RunStamp(int year, int month, int day, int hour, int minute, int second);
// Whether `stamp` is one ("YYYYMMDD-HHMMSS", a real date and time).
bool IsRunStamp(std::string_view stamp);
// A stamp as ISO 8601, "2027-01-03T08:15:00Z", and as a date, "2027-01-03".
std::string StampIsoText(std::string_view stamp);
std::string StampDateText(std::string_view stamp);
// A stamp in days since 1970-01-01, with the time of day as a fraction.
double StampDays(std::string_view stamp);
// The stamp of an ISO 8601 time in UTC as StampIsoText writes it; none
// where `text` is no such time.
std::optional<std::string> StampOfIsoText(std::string_view text);

}  // namespace marnoscope::results
