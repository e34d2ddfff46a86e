#include "fleet_rows.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <cmath>

#include <nlohmann/json.hpp>
#ifdef MARNOSCOPE_SIMDJSON
#include <simdjson.h>
#endif

#include "results/model/headline_figures.h"
#include "results/model/machine.h"
#include "results/model/machine_folder.h"

using namespace marnoscope::results;

namespace {

// The members of a row that the screen reads (ReadFleetJsonRun), for both
// ways of reading: the rest of the document (its figures, derived figures,
// warnings) is read through but not kept.
constexpr std::string_view kKeptMembers[] = {"schema", "machine", "kind", "source", "run", "made", "medians"};

bool KeptMember(int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
  if (depth != 1 || event != nlohmann::json::parse_event_t::key) return true;
  const std::string& key = parsed.get_ref<const std::string&>();
  return std::find(std::begin(kKeptMembers), std::end(kKeptMembers), key) != std::end(kKeptMembers);
}

// A record of this size is none: said, not kept.
void LimitRecord(ReadLine& read) {
  if (read.record.size() > kMachineRecordLimit) {
    read.run.reset();
    read.error = "its machine record is larger than 1 MiB, which no machine record is";
  }
}

}  // namespace

ReadLine ReadLineByTree(std::string_view text) {
  ReadLine read;
  static const nlohmann::json::parser_callback_t kKept = KeptMember;
  nlohmann::json j = nlohmann::json::parse(text, kKept, false);
  if (j.is_discarded()) {
    read.error = "not JSON";
    return read;
  }
  read.run = ReadFleetJsonRun(j, &read.error);
  if (read.run) read.record = j.at("machine").dump();
  LimitRecord(read);
  return read;
}

#ifdef MARNOSCOPE_SIMDJSON
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// The record as nlohmann reads it: objects by key (a key given twice, its
// last value), numbers as they were written, for ReadMachine and its text.
nlohmann::json Tree(element e) {
  switch (e.type()) {
    case element_type::OBJECT: {
      nlohmann::json j = nlohmann::json::object();
      for (auto field : simdjson::dom::object(e)) j[std::string(field.key)] = Tree(field.value);
      return j;
    }
    case element_type::ARRAY: {
      nlohmann::json j = nlohmann::json::array();
      for (element v : simdjson::dom::array(e)) j.push_back(Tree(v));
      return j;
    }
    case element_type::STRING: return std::string(std::string_view(e));
    case element_type::INT64: {
      int64_t n = int64_t(e);
      // nlohmann reads a number without a sign as unsigned.
      return n >= 0 ? nlohmann::json(uint64_t(n)) : nlohmann::json(n);
    }
    case element_type::UINT64: return uint64_t(e);
    case element_type::DOUBLE: return double(e);
    case element_type::BOOL: return bool(e);
    default: return nullptr;
  }
}

// A whole number as WholeJsonNumber takes it.
std::optional<int64_t> Whole(element e) {
  if (e.is_int64()) return int64_t(e);
  if (e.is_uint64()) return std::nullopt;  // beyond int64_t
  if (!e.is_double()) return std::nullopt;
  double d = double(e);
  if (!(d == std::trunc(d)) || d < -0x1p63 || d >= 0x1p63) return std::nullopt;
  return int64_t(d);
}

// The members of an object by their keys in `keys`; none where one of them
// stands twice (nlohmann would take the last), so that the tree decides.
template <size_t N>
bool Members(simdjson::dom::object object, const std::string_view (&keys)[N], std::optional<element> (&found)[N]) {
  for (auto field : object)
    for (size_t k = 0; k < N; ++k)
      if (field.key == keys[k]) {
        if (found[k]) return false;
        found[k] = field.value;
      }
  return true;
}

}  // namespace

