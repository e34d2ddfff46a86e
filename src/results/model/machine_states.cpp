// A machine through time (machine_states.h).
#include "results/model/machine_states.h"

#include <utility>

namespace marnoscope::results {
namespace {

// Tells whether two records are of one machine and what changed between them, and finds the state
// that held at a given stamp. Changes are found on texts: each entry of one table turns a record
// into a field's text, and RecordChanges compares the two results. A missing value has a text of
// its own, so a value that appears or vanishes counts as a change.
const char kUnknown[] = "unknown";

template <typename T>
std::string NumberOr(const std::optional<T>& value) {
  return value ? std::to_string(*value) : kUnknown;
}

std::string Firmware(const Machine& m) {
  const MachineFirmware& f = m.firmware;
  // With nothing known the text is one "unknown" instead of three in a row.
  if (!f.vendor && !f.version && !f.date) return kUnknown;
  return TextOr(f.vendor) + " " + TextOr(f.version) + " " + TextOr(f.date);
}

std::string Rotational(const Machine& m) {
  return m.volume.rotational ? (*m.volume.rotational ? "yes" : "no") : kUnknown;
}

// The order here is the order of the reported changes. The fields that SameMachine compares are
// not listed. The table is built at program start, so another file's static initializers must not
// rely on it.
const std::vector<StateField> kStateFields = {
    {"os", [](const Machine& m) { return TextOr(m.osName); }},
    {"kernel", [](const Machine& m) { return TextOr(m.kernel); }},
    {"processor_vendor", [](const Machine& m) { return TextOr(m.processor.vendor); }},
    {"microcode", [](const Machine& m) { return TextOr(m.processor.microcode); }},
    {"logical_processors", [](const Machine& m) { return NumberOr(m.processor.logicalProcessors); }},
    {"sockets", [](const Machine& m) { return NumberOr(m.processor.sockets); }},
    {"base_mhz", [](const Machine& m) { return NumberOr(m.processor.baseMhz); }},
    {"max_mhz", [](const Machine& m) { return NumberOr(m.processor.maxMhz); }},
    {"memory_bytes", [](const Machine& m) { return NumberOr(m.memory.totalBytes); }},
    {"numa_nodes", [](const Machine& m) { return NumberOr(m.memory.numaNodes); }},
    {"memory_modules", [](const Machine& m) { return MemoryModulesText(m.memory); }},
    {"volume_device", [](const Machine& m) { return TextOr(m.volume.device); }},
    {"volume_model", [](const Machine& m) { return TextOr(m.volume.model); }},
    {"volume_size_bytes", [](const Machine& m) { return NumberOr(m.volume.sizeBytes); }},
    {"rotational", Rotational},
    {"file_system", [](const Machine& m) { return TextOr(m.volume.fileSystem); }},
    {"firmware", Firmware},
};

}  // namespace

// Two empty optionals are equal, but an empty one differs from a value, so a host name known in
// only one record makes them two machines.
bool SameMachine(const Machine& a, const Machine& b) {
  return a.hostName == b.hostName && a.processor.brand == b.processor.brand &&
         a.processor.family == b.processor.family && a.processor.model == b.processor.model &&
         a.processor.stepping == b.processor.stepping && a.processor.hypervisor == b.processor.hypervisor;
}

std::string TextOr(const std::optional<std::string>& text) { return text && !text->empty() ? *text : kUnknown; }

std::string MemoryModulesText(const MachineMemory& memory) {
  if (!memory.modules) return kUnknown;
  std::vector<std::pair<std::string, int>> kinds;
  for (const MemoryModule& m : *memory.modules) {
    // The shift turns bytes into whole MiB: 17179869184 gives 16384.
    std::string kind = (m.sizeBytes ? std::to_string(*m.sizeBytes >> 20) + " MiB" : std::string("? MiB")) + " " +
                       TextOr(m.type) + " " +
                       (m.speedMts ? std::to_string(*m.speedMts) + " MT/s" : std::string("? MT/s"));
    bool found = false;
    // `count` refers into the vector, so the increment is kept; the new count is above zero and so
    // sets `found`.
    for (auto& [k, count] : kinds)
      if (k == kind) found = ++count;
    if (!found) kinds.emplace_back(kind, 1);
  }
  std::string text;
  for (const auto& [kind, count] : kinds) text += (text.empty() ? "" : ", ") + std::to_string(count) + " x " + kind;
  // "none" is a list read and found empty, unlike the "unknown" of a list that is missing.
  return text.empty() ? "none" : text;
}

const std::vector<StateField>& StateFields() { return kStateFields; }

size_t StateAt(const std::vector<MachineState>& states, const std::string& stamp) {
  // State 0 holds for stamps before every later state. An empty list gives 0 too, so the caller
  // must check before indexing.
  size_t state = 0;
  // Stamps of fixed width sort as text in order of time. With states[1] since 20270201-000000, the
  // stamp 20270115-120000 stays at 0, and an equal stamp gives 1. The last match wins, so the
  // states must be in ascending order.
  for (size_t s = 1; s < states.size(); ++s)
    if (states[s].since <= stamp) state = s;
  return state;
}

std::vector<FieldChange> RecordChanges(const Machine& before, const Machine& after) {
  std::vector<FieldChange> changes;
  for (const StateField& field : kStateFields) {
    std::string was = field.text(before), is = field.text(after);
    // The texts are moved only after the comparison; fields whose texts agree leave no entry.
    if (was != is) changes.push_back({field.name, std::move(was), std::move(is)});
  }
  return changes;
}

}  // namespace marnoscope::results
