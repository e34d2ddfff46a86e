// One row of JSON Lines for the fleet's readers: a marnoscope-result/1
// document with its machine record in "machine", read into the run's
// headline medians and the record (ReadFleetJsonRun's rules). Reads no
// shared state: rows may be read on several threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "results/fleet/fleet_runs.h"

struct ReadLine {
  std::optional<marnoscope::results::FleetJsonRun> run;
  std::string record;  // the record as JSON (nlohmann's dump, keys sorted), to tell two of one name apart
  std::string error;
};

// The row read: by simdjson where it is built with it and the row is one
// that reads well, else (and always where a row is bad, for the same words)
// through an nlohmann tree of the members the screen reads.
ReadLine ReadOneLine(std::string_view text);

// The two ways on their own, for checking that they agree: the tree's
// always answers; the fast one answers only for a row that reads well,
// else returns none.
ReadLine ReadLineByTree(std::string_view text);
std::optional<ReadLine> ReadLineFast(std::string_view text);