std::optional<ReadLine> ReadLineFast(std::string_view text) {
  // simdjson and nlohmann differ on escaped code points that are no
  // character (a lone surrogate): rows with \u escapes, which the report
  // writes only for control characters, go to the tree.
  if (text.find("\\u") != std::string_view::npos) return std::nullopt;
  thread_local simdjson::dom::parser parser;
  element document;
  if (parser.parse(text.data(), text.size()).get(document) || !document.is_object()) return std::nullopt;
  std::optional<element> m[std::size(kKeptMembers)];
  if (!Members(simdjson::dom::object(document), kKeptMembers, m)) return std::nullopt;
  auto& [schema, machine, kind, source, run, made, medians] = m;
  if (!schema || !schema->is_string() || std::string_view(*schema) != kSchemaId || !machine) return std::nullopt;
  if (!kind || !kind->is_string() || !source || !source->is_string() || !run || !medians || !medians->is_array())
    return std::nullopt;
  ReadLine read;
  // The rows of a machine follow one another with one record: the last
  // record this thread read is kept, by its text as simdjson writes it back
  // (the same text, the same values, so the same reading).
  struct Last {
    std::string key;
    Machine machine;
    std::string text;
  };
  thread_local Last last;
  std::string key = simdjson::minify(*machine);
  if (key != last.key) {
    nlohmann::json record = Tree(*machine);
    std::string why;
    std::optional<Machine> parsed = ReadMachine(record, &why);
    if (!parsed) return std::nullopt;
    last = {std::move(key), std::move(*parsed), record.dump()};
  }
  std::string why;
  FleetJsonRun out;
  out.record = last.machine;
  Run& r = out.run;
  r.kind = RowKind(std::string_view(*kind));
  r.source = std::string_view(*source);
  std::optional<int64_t> index = Whole(*run);
  if (!index || *index < INT_MIN || *index > INT_MAX) return std::nullopt;
  r.index = int(*index);
  if (made) {
    if (!made->is_object()) return std::nullopt;
    static const std::string_view kMade[] = {"set_start", "run_in_set"};
    std::optional<element> when[2];
    if (!Members(simdjson::dom::object(*made), kMade, when) || !when[0] || !when[0]->is_string() || !when[1])
      return std::nullopt;
    std::optional<std::string> stamp = StampOfIsoText(std::string(std::string_view(*when[0])));
    std::optional<int64_t> number = Whole(*when[1]);
    if (!stamp || !number || *number < 1) return std::nullopt;
    r.made = RunMade{*stamp, *number};
  }
  static const std::string_view kMedian[] = {"name", "subsystem", "quantity", "unit", "median"};
  for (element e : simdjson::dom::array(*medians)) {
    if (!e.is_object()) return std::nullopt;
    std::optional<element> f[5];
    if (!Members(simdjson::dom::object(e), kMedian, f)) return std::nullopt;
    for (int k = 0; k < 4; ++k)
      if (!f[k] || !f[k]->is_string()) return std::nullopt;
    if (!f[4] || !f[4]->is_number()) return std::nullopt;
    Median median;
    std::optional<Subsystem> subsystem = RowSubsystem(std::string_view(*f[1]), &why);
    std::optional<Unit> unit = RowUnit(std::string_view(*f[3]), &why);
    if (!subsystem || !unit) return std::nullopt;
    median.name = std::string_view(*f[0]);
    median.subsystem = *subsystem;
    median.quantity = std::string_view(*f[2]);
    median.unit = *unit;
    median.value = f[4]->get_double().value_unsafe();
    if (HeadlineOf(median)) r.medians.push_back(std::move(median));
  }
  read.run = std::move(out);
  read.record = last.text;
  LimitRecord(read);
  if (!read.run) return std::nullopt;
  return read;
}

#else

std::optional<ReadLine> ReadLineFast(std::string_view) { return std::nullopt; }

#endif

ReadLine ReadOneLine(std::string_view text) {
  if (std::optional<ReadLine> read = ReadLineFast(text)) return std::move(*read);
  return ReadLineByTree(text);
}
