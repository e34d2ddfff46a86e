// The model as JSON: one Write beside each type of model.h, streamed in the
// members' order (JsonStream), and to_json, for nlohmann::json and for
// nlohmann::ordered_json, the tree of what Write writes. The document's
// form is docs/marnoscope-result-1.schema.json.
#include <array>
#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "results/model/json_stream.h"
#include "results/model/model.h"
#include "results/model/machine_folder.h"

namespace marnoscope::results {
namespace {

// The names of an enum's values as views, their lengths found once: a run
// writes thousands.
template <typename Enum, const char* (*NameOf)(Enum), Enum Last>
std::string_view NameView(Enum value) {
  // The table is built on the first call of each instantiation. It is indexed by the enum's value,
  // so the enumerators must run from 0 to Last without gaps; the views point at the literals that
  // NameOf returns.
  static const auto names = [] {
    std::array<std::string_view, size_t(Last) + 1> views;
    for (size_t i = 0; i < views.size(); ++i) views[i] = NameOf(Enum(i));
    return views;
  }();
  // Nothing checks the range here: a value above Last would read past the array.
  return names[size_t(value)];
}

// Last has to be the enum's final enumerator. One added after kCpuid, or after
// kOperationsPerSecond in the next function, needs this argument changed too.
std::string_view Name(Subsystem s) { return NameView<Subsystem, SubsystemName, Subsystem::kCpuid>(s); }
std::string_view Name(Unit u) { return NameView<Unit, UnitName, Unit::kOperationsPerSecond>(u); }

// The model keeps every value as a double. An integral one goes out through int64_t, so it must
// lie within that type's range.
void Number(JsonStream& w, double value, bool integral) {
  if (integral) w.Integer(static_cast<int64_t>(value));
  else w.Double(value);
}

// An empty optional leaves its member out of the object altogether; no null is written for it.
template <size_t N, typename T>
void PutIf(JsonStream& w, const char (&key)[N], const std::optional<T>& value) {
  if (value) w.Member(key, *value);
}

// These declarations must stand before Each and WriteIf. Argument-dependent lookup does not search
// the unnamed namespace, so the templates see only the overloads declared above them.
void Write(JsonStream& w, const Figure& f);
void Write(JsonStream& w, const Median& m);
void Write(JsonStream& w, const Failure& f);
void Write(JsonStream& w, const Absence& a);
void Write(JsonStream& w, const Diagnostic& d);
void Write(JsonStream& w, const CpuidLeaf& l);
void Write(JsonStream& w, const CacheCategory& c);
void Write(JsonStream& w, const Signature& s);
void Write(JsonStream& w, const L2Cache& l);
void Write(JsonStream& w, const CpuidReport& r);
void Write(JsonStream& w, const Run& run);

// An empty vector still writes its key with an empty array, so readers find the member in every
// document.
template <size_t N, typename T>
void Each(JsonStream& w, const char (&key)[N], const std::vector<T>& values) {
  w.Key(key).Array();
  for (const T& v : values) Write(w, v);
  w.End();
}

// The counterpart of PutIf for the model's own structs, which go through a Write overload instead
// of JsonStream's Member.
template <size_t N, typename T>
void WriteIf(JsonStream& w, const char (&key)[N], const std::optional<T>& value) {
  if (!value) return;
  w.Key(key);
  Write(w, *value);
}

void Write(JsonStream& w, const Figure& f) {
  w.Object().Member("name", f.name).Key("subsystem").PlainString(Name(f.subsystem)).Member("quantity", f.quantity);
  // The key is written alone because Number then chooses between the integer and the double form;
  // the value must follow its key directly.
  w.Member("repetition", f.repetition).Key("value");
  Number(w, f.value, f.integral);
  w.Key("unit").PlainString(Name(f.unit)).Member("line", f.line).End();
}

void Write(JsonStream& w, const Median& m) {
  w.Object().Member("name", m.name).Key("subsystem").PlainString(Name(m.subsystem)).Member("quantity", m.quantity);
  // The median is written as a double whatever its figures were, since the median of an even count
  // of integers may fall between two of them.
  w.Key("unit").PlainString(Name(m.unit)).Member("derived", m.derived).Member("count", m.count).Member("median", m.value);
  w.End();
}

void Write(JsonStream& w, const Failure& f) {
  w.Object().Member("name", f.name).Member("subsystem", SubsystemName(f.subsystem)).Member("text", f.text);
  PutIf(w, "gle", f.gle);
  w.Member("meaning", f.meaning).Member("line", f.line).End();
}

// The cause stays in the model only; the document carries just the name and the reason.
void Write(JsonStream& w, const Absence& a) { w.Object().Member("name", a.name).Member("reason", a.reason).End(); }

// The diagnostic's source is not written here; in a run's document the run's own "source" member
// stands above the warnings.
void Write(JsonStream& w, const Diagnostic& d) {
  w.Object().Member("line", d.line).Member("message", d.message).Member("text", d.text).End();
}

void Write(JsonStream& w, const CpuidLeaf& l) {
  w.Object().Member("leaf", l.leaf).Member("index", l.index).Member("eax", l.eax).Member("ebx", l.ebx);
  w.Member("ecx", l.ecx).Member("edx", l.edx).Member("line", l.line).End();
}

void Write(JsonStream& w, const CacheCategory& c) {
  w.Object().Member("label", c.label).Member("text", c.text).Member("entries", c.entries).End();
}

void Write(JsonStream& w, const Signature& s) {
  w.Object().Member("processor_type", s.processorType).Member("processor_type_name", s.processorTypeName);
  w.Member("family", s.family).Member("model", s.model).Member("stepping", s.stepping);
  w.Member("extended_family", s.extendedFamily).Member("extended_model", s.extendedModel).End();
}

void Write(JsonStream& w, const L2Cache& l) {
  w.Object().Member("line_size", l.lineSize).Member("size_kib", l.sizeKiB).Member("associativity", l.associativity);
  w.Member("associativity_name", l.associativityName).End();
}

void Write(JsonStream& w, const CpuidReport& r) {
  w.Object().Member("no_cpuid", r.noCpuid);
  PutIf(w, "max_basic_leaf", r.maxBasic);
  w.Member("few_leaves_warning", r.fewLeavesWarning);
  PutIf(w, "extended_count", r.extendedCount);
  Each(w, "basic_leaves", r.basicLeaves);
  Each(w, "extended_leaves", r.extendedLeaves);
  PutIf(w, "vendor", r.vendor);
  PutIf(w, "features1", r.features1);
  PutIf(w, "features2", r.features2);
  w.Member("hypervisor", r.hypervisor);
  PutIf(w, "hypervisor_vendor", r.hypervisorVendor);
  WriteIf(w, "signature", r.signature);
  PutIf(w, "brand_index", r.brandIndex);
  PutIf(w, "clflush_line_size", r.clflushLineSize);
  PutIf(w, "max_address_id", r.maxAddressId);
  PutIf(w, "initial_apic_id", r.initialApicId);
  // The flag decides whether "cache" appears, not the list: a section without categories still
  // gives an object, with an empty "categories" array.
  if (r.cacheSection) {
    w.Key("cache").Object().Member("at_once", r.cacheAtOnce);
    Each(w, "categories", r.cacheCategories);
    w.End();
  }
  PutIf(w, "features3", r.features3);
  PutIf(w, "brand_string", r.brandString);
  WriteIf(w, "l2_cache", r.l2);
  w.End();
}

// A tree of what Write writes, for the callers that need one.
template <typename J, typename T>
void Tree(J& j, const T& value) {
  // The value is written as text and parsed back, so a tree cannot differ in content from the
  // streamed document. ordered_json keeps the order written, while json sorts its members by key.
  // The cost is a full serialisation and parse per call.
  std::string text;
  JsonStream w(&text, -1);
  Write(w, value);
  w.Finish();
  j = J::parse(text);
}

}  // namespace

void WriteRunMembers(JsonStream& w, const Run& r, const RunMade* made) {
  // The caller's `made` wins over the run's own. The fallback points into `r`, so nothing is
  // copied, and with neither the "made" member is left out.
  if (!made && r.made) made = &*r.made;
  w.Member("schema", kSchemaId).Member("source", r.source).Member("run", r.index);
  if (made) w.Key("made").Object().Member("set_start", StampIsoText(made->stamp)).Member("run_in_set", made->number).End();
  w.Member("kind", KindName(r.kind)).Member("lines", r.lines).Member("cut_short", r.cutShort);
  if (r.cutShort) w.Member("unfinished_line", r.unfinishedLine);
  PutIf(w, "banner", r.banner);
  Each(w, "figures", r.figures);
  Each(w, "derived", r.derived);
  Each(w, "medians", r.medians);
  Each(w, "failures", r.failures);
  Each(w, "absent", r.absent);
  WriteIf(w, "cpuid", r.cpuid);
  // The mask is decoded from the first figure named "cpuflags", and the break keeps the key from
  // being written twice if the name repeats. A value of 5 gives mask 5 with the names "MMX" and
  // "SSE".
  for (const Figure& f : r.figures)
    if (f.name == "cpuflags") {
      w.Key("cpuflags").Object().Member("mask", static_cast<int64_t>(f.value));
      w.Member("names", CpuflagsNames(static_cast<int64_t>(f.value))).End();
      break;
    }
  Each(w, "warnings", r.warnings);
  w.Member("warnings_omitted", r.warningsOmitted);
}

void WriteRun(JsonStream& w, const Run& run) {
  w.Object();
  WriteRunMembers(w, run);
  w.End();
}

namespace {

// Adds Run to the Write overloads, so that Tree handles it like the other types and yields the
// document that WriteRun streams.
void Write(JsonStream& w, const Run& run) { WriteRun(w, run); }

}  // namespace

bool WholeJsonNumber(const nlohmann::json& value, int64_t* out) {
  // Unsigned is tested first because is_number_integer is also true for unsigned numbers, and
  // reading one above INT64_MAX as int64_t would change its value.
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
  // NaN fails the comparison with itself, and infinities fail the range test. The upper bound is
  // exclusive because 2^63 is a double but does not fit int64_t, while -2^63 does fit. So 3e2
  // gives 300, and 2.5 returns false with *out untouched.
  if (!(d == std::trunc(d)) || d < -0x1p63 || d >= 0x1p63) return false;
  *out = int64_t(d);
  return true;
}

// Defines both overloads that model.h declares for a type. nlohmann finds them by
// argument-dependent lookup, so they must stay in the namespace of the model's types, outside the
// unnamed one.
#define MARNOSCOPE_TO_JSON(Type)                                          \
  void to_json(nlohmann::json& j, const Type& v) { Tree(j, v); }         \
  void to_json(nlohmann::ordered_json& j, const Type& v) { Tree(j, v); }

MARNOSCOPE_TO_JSON(Figure)
MARNOSCOPE_TO_JSON(Median)
MARNOSCOPE_TO_JSON(Failure)
MARNOSCOPE_TO_JSON(Absence)
MARNOSCOPE_TO_JSON(Diagnostic)
MARNOSCOPE_TO_JSON(CpuidLeaf)
MARNOSCOPE_TO_JSON(CacheCategory)
MARNOSCOPE_TO_JSON(Signature)
MARNOSCOPE_TO_JSON(L2Cache)
MARNOSCOPE_TO_JSON(CpuidReport)
MARNOSCOPE_TO_JSON(Run)

}  // namespace marnoscope::results
