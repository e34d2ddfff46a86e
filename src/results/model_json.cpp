// The model as JSON (nlohmann-json), one to_json beside each type of
// model.h. The document's form is docs/marnoscope-result-1.schema.json.
#include <nlohmann/json.hpp>

#include "results/model.h"

namespace marnoscope::results {
namespace {

// Figures are held as doubles, and an integral one is turned back into an integer here, since the
// library would print the double 12 as 12.0 and a reader could not tell a count from a measured
// fraction.
nlohmann::json Number(double value, bool integral) {
  if (integral) return static_cast<int64_t>(value);
  return value;
}

// An empty optional leaves its key out altogether instead of writing null, so a missing key tells
// the reader that the value was not reported.
template <typename T>
void PutIf(nlohmann::json& j, const char* key, const std::optional<T>& value) {
  if (value) j[key] = *value;
}

}  // namespace

// The library finds each to_json by argument-dependent lookup, so it stands in the namespace of
// its type and outside the unnamed one; arrays such as a run's figures go through it element by
// element.
void to_json(nlohmann::json& j, const Figure& f) {
  j = {{"name", f.name},
       {"subsystem", SubsystemName(f.subsystem)},
       {"quantity", f.quantity},
       {"repetition", f.repetition},
       {"value", Number(f.value, f.integral)},
       {"unit", UnitName(f.unit)},
       {"line", f.line}};
}

void to_json(nlohmann::json& j, const Median& m) {
  j = {{"name", m.name},       {"subsystem", SubsystemName(m.subsystem)},
       {"quantity", m.quantity}, {"unit", UnitName(m.unit)},
       {"derived", m.derived}, {"count", m.count},
       {"median", m.value}};
}

void to_json(nlohmann::json& j, const Failure& f) {
  j = {{"name", f.name},
       {"subsystem", SubsystemName(f.subsystem)},
       {"text", f.text},
       {"meaning", f.meaning},
       {"line", f.line}};
  // The code is there just for failures whose line printed one: "MEM.Para64.4B FAIL worker thread
  // not started" gives no gle key.
  PutIf(j, "gle", f.gle);
}

void to_json(nlohmann::json& j, const Absence& a) { j = {{"name", a.name}, {"reason", a.reason}}; }

void to_json(nlohmann::json& j, const Diagnostic& d) {
  j = {{"line", d.line}, {"message", d.message}, {"text", d.text}};
}

// Registers go out as plain decimal numbers: a line's EAX=0000000d becomes 13.
void to_json(nlohmann::json& j, const CpuidLeaf& l) {
  j = {{"leaf", l.leaf}, {"index", l.index}, {"eax", l.eax}, {"ebx", l.ebx},
       {"ecx", l.ecx},   {"edx", l.edx},     {"line", l.line}};
}

void to_json(nlohmann::json& j, const CacheCategory& c) {
  j = {{"label", c.label}, {"text", c.text}, {"entries", c.entries}};
}

void to_json(nlohmann::json& j, const Signature& s) {
  j = {{"processor_type", s.processorType}, {"processor_type_name", s.processorTypeName},
       {"family", s.family},                {"model", s.model},
       {"stepping", s.stepping},            {"extended_family", s.extendedFamily},
       {"extended_model", s.extendedModel}};
}

void to_json(nlohmann::json& j, const L2Cache& l) {
  j = {{"line_size", l.lineSize},
       {"size_kib", l.sizeKiB},
       {"associativity", l.associativity},
       {"associativity_name", l.associativityName}};
}

void to_json(nlohmann::json& j, const CpuidReport& r) {
  j = nlohmann::json::object();
  j["no_cpuid"] = r.noCpuid;
  PutIf(j, "max_basic_leaf", r.maxBasic);
  j["few_leaves_warning"] = r.fewLeavesWarning;
  PutIf(j, "extended_count", r.extendedCount);
  j["basic_leaves"] = r.basicLeaves;
  j["extended_leaves"] = r.extendedLeaves;
  PutIf(j, "vendor", r.vendor);
  PutIf(j, "features1", r.features1);
  PutIf(j, "features2", r.features2);
  j["hypervisor"] = r.hypervisor;
  PutIf(j, "hypervisor_vendor", r.hypervisorVendor);
  PutIf(j, "signature", r.signature);
  PutIf(j, "brand_index", r.brandIndex);
  PutIf(j, "clflush_line_size", r.clflushLineSize);
  PutIf(j, "max_address_id", r.maxAddressId);
  PutIf(j, "initial_apic_id", r.initialApicId);
  // The object appears once the cache heading was read, even when no category followed; categories
  // is then an empty array.
  if (r.cacheSection) j["cache"] = {{"at_once", r.cacheAtOnce}, {"categories", r.cacheCategories}};
  PutIf(j, "features3", r.features3);
  PutIf(j, "brand_string", r.brandString);
  PutIf(j, "l2_cache", r.l2);
}

void to_json(nlohmann::json& j, const Run& r) {
  j = nlohmann::json::object();
  j["schema"] = kSchemaId;
  j["source"] = r.source;
  j["kind"] = KindName(r.kind);
  j["lines"] = r.lines;
  j["cut_short"] = r.cutShort;
  if (r.cutShort) j["unfinished_line"] = r.unfinishedLine;
  PutIf(j, "banner", r.banner);
  j["figures"] = r.figures;
  j["derived"] = r.derived;
  j["medians"] = r.medians;
  j["failures"] = r.failures;
  j["absent"] = r.absent;
  if (r.cpuid) j["cpuid"] = *r.cpuid;
  // Adds the decoded names beside the raw mask, taken from the first figure called cpuflags; that
  // figure still stands in the figures array too. The double holds a 32-bit mask exactly, so the
  // cast back to an integer loses nothing.
  for (const Figure& f : r.figures)
    if (f.name == "cpuflags") {
      j["cpuflags"] = {{"mask", static_cast<int64_t>(f.value)}, {"names", CpuflagsNames(static_cast<int64_t>(f.value))}};
      break;
    }
  j["warnings"] = r.warnings;
  // The parser keeps at most 100 warnings a run and counts the rest: 130 bad lines give 100
  // warnings and 30 here.
  j["warnings_omitted"] = r.warningsOmitted;
}

}  // namespace marnoscope::results
