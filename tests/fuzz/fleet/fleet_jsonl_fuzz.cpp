// Fuzzes the reading of a fleet from JSON Lines of runs that carry their
// records: the input is the file. Each line read the fast way (simdjson)
// reads as through the tree wherever the fast way answers. Read strictly on
// two threads and leniently on one: a strict reading that passes reads the
// same fleet; then the fleet is screened and written.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fleet/fleet_fuzz_input.h"
#include "fleet_rows.h"

namespace {

// What the screen takes of a row.
std::string Taken(const ReadLine& read) {
  if (!read.run) return "error: " + read.error;
  const auto& run = read.run->run;
  nlohmann::ordered_json record = read.run->record;
  std::string text = std::to_string(int(run.kind)) + run.source + "#" + std::to_string(run.index) +
                     (run.made ? run.made->stamp + "#" + std::to_string(run.made->number) : "") + record.dump() +
                     read.record;
  for (const auto& m : run.medians) text += m.name + m.quantity + std::to_string(m.value);
  return text;
}

void ReadEachLineBothWays(std::string_view text) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (std::optional<ReadLine> fast = ReadLineFast(line)) Require(Taken(*fast) == Taken(ReadLineByTree(line)));
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadEachLineBothWays(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string folder = NewFuzzFolder();
  const std::string file = folder + "/runs.jsonl";
  WriteFuzzFile(file, std::string(reinterpret_cast<const char*>(data), size));
  FleetInput strict, lenient;
  int status = ReadFleetQuietly({file}, false, 2, &strict);
  ReadFleetQuietly({file}, true, 1, &lenient);
  if (status == 0) Require(FleetSummary(strict) == FleetSummary(lenient));
  for (const auto& machine : lenient.machines) Require(!machine.runs.empty());
  RemoveFuzzFolder(folder);
  ScreenAndWrite(std::move(lenient));
  return 0;
}
