// The record of the machine that made a set of runs (marnoscope-machine/1):
// what a fleet's runs are grouped and told apart by. Its JSON Schema is
// docs/marnoscope-machine-1.schema.json. What a system cannot tell is left
// empty and written as null, never guessed. Serial numbers and the machine
// id are only there when asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace marnoscope::results {

inline constexpr const char* kMachineSchemaId = "marnoscope-machine/1";

struct MachineProcessor {
  std::optional<std::string> brand;       // the CPUID brand string
  std::optional<std::string> vendor;      // "GenuineIntel", "AuthenticAMD"
  std::optional<uint32_t> family, model, stepping;  // as the system shows them (extended fields added)
  std::optional<std::string> microcode;   // "0xf0"
  std::optional<int64_t> logicalProcessors, sockets;
  std::optional<int64_t> baseMhz, maxMhz;
  std::optional<std::string> hypervisor;  // the hypervisor's CPUID vendor ("KVMKVMKVM"); none on bare metal
};

// One memory module, from the firmware's tables (SMBIOS type 17).
struct MemoryModule {
  std::optional<int64_t> sizeBytes;
  std::optional<std::string> type;        // "DDR4"
  std::optional<int64_t> speedMts;        // megatransfers per second
  std::optional<std::string> serial;      // with the ids only
};

struct MachineMemory {
  std::optional<int64_t> totalBytes;
  std::optional<int64_t> numaNodes;
  std::optional<std::vector<MemoryModule>> modules;  // none where the tables cannot be read
};

// The volume that holds the current directory.
struct MachineVolume {
  std::optional<std::string> device;      // "/dev/sda1"
  std::optional<std::string> model;       // of the disk it is on
  std::optional<int64_t> sizeBytes;       // of the volume
  std::optional<bool> rotational;
  std::optional<std::string> fileSystem;  // "ext4"
};

struct MachineFirmware {
  std::optional<std::string> vendor, version, date;
};

// Present with --with-ids only.
struct MachineIds {
  std::optional<std::string> machineId;
  std::optional<std::string> productSerial, boardSerial;
};

struct Machine {
  std::optional<std::string> hostName;
  std::optional<std::string> osName;      // "Debian GNU/Linux 12 (bookworm)", "Windows 10 Pro"
  std::optional<std::string> kernel;      // "Linux 6.1.0-18-amd64", "Windows NT 10.0.19045"
  MachineProcessor processor;
  MachineMemory memory;
  MachineVolume volume;
  MachineFirmware firmware;
  std::optional<MachineIds> ids;
};

// The JSON form, its members in the schema's order ("schema" first).
void to_json(nlohmann::ordered_json& j, const Machine& machine);

// A record read back; none, with why in *error, where `j` is no
// marnoscope-machine/1 document or a member has the wrong type.
std::optional<Machine> ReadMachine(const nlohmann::json& j, std::string* error);

// A record's text is at most this long: a real one is a few kB, and a
// larger one is refused before it is parsed, so that no reader holds a
// file's worth of one field.
inline constexpr size_t kMachineRecordLimit = size_t(1) << 20;

// A record from its JSON text (of at most kMachineRecordLimit bytes); none,
// with why in *error, where it is longer, no JSON or no record.
std::optional<Machine> ParseMachineRecord(std::string_view text, std::string* error);

}  // namespace marnoscope::results
