// The fleet screen's JSON form (marnoscope-fleet/1, its schema
// docs/marnoscope-fleet-1.schema.json), and the runs of JSON Lines read
// back for it.
#include <climits>
#include <cmath>
#include <cstdint>
#include <ostream>

#include <nlohmann/json.hpp>

#include "results/model/json_stream.h"

#include "results/fleet/fleet.h"
#include "results/model/machine_folder.h"
#include "results/fleet/fleet_runs.h"

namespace marnoscope::results {
namespace {

// A number of the screen, null where there is none or it is not finite.
void Number(JsonStream& w, const std::optional<double>& value) {
  if (value && std::isfinite(*value)) w.Double(*value);
  else w.Null();
}

// The key is written whatever the value, so a number that does not exist shows as a null member
// and not as a missing one.
template <size_t N>
void NumberMember(JsonStream& w, const char (&key)[N], const std::optional<double>& value) {
  w.Key(key);
  Number(w, value);
}

// The figure's names and unit are looked up by its id in fleet.figures, so f must come from this
// same fleet. Its group is the index that WriteGroups writes as "group", which is how a reader of
// the document joins the two.
void WriteFigure(JsonStream& w, const Fleet& fleet, const ScreenedFigure& f) {
  const FleetFigure& figure = fleet.figures[f.figure];
  w.Object().Member("kind", KindName(figure.kind)).Member("subsystem", SubsystemName(figure.subsystem));
  w.Member("label", figure.label).Member("name", figure.name).Member("quantity", figure.quantity);
  w.Member("unit", UnitName(figure.unit)).Member("higher_is_better", figure.higherIsBetter).Member("group", f.group);
  w.Member("n", f.estimate.n).Member("median", f.estimate.median);
  // Key and Object open a nested object that stays open over this statement and the next, so range
  // lands inside interval beside low and high, until End closes it.
  w.Key("interval").Object().Member("low", f.estimate.interval.low).Member("high", f.estimate.interval.high);
  w.Member("range", f.estimate.range).End();
  NumberMember(w, "peer_median", f.peerMedian);
  NumberMember(w, "ratio", f.ratio);
  NumberMember(w, "z", f.z);
  NumberMember(w, "p_slower", f.pSlower);
  NumberMember(w, "p_faster", f.pFaster);
  NumberMember(w, "p_value", f.pValue);
  NumberMember(w, "p_adjusted", f.pAdjusted);
  w.Member("verdict", FleetVerdictName(f.verdict)).Member("drift", f.drift.drifted);
  NumberMember(w, "drift_p", f.drift.p);
  NumberMember(w, "drift_p_adjusted", f.drift.adjusted);
  w.End();
}

void WriteSubsystem(JsonStream& w, const ScreenedSubsystem& s) {
  w.Object().Member("subsystem", SubsystemName(s.subsystem)).Member("group", s.group);
  w.Member("verdict", FleetVerdictName(s.verdict));
  NumberMember(w, "mean_ratio", s.meanRatio);
  NumberMember(w, "z", s.z);
  NumberMember(w, "p_slower", s.pSlower);
  NumberMember(w, "p_faster", s.pFaster);
  NumberMember(w, "p_value", s.pValue);
  NumberMember(w, "p_adjusted", s.pAdjusted);
  NumberMember(w, "worst_ratio", s.worstRatio);
  w.Member("slower", s.verdicts[FleetVerdict::kSlower]).Member("faster", s.verdicts[FleetVerdict::kFaster]);
  w.Member("same", s.verdicts[FleetVerdict::kSame]).Member("too_few_runs", s.verdicts[FleetVerdict::kTooFewRuns]);
  w.Member("too_few_peers", s.verdicts[FleetVerdict::kTooFewPeers]).End();
}

// Reads a name back by running the writer's own naming function over the candidates, so the two
// directions cannot disagree on spelling. An enumerator left out of the list is not recognised: a
// new one must be added in the caller as well.
template <typename Enum, typename Name>
std::optional<Enum> Named(std::string_view text, std::initializer_list<Enum> values, Name name) {
  for (Enum v : values)
    if (text == name(v)) return v;
  return std::nullopt;
}


// Each End closes the innermost open level: first the subsystems array, then the figures array,
// then the machine's object. Moving a Member across one of them puts it at another level.
void WriteMachine(JsonStream& w, const Fleet& fleet, const ScreenedMachine& m) {
  w.Object().Member("name", m.name).Member("source", m.source).Member("runs", m.runCount);
  w.Member("drifting", m.drifting).Key("subsystems").Array();
  for (const ScreenedSubsystem& s : m.subsystems) WriteSubsystem(w, s);
  w.End().Key("figures").Array();
  for (const ScreenedFigure& f : m.figures) WriteFigure(w, fleet, f);
  w.End().End();
}

// The group number is its position in fleet.groups, the one figures and subsystems refer to, so
// the order here must stay that of the vector. Of the machines only the number is written, not
// which they are.
void WriteGroups(JsonStream& w, const Fleet& fleet) {
  w.Array();
  for (size_t g = 0; g < fleet.groups.size(); ++g) {
    const PeerGroup& group = fleet.groups[g];
    w.Object().Member("group", g).Member("subsystem", SubsystemName(group.subsystem)).Key("key").Object();
    for (const auto& [field, value] : group.key) w.Key(std::string_view(field)).String(value);
    w.End().Member("machines", group.machines.size()).Member("screened", group.screened);
    w.Member("too_few_peers", group.tooFew).End();
  }
  w.End();
}

// The members before "machines".
void WriteHead(JsonStream& w, const Fleet& fleet) {
  // Adds to the object its caller has already opened and opens none itself. The limits of the
  // screen are written from their constants, so a document tells which ones it was made with.
  w.Member("schema", kFleetSchemaId).Member("alpha", fleet.alpha).Member("threshold", fleet.threshold);
  w.Member("sample", "run").Member("best_of", kBestOf).Member("fewest_runs", kFewestRuns);
  w.Member("fewest_peers", kFewestPeers);
}

}  // namespace

void WriteFleetDocument(std::ostream& out, const Fleet& fleet) {
  // Streamed, a machine at a time: a fleet of thousands is never held whole
  // as JSON.
  std::string text;
  // The writer is given the address of text, so text has to outlive it and is declared first.
  JsonStream w(&text, 2);
  w.Object();
  WriteHead(w, fleet);
  w.Key("machines").Array();
  for (const ScreenedMachine& m : fleet.machines) {
    WriteMachine(w, fleet, m);
    w.Drain(out);
  }
  w.End();
  w.Key("groups");
  WriteGroups(w, fleet);
  w.End();
  // The drains in the loop come before the groups and the closing of the document are written, so
  // this last one is needed to send them, even for a fleet without machines.
  w.Drain(out);
  out << '\n';
}

// An unknown kind is no error here but becomes kUnknown, whereas an unknown subsystem or unit
// makes the whole run fail.
RunKind RowKind(std::string_view name) {
  using K = RunKind;
  return Named(name, {K::kSpeed, K::kMemspeed, K::kCpuid, K::kTimetest1, K::kVomode}, KindName)
      .value_or(RunKind::kUnknown);
}

// Sets *error only when the name is unknown and leaves it alone otherwise, so callers test the
// returned optional, not the text.
std::optional<Subsystem> RowSubsystem(std::string_view name, std::string* error) {
  using S = Subsystem;
  auto s = Named(name, {S::kCpu, S::kFile, S::kMemory, S::kIo, S::kTsc, S::kCpuid}, SubsystemName);
  if (!s) *error = "a median of an unknown subsystem: " + std::string(name);
  return s;
}

std::optional<Unit> RowUnit(std::string_view name, std::string* error) {
  using U = Unit;
  auto u = Named(name,
                 {U::kMilliseconds, U::kCount, U::kMegabytesPerSecond, U::kKilobytesPerSecond, U::kMillisecondsPerRead,
                  U::kCounterTicks, U::kIndex, U::kMask, U::kMebibytesPerSecond, U::kBlocksPerSecond,
                  U::kOperationsPerSecond},
                 UnitName);
  if (!u) *error = "a median of an unknown unit: " + std::string(name);
  return u;
}

// Checks the schema first, then the machine record, then the run itself, and stops at the first
// thing wrong with its reason in *error and nothing returned. On success the result holds the
// record and a run reduced to its headline medians.
std::optional<FleetJsonRun> ReadFleetJsonRun(const nlohmann::json& j, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<FleetJsonRun> {
    *error = why;
    return std::nullopt;
  };
  // A "schema" of another type is no such document either (value() would
  // throw for it).
  auto schema = j.is_object() ? j.find("schema") : j.end();
  // The order of these tests matters: schema may be dereferenced only once j is known to be an
  // object that has the member.
  if (!j.is_object() || schema == j.end() || !schema->is_string() || *schema != kSchemaId)
    return fail(std::string("not a ") + kSchemaId + " document");
  auto machine = j.find("machine");
  if (machine == j.end()) return fail("the run carries no machine record (\"machine\")");
  std::string why;
  std::optional<Machine> record = ReadMachine(*machine, &why);
  if (!record) return fail("its machine record: " + why);
  FleetJsonRun out;
  out.record = std::move(*record);
  // Inside this block at() and get() throw on a missing member or a wrong type, and the handler
  // turns that into an ordinary failure, so the members need no checks of their own for it.
  try {
    Run& run = out.run;
    run.kind = RowKind(j.at("kind").get<std::string>());
    run.source = j.at("source").get<std::string>();
    int64_t index = 0;
    // The number is read as 64 bits and held to the range of int before the cast below; with a
    // 32-bit int, 3000000000 is refused and not wrapped to another run's number.
    if (!WholeJsonNumber(j.at("run"), &index) || index < INT_MIN || index > INT_MAX)
      return fail("its run number (\"run\") is not a whole number");
    run.index = int(index);
    // A run without "made" is accepted and gets no time here. Where the member is present, though,
    // both its parts must be there and valid, or the run is refused.
    if (auto made = j.find("made"); made != j.end()) {
      std::optional<std::string> stamp = StampOfIsoText(made->at("set_start").get<std::string>());
      int64_t number = 0;
      if (!stamp) return fail("its set's start (\"made\") is no time such as 2027-01-03T05:06:07Z");
      if (!WholeJsonNumber(made->at("run_in_set"), &number) || number < 1)
        return fail("its run in the set (\"made\") is not a whole number from 1");
      run.made = RunMade{*stamp, number};
    }
    // Each median is read and checked in full before HeadlineOf decides whether to keep it, so an
    // unknown unit or subsystem refuses the run even on a median that would have been dropped.
    for (const nlohmann::json& m : j.at("medians")) {
      Median median;
      std::string why;
      median.name = m.at("name").get<std::string>();
      std::optional<Subsystem> subsystem = RowSubsystem(m.at("subsystem").get<std::string>(), &why);
      if (!subsystem) return fail(why);
      median.subsystem = *subsystem;
      median.quantity = m.at("quantity").get<std::string>();
      std::optional<Unit> unit = RowUnit(m.at("unit").get<std::string>(), &why);
      if (!unit) return fail(why);
      median.unit = *unit;
      // A whole number such as 12 is read as 12.0, while null or a string throws and so refuses
      // the run.
      median.value = m.at("median").get<double>();
      if (HeadlineOf(median)) run.medians.push_back(std::move(median));
    }
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("a member is missing or of the wrong type: ") + e.what());
  }
  return out;
}

}  // namespace marnoscope::results
