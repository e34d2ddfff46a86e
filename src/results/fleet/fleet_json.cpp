// The fleet screen's JSON form (marnoscope-fleet/1, its schema
// docs/marnoscope-fleet-1.schema.json), and the runs of JSON Lines read
// back for it.
#include <climits>
#include <cmath>
#include <cstdint>
#include <ostream>

#include <nlohmann/json.hpp>

#include "results/fleet/fleet.h"
#include "results/model/machine_folder.h"
#include "results/fleet/fleet_runs.h"

namespace marnoscope::results {
namespace {

using ordered_json = nlohmann::ordered_json;

ordered_json Number(const std::optional<double>& value) {
  return value && std::isfinite(*value) ? ordered_json(*value) : ordered_json(nullptr);
}

ordered_json FigureJson(const Fleet& fleet, const ScreenedFigure& f) {
  const FleetFigure& figure = fleet.figures[f.figure];
  ordered_json j;
  j["kind"] = KindName(figure.kind);
  j["subsystem"] = SubsystemName(figure.subsystem);
  j["label"] = figure.label;
  j["name"] = figure.name;
  j["quantity"] = figure.quantity;
  j["unit"] = UnitName(figure.unit);
  j["higher_is_better"] = figure.higherIsBetter;
  j["group"] = f.group;
  j["n"] = f.estimate.n;
  j["median"] = f.estimate.median;
  j["interval"] = {{"low", f.estimate.interval.low}, {"high", f.estimate.interval.high}, {"range", f.estimate.range}};
  j["peer_median"] = Number(f.peerMedian);
  j["ratio"] = Number(f.ratio);
  j["z"] = Number(f.z);
  j["p_slower"] = Number(f.pSlower);
  j["p_faster"] = Number(f.pFaster);
  j["p_value"] = Number(f.pValue);
  j["p_adjusted"] = Number(f.pAdjusted);
  j["verdict"] = FleetVerdictName(f.verdict);
  j["drift"] = f.drift.drifted;
  j["drift_p"] = Number(f.drift.p);
  j["drift_p_adjusted"] = Number(f.drift.adjusted);
  return j;
}

ordered_json SubsystemJson(const ScreenedSubsystem& s) {
  return {{"subsystem", SubsystemName(s.subsystem)},
          {"group", s.group},
          {"verdict", FleetVerdictName(s.verdict)},
          {"mean_ratio", Number(s.meanRatio)},
          {"z", Number(s.z)},
          {"p_slower", Number(s.pSlower)},
          {"p_faster", Number(s.pFaster)},
          {"p_value", Number(s.pValue)},
          {"p_adjusted", Number(s.pAdjusted)},
          {"worst_ratio", Number(s.worstRatio)},
          {"slower", s.verdicts[FleetVerdict::kSlower]},
          {"faster", s.verdicts[FleetVerdict::kFaster]},
          {"same", s.verdicts[FleetVerdict::kSame]},
          {"too_few_runs", s.verdicts[FleetVerdict::kTooFewRuns]},
          {"too_few_peers", s.verdicts[FleetVerdict::kTooFewPeers]}};
}

template <typename Enum, typename Name>
std::optional<Enum> Named(const std::string& text, std::initializer_list<Enum> values, Name name) {
  for (Enum v : values)
    if (text == name(v)) return v;
  return std::nullopt;
}


ordered_json MachineJson(const Fleet& fleet, const ScreenedMachine& m) {
  ordered_json mj;
  mj["name"] = m.name;
  mj["source"] = m.source;
  mj["runs"] = m.runCount;
  mj["drifting"] = m.drifting;
  mj["subsystems"] = ordered_json::array();
  for (const ScreenedSubsystem& s : m.subsystems) mj["subsystems"].push_back(SubsystemJson(s));
  mj["figures"] = ordered_json::array();
  for (const ScreenedFigure& f : m.figures) mj["figures"].push_back(FigureJson(fleet, f));
  return mj;
}

ordered_json GroupsJson(const Fleet& fleet) {
  ordered_json groups = ordered_json::array();
  for (size_t g = 0; g < fleet.groups.size(); ++g) {
    const PeerGroup& group = fleet.groups[g];
    ordered_json key = ordered_json::object();
    for (const auto& [field, value] : group.key) key[field] = value;
    groups.push_back({{"group", g},
                      {"subsystem", SubsystemName(group.subsystem)},
                      {"key", key},
                      {"machines", group.machines.size()},
                      {"screened", group.screened},
                      {"too_few_peers", group.tooFew}});
  }
  return groups;
}

// The members before "machines".
ordered_json Head(const Fleet& fleet) {
  ordered_json j;
  j["schema"] = kFleetSchemaId;
  j["alpha"] = fleet.alpha;
  j["threshold"] = fleet.threshold;
  j["sample"] = "run";
  j["best_of"] = kBestOf;
  j["fewest_runs"] = kFewestRuns;
  j["fewest_peers"] = kFewestPeers;
  return j;
}

// `text` with every line but the first indented by `by` spaces.
std::string Indented(const std::string& text, size_t by) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  const std::string pad(by, ' ');
  for (char c : text) {
    out += c;
    if (c == '\n') out += pad;
  }
  return out;
}

}  // namespace

