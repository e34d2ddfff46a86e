// The model as JSON (nlohmann-json), one to_json beside each type of
// model.h, for nlohmann::json and for nlohmann::ordered_json (which keeps
// the members in the order written here; the writers use it). The
// document's form is docs/marnoscope-result-1.schema.json.
#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include <type_traits>

#include "results/model/model.h"
#include "results/model/machine_folder.h"

namespace marnoscope::results {
namespace {

template <typename J>
J Number(double value, bool integral) {
  if (integral) return static_cast<int64_t>(value);
  return value;
}

template <typename J, typename T>
void PutIf(J& j, const char* key, const std::optional<T>& value) {
  if (value) j[key] = *value;
}

// An object with room for `members` members. Figures and medians are most
// of a document: their members go straight in, without the copies of an
// initializer list.
template <typename J>
typename J::object_t& Object(J& j, size_t members) {
  j = J::object();
  auto& o = j.template get_ref<typename J::object_t&>();
  if constexpr (std::is_same_v<J, nlohmann::ordered_json>) o.reserve(members);
  return o;
}

// Adds a member to an object that does not have it yet.
template <typename O, typename V>
void Add(O& o, const char* key, V&& value) {
  if constexpr (std::is_same_v<O, nlohmann::ordered_json::object_t>)
    o.emplace_back(key, std::forward<V>(value));  // no search for a key that is new
  else
    o.emplace(key, std::forward<V>(value));
}

template <typename J>
void FigureJson(J& j, const Figure& f) {
  auto& o = Object(j, 7);
  Add(o, "name", J(f.name));
  Add(o, "subsystem", J(SubsystemName(f.subsystem)));
  Add(o, "quantity", J(f.quantity));
  Add(o, "repetition", J(f.repetition));
  Add(o, "value", Number<J>(f.value, f.integral));
  Add(o, "unit", J(UnitName(f.unit)));
  Add(o, "line", J(f.line));
}

template <typename J>
void MedianJson(J& j, const Median& m) {
  auto& o = Object(j, 7);
  Add(o, "name", J(m.name));
  Add(o, "subsystem", J(SubsystemName(m.subsystem)));
  Add(o, "quantity", J(m.quantity));
  Add(o, "unit", J(UnitName(m.unit)));
  Add(o, "derived", J(m.derived));
  Add(o, "count", J(m.count));
  Add(o, "median", J(m.value));
}

template <typename J>
void FailureJson(J& j, const Failure& f) {
  Object(j, 6);
  j["name"] = f.name;
  j["subsystem"] = SubsystemName(f.subsystem);
  j["text"] = f.text;
  PutIf(j, "gle", f.gle);
  j["meaning"] = f.meaning;
  j["line"] = f.line;
}

template <typename J>
void AbsenceJson(J& j, const Absence& a) {
  Object(j, 2);
  j["name"] = a.name;
  j["reason"] = a.reason;
}

template <typename J>
void DiagnosticJson(J& j, const Diagnostic& d) {
  Object(j, 3);
  j["line"] = d.line;
  j["message"] = d.message;
  j["text"] = d.text;
}

template <typename J>
void LeafJson(J& j, const CpuidLeaf& l) {
  auto& o = Object(j, 7);
  Add(o, "leaf", J(l.leaf));
  Add(o, "index", J(l.index));
  Add(o, "eax", J(l.eax));
  Add(o, "ebx", J(l.ebx));
  Add(o, "ecx", J(l.ecx));
  Add(o, "edx", J(l.edx));
  Add(o, "line", J(l.line));
}

template <typename J>
void CategoryJson(J& j, const CacheCategory& c) {
  Object(j, 3);
  j["label"] = c.label;
  j["text"] = c.text;
  j["entries"] = c.entries;
}

template <typename J>
void SignatureJson(J& j, const Signature& s) {
  Object(j, 7);
  j["processor_type"] = s.processorType;
  j["processor_type_name"] = s.processorTypeName;
  j["family"] = s.family;
  j["model"] = s.model;
  j["stepping"] = s.stepping;
  j["extended_family"] = s.extendedFamily;
  j["extended_model"] = s.extendedModel;
}

template <typename J>
void L2Json(J& j, const L2Cache& l) {
  Object(j, 4);
  j["line_size"] = l.lineSize;
  j["size_kib"] = l.sizeKiB;
  j["associativity"] = l.associativity;
  j["associativity_name"] = l.associativityName;
}

template <typename J>
void ReportJson(J& j, const CpuidReport& r) {
  Object(j, 24);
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
  if (r.cacheSection) {
    J cache = J::object();
    cache["at_once"] = r.cacheAtOnce;
    cache["categories"] = r.cacheCategories;
    j["cache"] = std::move(cache);
  }
  PutIf(j, "features3", r.features3);
  PutIf(j, "brand_string", r.brandString);
  PutIf(j, "l2_cache", r.l2);
}

template <typename J>
void RunJson(J& j, const Run& r) {
  Object(j, 19);
  j["schema"] = kSchemaId;
  j["source"] = r.source;
  j["run"] = r.index;
  if (r.made) {
    J made = J::object();
    made["set_start"] = StampIsoText(r.made->stamp);
    made["run_in_set"] = r.made->number;
    j["made"] = std::move(made);
  }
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
  for (const Figure& f : r.figures)
    if (f.name == "cpuflags") {
      J flags = J::object();
      flags["mask"] = static_cast<int64_t>(f.value);
      flags["names"] = CpuflagsNames(static_cast<int64_t>(f.value));
      j["cpuflags"] = std::move(flags);
      break;
    }
  j["warnings"] = r.warnings;
  j["warnings_omitted"] = r.warningsOmitted;
}

}  // namespace

bool WholeJsonNumber(const nlohmann::json& value, int64_t* out) {
  if (value.is_number_unsigned()) {
    if (value.get<uint64_t>() > uint64_t(INT64_MAX)) return false;
    *out = int64_t(value.get<uint64_t>());
    return true;
  }
  if (value.is_number_integer()) {
    *out = value.get<int64_t>();
    return true;
  }
  if (!value.is_number_float()) return false;
  double d = value.get<double>();
  if (!(d == std::trunc(d)) || d < -0x1p63 || d >= 0x1p63) return false;
  *out = int64_t(d);
  return true;
}

#define MARNOSCOPE_TO_JSON(Type, Body)                                      \
  void to_json(nlohmann::json& j, const Type& v) { Body(j, v); }          \
  void to_json(nlohmann::ordered_json& j, const Type& v) { Body(j, v); }

MARNOSCOPE_TO_JSON(Figure, FigureJson)
MARNOSCOPE_TO_JSON(Median, MedianJson)
MARNOSCOPE_TO_JSON(Failure, FailureJson)
MARNOSCOPE_TO_JSON(Absence, AbsenceJson)
MARNOSCOPE_TO_JSON(Diagnostic, DiagnosticJson)
MARNOSCOPE_TO_JSON(CpuidLeaf, LeafJson)
MARNOSCOPE_TO_JSON(CacheCategory, CategoryJson)
MARNOSCOPE_TO_JSON(Signature, SignatureJson)
MARNOSCOPE_TO_JSON(L2Cache, L2Json)
MARNOSCOPE_TO_JSON(CpuidReport, ReportJson)
MARNOSCOPE_TO_JSON(Run, RunJson)

}  // namespace marnoscope::results
