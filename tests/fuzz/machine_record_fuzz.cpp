// Fuzzes the machine record's reading from any text: it is a record or a
// reason, never a crash, and a record written out and read back is the
// same record.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "results/model/machine.h"

using marnoscope::results::Machine;
using marnoscope::results::ParseMachineRecord;

namespace {

void Require(bool condition) {
  if (!condition) abort();
}

std::string Written(const Machine& machine) {
  return nlohmann::ordered_json(machine).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  std::optional<Machine> record = ParseMachineRecord(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  Require(record.has_value() || !error.empty());
  if (!record) return 0;
  const std::string once = Written(*record);
  std::string again;
  std::optional<Machine> reread = ParseMachineRecord(once, &again);
  Require(reread.has_value());
  Require(Written(*reread) == once);
  return 0;
}
