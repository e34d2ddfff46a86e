// What the fleet's fuzz targets share (fleet_fuzz_input.h).
#include "fleet/fleet_fuzz_input.h"

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "results/writers/fleet_writers.h"

using namespace marnoscope::results;

void Require(bool condition) {
  if (!condition) abort();
}

std::string NewFuzzFolder() {
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = base + "/marnoscope-fleet-fuzz-XXXXXX";
  // mkdtemp writes the unique name over the X's in place, so pattern holds the real path
  // afterwards.
  Require(mkdtemp(&pattern[0]) != nullptr);
  return pattern;
}

void RemoveFuzzFolder(const std::string& folder) {
  // FTW_DEPTH visits a folder's contents before the folder, which remove needs empty; FTW_PHYS
  // keeps the walk from following symbolic links.
  nftw(
      folder.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

void WriteFuzzFile(const std::string& path, const std::string& bytes) {
  // The x mode also fails where the path is already a folder, as "m1" is after "m1/machine.json".
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (!file) return;  // a name taken twice keeps its first bytes
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

int ReadFleetQuietly(const std::vector<std::string>& arguments, bool lenient, unsigned jobs, FleetInput* input) {
  std::ostringstream said;
  std::streambuf* own = std::cerr.rdbuf(said.rdbuf());
  InputOptions options;
  options.lenient = lenient;
  options.jobs = jobs;
  int status = ReadFleet(arguments, options, input);
  // Restored before the checks and before said, which owns the borrowed buffer, goes out of scope.
  std::cerr.rdbuf(own);
  // Each line it said is one line of printable text.
  const std::string text = said.str();
  Require(text.empty() || text.back() == '\n');
  // Without the cast, bytes from 0x80 up would be negative where char is signed and fail the
  // check.
  for (char c : text) Require(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
  Require(status == 0 || status == kBadInput);
  Require(status == 0 || !text.empty());
  return status;
}

// One line for each machine in input order, then the figure count, so two readings compare as
// strings.
std::string FleetSummary(const FleetInput& input) {
  std::string summary;
  for (const FleetMachine& m : input.machines)
    summary += m.name + '\t' + m.source + '\t' + std::to_string(m.runs.size()) + '\n';
  return summary + std::to_string(input.figures.size());
}

void ScreenAndWrite(FleetInput input) {
  if (input.machines.empty()) return;
  Fleet fleet = Screen(std::move(input.machines), std::move(input.figures));
  std::ostringstream text, json, prom;
  WriteFleetText(text, fleet);
  WriteFleetJson(json, fleet);
  WriteFleetPrometheus(prom, fleet);
  // The false turns off parse exceptions: malformed JSON comes back as a discarded value.
  Require(!nlohmann::json::parse(json.str(), nullptr, false).is_discarded());
}