void to_json(ordered_json& j, const Fleet& fleet) {
  j = Head(fleet);
  j["machines"] = ordered_json::array();
  for (const ScreenedMachine& m : fleet.machines) j["machines"].push_back(MachineJson(fleet, m));
  j["groups"] = GroupsJson(fleet);
}

void WriteFleetDocument(std::ostream& out, const Fleet& fleet) {
  // As to_json's document dumped with an indent of 2, a machine at a time:
  // a fleet of thousands never held whole as JSON.
  std::string head = Head(fleet).dump(2);
  head.erase(head.size() - 2);  // "\n}"
  out << head << ",\n  \"machines\": [";
  for (size_t m = 0; m < fleet.machines.size(); ++m)
    out << (m ? ",\n    " : "\n    ") << Indented(MachineJson(fleet, fleet.machines[m]).dump(2), 4);
  out << (fleet.machines.empty() ? "],\n" : "\n  ],\n") << "  \"groups\": " << Indented(GroupsJson(fleet).dump(2), 2)
      << "\n}\n";
}

std::optional<FleetJsonRun> ReadFleetJsonRun(const nlohmann::json& j, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<FleetJsonRun> {
    *error = why;
    return std::nullopt;
  };
  // A "schema" of another type is no such document either (value() would
  // throw for it).
  auto schema = j.is_object() ? j.find("schema") : j.end();
  if (!j.is_object() || schema == j.end() || !schema->is_string() || *schema != kSchemaId)
    return fail(std::string("not a ") + kSchemaId + " document");
  auto machine = j.find("machine");
  if (machine == j.end()) return fail("the run carries no machine record (\"machine\")");
  std::string why;
  std::optional<Machine> record = ReadMachine(*machine, &why);
  if (!record) return fail("its machine record: " + why);
  FleetJsonRun out;
  out.record = std::move(*record);
  try {
    using K = RunKind;
    Run& run = out.run;
    run.kind = Named(j.at("kind").get<std::string>(), {K::kSpeed, K::kMemspeed, K::kCpuid, K::kTimetest1, K::kVomode},
                     KindName)
                   .value_or(RunKind::kUnknown);
    run.source = j.at("source").get<std::string>();
    int64_t index = 0;
    if (!WholeJsonNumber(j.at("run"), &index) || index < INT_MIN || index > INT_MAX)
      return fail("its run number (\"run\") is not a whole number");
    run.index = int(index);
    if (auto made = j.find("made"); made != j.end()) {
      std::optional<std::string> stamp = StampOfIsoText(made->at("set_start").get<std::string>());
      int64_t number = 0;
      if (!stamp) return fail("its set's start (\"made\") is no time such as 2027-01-03T05:06:07Z");
      if (!WholeJsonNumber(made->at("run_in_set"), &number) || number < 1)
        return fail("its run in the set (\"made\") is not a whole number from 1");
      run.made = RunMade{*stamp, number};
    }
    for (const nlohmann::json& m : j.at("medians")) {
      Median median;
      median.name = m.at("name").get<std::string>();
      using S = Subsystem;
      auto subsystem = Named(m.at("subsystem").get<std::string>(),
                             {S::kCpu, S::kFile, S::kMemory, S::kIo, S::kTsc, S::kCpuid}, SubsystemName);
      if (!subsystem) return fail("a median of an unknown subsystem: " + m.at("subsystem").get<std::string>());
      median.subsystem = *subsystem;
      median.quantity = m.at("quantity").get<std::string>();
      using U = Unit;
      auto unit = Named(m.at("unit").get<std::string>(),
                        {U::kMilliseconds, U::kCount, U::kMegabytesPerSecond, U::kKilobytesPerSecond,
                         U::kMillisecondsPerRead, U::kCounterTicks, U::kIndex, U::kMask, U::kMebibytesPerSecond,
                         U::kBlocksPerSecond, U::kOperationsPerSecond},
                        UnitName);
      if (!unit) return fail("a median of an unknown unit: " + m.at("unit").get<std::string>());
      median.unit = *unit;
      median.value = m.at("median").get<double>();
      if (HeadlineOf(median)) run.medians.push_back(std::move(median));
    }
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("a member is missing or of the wrong type: ") + e.what());
  }
  return out;
}

}  // namespace marnoscope::results
