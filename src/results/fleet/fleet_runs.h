// The runs of a fleet read back from JSON Lines, for the report program's
// fleet inputs (fleet_json.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "results/model/machine.h"
#include "results/model/model.h"

namespace marnoscope::results {

// One line of JSON Lines (a marnoscope-result/1 document with its machine
// record in "machine"): its record, and the run with its headline medians
// only, for ReduceRun; none, with why in *error, where the line is no such
// document. Reads no shared state: lines may be read on several threads.
struct FleetJsonRun {
  Machine record;
  Run run;
};
std::optional<FleetJsonRun> ReadFleetJsonRun(const nlohmann::json& j, std::string* error);

// The rules of a row's members, for ReadFleetJsonRun and for any faster
// reader of the same rows: a run's kind by its name (kUnknown for any other);
// a median's subsystem and unit by their names, none with why in *error
// for a name of neither.
RunKind RowKind(std::string_view name);
std::optional<Subsystem> RowSubsystem(std::string_view name, std::string* error);
std::optional<Unit> RowUnit(std::string_view name, std::string* error);

}  // namespace marnoscope::results
