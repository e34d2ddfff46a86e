// Fuzzes the reading of a fleet from JSON Lines of runs that carry their
// records: the input is the file. Read strictly on two threads and
// leniently on one: a strict reading that passes reads the same fleet;
// then the fleet is screened and written.
#include <cstdint>
#include <string>

#include "fleet/fleet_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
