// The machine record as JSON (machine.h): every member always there, null
// where the system could not tell.
#include "results/model/machine.h"
#include "results/model/model.h"

#include <cstdint>
#include <limits>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace marnoscope::results {
namespace {

// Turns a Machine into an ordered JSON tree and reads such a tree back. Writing starts at to_json,
// where an empty optional becomes null. Reading runs from ParseMachineRecord, which bounds and
// parses the text, to ReadMachine, which checks the schema id and then fills the optionals member
// by member. An absent member and a null one both leave the optional empty, while one misfitting
// member refuses the whole record.
template <typename T>
nlohmann::ordered_json OrNull(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// Without `ids` the serial's key is left out altogether, so a null serial means it was asked for
// and not found.
nlohmann::ordered_json ModuleJson(const MemoryModule& m, bool ids) {
  nlohmann::ordered_json j;
  j["size_bytes"] = OrNull(m.sizeBytes);
  j["type"] = OrNull(m.type);
  j["speed_mts"] = OrNull(m.speedMts);
  if (ids) j["serial"] = OrNull(m.serial);
  return j;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const Machine& machine) {
  // ordered_json keeps the order of insertion, so the assignments below fix the order of the
  // document's members.
  j = nlohmann::ordered_json::object();
  j["schema"] = kMachineSchemaId;
  j["host_name"] = OrNull(machine.hostName);
  // A braced list becomes an object only while each entry is a pair that starts with a string;
  // otherwise it would become an array.
  j["os"] = {{"name", OrNull(machine.osName)}, {"kernel", OrNull(machine.kernel)}};
  const MachineProcessor& p = machine.processor;
  j["processor"] = {{"brand", OrNull(p.brand)},
                    {"vendor", OrNull(p.vendor)},
                    {"family", OrNull(p.family)},
                    {"model", OrNull(p.model)},
                    {"stepping", OrNull(p.stepping)},
                    {"microcode", OrNull(p.microcode)},
                    {"logical_processors", OrNull(p.logicalProcessors)},
                    {"sockets", OrNull(p.sockets)},
                    {"base_mhz", OrNull(p.baseMhz)},
                    {"max_mhz", OrNull(p.maxMhz)},
                    {"hypervisor", OrNull(p.hypervisor)}};
  // Stays null where the module tables were not read; a list that was read but is empty becomes
  // [].
  nlohmann::ordered_json modules = nullptr;
  if (machine.memory.modules) {
    modules = nlohmann::ordered_json::array();
    for (const MemoryModule& m : *machine.memory.modules) modules.push_back(ModuleJson(m, machine.ids.has_value()));
  }
  j["memory"] = {{"total_bytes", OrNull(machine.memory.totalBytes)},
                 {"numa_nodes", OrNull(machine.memory.numaNodes)},
                 {"modules", modules}};
  const MachineVolume& v = machine.volume;
  j["volume"] = {{"device", OrNull(v.device)},
                 {"model", OrNull(v.model)},
                 {"size_bytes", OrNull(v.sizeBytes)},
                 {"rotational", OrNull(v.rotational)},
                 {"file_system", OrNull(v.fileSystem)}};
  j["firmware"] = {{"vendor", OrNull(machine.firmware.vendor)},
                   {"version", OrNull(machine.firmware.version)},
                   {"date", OrNull(machine.firmware.date)}};
  if (machine.ids)
    j["ids"] = {{"machine_id", OrNull(machine.ids->machineId)},
                {"product_serial", OrNull(machine.ids->productSerial)},
                {"board_serial", OrNull(machine.ids->boardSerial)}};
}

namespace {

// Reads member `name` of `object` into `value` where it is there and not
// null; false where it has another type.
template <typename T>
bool Member(const nlohmann::json& object, const char* name, std::optional<T>* value) {
  // A missing section arrives here as null and passes, leaving its members empty. The contains
  // test must come first, as [] on a const object needs the key to exist.
  if (!object.is_object() || !object.contains(name) || object[name].is_null()) return true;
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    int64_t n = 0;
    // The number is read as int64_t, then held to T's range: for uint32_t, -1 falls below 0 and
    // 4294967296 lies above 4294967295, so both are refused. The n > 0 test keeps a negative
    // number from the unsigned comparison, where -1 would turn into the largest uint64_t.
    if (!WholeJsonNumber(object[name], &n) || n < int64_t(std::numeric_limits<T>::min()) ||
        (n > 0 && uint64_t(n) > uint64_t(std::numeric_limits<T>::max())))
      return false;
    *value = T(n);
    return true;
  } else {
    // get throws where the JSON type does not convert to T; that becomes false here, so no
    // exception leaves the reader.
    try {
      *value = object[name].get<T>();
      return true;
    } catch (const nlohmann::json::exception&) {
      return false;
    }
  }
}

const nlohmann::json& Section(const nlohmann::json& j, const char* name) {
  // Static because a reference to it is returned; the other result refers into `j`, which must
  // outlive it.
  static const nlohmann::json kNone;
  return j.contains(name) ? j[name] : kNone;
}

}  // namespace

std::optional<Machine> ReadMachine(const nlohmann::json& j, std::string* error) {
  if (!j.is_object() || !j.contains("schema") || j["schema"] != kMachineSchemaId) {
    *error = std::string("not a machine record (") + kMachineSchemaId + ")";
    return std::nullopt;
  }
  Machine m;
  const nlohmann::json &os = Section(j, "os"), &p = Section(j, "processor"), &memory = Section(j, "memory"),
                       &v = Section(j, "volume"), &f = Section(j, "firmware");
  MachineProcessor& mp = m.processor;
  // The chain stops at the first misfit, leaving `m` partly filled; it is then dropped, not
  // returned.
  bool fits = Member(j, "host_name", &m.hostName) && Member(os, "name", &m.osName) && Member(os, "kernel", &m.kernel) &&
              Member(p, "brand", &mp.brand) && Member(p, "vendor", &mp.vendor) && Member(p, "family", &mp.family) &&
              Member(p, "model", &mp.model) && Member(p, "stepping", &mp.stepping) &&
              Member(p, "microcode", &mp.microcode) && Member(p, "logical_processors", &mp.logicalProcessors) &&
              Member(p, "sockets", &mp.sockets) && Member(p, "base_mhz", &mp.baseMhz) &&
              Member(p, "max_mhz", &mp.maxMhz) && Member(p, "hypervisor", &mp.hypervisor) &&
              Member(memory, "total_bytes", &m.memory.totalBytes) &&
              Member(memory, "numa_nodes", &m.memory.numaNodes) && Member(v, "device", &m.volume.device) &&
              Member(v, "model", &m.volume.model) && Member(v, "size_bytes", &m.volume.sizeBytes) &&
              Member(v, "rotational", &m.volume.rotational) && Member(v, "file_system", &m.volume.fileSystem) &&
              Member(f, "vendor", &m.firmware.vendor) && Member(f, "version", &m.firmware.version) &&
              Member(f, "date", &m.firmware.date);
  if (fits && memory.is_object() && memory.contains("modules") && memory["modules"].is_array()) {
    // Made before the loop, so that an empty array reads as a list of no modules rather than as an
    // unknown one.
    m.memory.modules.emplace();
    for (const nlohmann::json& module : memory["modules"]) {
      MemoryModule mm;
      fits = fits && Member(module, "size_bytes", &mm.sizeBytes) && Member(module, "type", &mm.type) &&
             Member(module, "speed_mts", &mm.speedMts);
      m.memory.modules->push_back(mm);
    }
  }
  if (!fits) {
    *error = "a member of the machine record has the wrong type";
    return std::nullopt;
  }
  return m;
}

std::optional<Machine> ParseMachineRecord(std::string_view text, std::string* error) {
  // Checked before parsing, so an oversized text costs no tree: 1048576 bytes pass, 1048577 do
  // not.
  if (text.size() > kMachineRecordLimit) {
    *error = "larger than 1 MiB, which no machine record is";
    return std::nullopt;
  }
  // With exceptions off, a syntax error gives a discarded value, which must be tested before use.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    *error = "not JSON";
    return std::nullopt;
  }
  return ReadMachine(j, error);
}

}  // namespace marnoscope::results
