// What makes machines peers: the fields of each subsystem's key, and a
// machine's key from its record.
#include <cmath>
#include <string>

#include "results/fleet/fleet.h"
#include "results/model/machine_states.h"

namespace marnoscope::results {
namespace {

// One row of the table that both name lookups and the list of all fields are read from.
struct FieldName {
  PeerField field;
  const char* name;
};

// A field without a row here gets an empty name from PeerFieldName and cannot be found by
// PeerFieldNamed. The order of the rows is the order AllPeerFields returns.
const FieldName kFieldNames[] = {
    {PeerField::kProcessor, "processor"},         {PeerField::kProcessorSignature, "processor_signature"},
    {PeerField::kMicrocode, "microcode"},         {PeerField::kMemoryBytes, "memory_bytes"},
    {PeerField::kMemoryModules, "memory_modules"}, {PeerField::kNumaNodes, "numa_nodes"},
    {PeerField::kVolumeModel, "volume_model"},    {PeerField::kVolumeSizeClass, "volume_size_class"},
    {PeerField::kFileSystem, "file_system"},      {PeerField::kOs, "os"},
    {PeerField::kKernel, "kernel"},               {PeerField::kFirmware, "firmware"},
};

// Stands for a missing value in a key, so two machines that both lack a field still match on it.
const char kUnknown[] = "unknown";

template <typename T>
std::string NumberOr(const std::optional<T>& value) {
  return value ? std::to_string(*value) : kUnknown;
}

// To the nearest power of two: "512 GiB".
std::string SizeClass(const std::optional<int64_t>& bytes) {
  // The logarithm of zero or less is no finite number and could not be turned into a size.
  if (!bytes || *bytes <= 0) return kUnknown;
  double gib = double(*bytes) / double(1 << 30);
  // Rounding the exponent lets disks of nearly the same size share a class: 500,000,000,000 bytes
  // are about 465.7 GiB, log2 is about 8.86, which rounds to 9 and gives "512 GiB".
  double power = std::round(std::log2(gib));
  // Sizes below about 0.71 GiB land here; 0.75 GiB still rounds to "1 GiB".
  if (power < 0) return "< 1 GiB";
  return std::to_string(int64_t(std::ldexp(1.0, int(power)))) + " GiB";
}

std::string Value(const Machine& m, PeerField field) {
  const MachineProcessor& p = m.processor;
  switch (field) {
    case PeerField::kProcessor: return TextOr(p.brand);
    case PeerField::kProcessorSignature:
      // One missing part makes the whole signature unknown, so a partial one never matches a full
      // one.
      if (!p.family || !p.model || !p.stepping) return kUnknown;
      return "family " + std::to_string(*p.family) + " model " + std::to_string(*p.model) + " stepping " +
             std::to_string(*p.stepping);
    case PeerField::kMicrocode: return TextOr(p.microcode);
    // The exact byte count, not a class as for volumes: a difference of one byte separates two
    // machines.
    case PeerField::kMemoryBytes: return NumberOr(m.memory.totalBytes);
    case PeerField::kMemoryModules: return MemoryModulesText(m.memory);
    case PeerField::kNumaNodes: return NumberOr(m.memory.numaNodes);
    case PeerField::kVolumeModel: return TextOr(m.volume.model);
    case PeerField::kVolumeSizeClass: return SizeClass(m.volume.sizeBytes);
    case PeerField::kFileSystem: return TextOr(m.volume.fileSystem);
    case PeerField::kOs: return TextOr(m.osName);
    case PeerField::kKernel: return TextOr(m.kernel);
    case PeerField::kFirmware: return TextOr(m.firmware.version);
  }
  return kUnknown;
}

}  // namespace

const char* PeerFieldName(PeerField field) {
  for (const FieldName& f : kFieldNames)
    if (f.field == field) return f.name;
  return "";
}

std::optional<PeerField> PeerFieldNamed(const std::string& name) {
  for (const FieldName& f : kFieldNames)
    if (name == f.name) return f.field;
  return std::nullopt;
}

// Built on the first call and kept, so the reference stays valid for later callers.
const std::vector<PeerField>& AllPeerFields() {
  static const std::vector<PeerField> all = [] {
    std::vector<PeerField> fields;
    for (const FieldName& f : kFieldNames) fields.push_back(f.field);
    return fields;
  }();
  return all;
}

const std::vector<PeerKeyFields>& DefaultPeerKeys() {
  static const std::vector<PeerKeyFields> kDefaults = {
      {Subsystem::kCpu, {PeerField::kProcessor, PeerField::kProcessorSignature}},
      {Subsystem::kMemory,
       {PeerField::kProcessor, PeerField::kProcessorSignature, PeerField::kMemoryBytes, PeerField::kMemoryModules}},
      {Subsystem::kIo, {PeerField::kVolumeModel, PeerField::kVolumeSizeClass}},
      {Subsystem::kFile, {PeerField::kVolumeModel, PeerField::kFileSystem}},
  };
  return kDefaults;
}

// With no fields, PeerKey holds the hypervisor alone, and Screen then groups machines by that.
std::vector<PeerField> DefaultPeerFields(Subsystem subsystem) {
  for (const PeerKeyFields& key : DefaultPeerKeys())
    if (key.subsystem == subsystem) return key.fields;
  return {};
}

std::vector<std::pair<std::string, std::string>> PeerKey(const Machine& machine,
                                                        const std::vector<PeerField>& fields) {
  std::vector<std::pair<std::string, std::string>> key;
  const std::optional<std::string>& hypervisor = machine.processor.hypervisor;
  // Leads every key whatever fields are chosen, so machines under different hypervisors are never
  // peers. A missing and an empty name both count as "none".
  key.emplace_back("hypervisor", hypervisor && !hypervisor->empty() ? *hypervisor : "none");
  for (PeerField field : fields) key.emplace_back(PeerFieldName(field), Value(machine, field));
  return key;
}

}  // namespace marnoscope::results
