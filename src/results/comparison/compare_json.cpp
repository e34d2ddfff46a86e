// The comparison as JSON (compare.h's to_json), its members in a fixed
// order; its JSON Schema is docs/marnoscope-comparison-3.schema.json.
#include <nlohmann/json.hpp>

#include "results/comparison/compare.h"

namespace marnoscope::results {

namespace {

nlohmann::ordered_json Pair(const Interval& interval) {
  return nlohmann::ordered_json::array({interval.low, interval.high});
}

}  // namespace

// How many members come out depends on the value. Without an estimate there are just n, as 0, and
// missing; with an estimate but verdict kNone, n up to drift_p_adjusted; with another verdict, the
// ratio and test members too. kTooFew adds the two run counts at the end.
void to_json(nlohmann::ordered_json& j, const ComparedValue& value) {
  j = nlohmann::ordered_json::object();
  j["n"] = value.estimate ? value.estimate->n : 0;
  if (!value.estimate) {
    j["missing"] = value.missing;
    return;
  }
  j["median"] = value.estimate->median;
  j["interval"] = Pair(value.estimate->interval);
  j["interval_is_range"] = value.estimate->range;
  j["noisy"] = value.noisy;
  j["coarse"] = value.coarse;
  j["drift"] = value.drift.drifted;
  // Both arms are wrapped in ordered_json because the conditional needs one type; an absent number
  // becomes null, so its key stays present.
  j["drift_p"] = value.drift.p ? nlohmann::ordered_json(*value.drift.p) : nlohmann::ordered_json(nullptr);
  j["drift_p_adjusted"] =
      value.drift.adjusted ? nlohmann::ordered_json(*value.drift.adjusted) : nlohmann::ordered_json(nullptr);
  // This return also guards the unchecked dereferences of pValue and pAdjusted below: whoever sets
  // a verdict other than kNone must set both.
  if (value.verdict == Verdict::kNone) return;  // the base, or nothing to compare with
  j["ratio"] = value.ratio ? nlohmann::ordered_json(*value.ratio) : nlohmann::ordered_json(nullptr);
  j["ratio_interval"] = value.ratioInterval ? Pair(*value.ratioInterval) : nlohmann::ordered_json(nullptr);
  j["ratio_interval_is_range"] = value.ratioIntervalIsRange;
  j["p_value"] = *value.pValue;
  j["p_adjusted"] = *value.pAdjusted;
  j["verdict"] = VerdictName(value.verdict);
  if (value.verdict == Verdict::kTooFew) {
    // A count of 0 or less is written as null, not as a number.
    j["runs_needed"] = value.runsNeeded > 0 ? nlohmann::ordered_json(value.runsNeeded) : nlohmann::ordered_json(nullptr);
    j["runs_advised"] = value.runsAdvised > 0 ? nlohmann::ordered_json(value.runsAdvised) : nlohmann::ordered_json(nullptr);
  }
}

void to_json(nlohmann::ordered_json& j, const ComparedFigure& figure) {
  j = nlohmann::ordered_json::object();
  j["subsystem"] = SubsystemName(figure.subsystem);
  j["label"] = figure.label;
  j["name"] = figure.name;
  j["quantity"] = figure.quantity;
  j["unit"] = UnitName(figure.unit);
  j["better"] = figure.higherIsBetter ? "higher" : "lower";
  j["sets"] = figure.values;
}

void to_json(nlohmann::ordered_json& j, const SubsystemMean& mean) {
  j = nlohmann::ordered_json::object();
  j["geometric_mean"] = mean.mean ? nlohmann::ordered_json(*mean.mean) : nlohmann::ordered_json(nullptr);
  j["figures"] = mean.figures;
  // Here better is a count of figures with that verdict; in a figure's object the same key holds a
  // direction, higher or lower.
  j["better"] = mean.verdicts[Verdict::kBetter];
  j["worse"] = mean.verdicts[Verdict::kWorse];
  j["same"] = mean.verdicts[Verdict::kSame];
  j["too_few"] = mean.verdicts[Verdict::kTooFew];
}

void to_json(nlohmann::ordered_json& j, const SubsystemSummary& summary) {
  j = nlohmann::ordered_json::object();
  j["subsystem"] = SubsystemName(summary.subsystem);
  j["sets"] = summary.means;
}

void to_json(nlohmann::ordered_json& j, const UnmeasuredSubsystem& unmeasured) {
  j = nlohmann::ordered_json::object();
  j["subsystem"] = SubsystemName(unmeasured.subsystem);
  j["missing"] = unmeasured.reasons;
}

void to_json(nlohmann::ordered_json& j, const ComparedSet& run) {
  j = nlohmann::ordered_json::object();
  j["source"] = run.source;
  j["kind"] = KindName(run.kind);
  j["runs"] = run.runCount;
  j["cut_short"] = run.cutShort;
}

void to_json(nlohmann::ordered_json& j, const Comparison& comparison) {
  j = nlohmann::ordered_json::object();
  j["schema"] = kComparisonSchemaId;
  // Without sets there is no front() to read, so base is then an empty string.
  j["base"] = comparison.sets.empty() ? "" : comparison.sets.front().source;
  j["ratio"] = "higher is better: OTHER / BASE for a rate, BASE / OTHER for a time";
  j["sample"] = SampleName(comparison.sample);
  j["paired"] = comparison.paired;
  // The wording of interval and test follows paired through MethodOf, so both name the method that
  // goes with this comparison's pairing.
  const Method method = MethodOf(comparison.paired);
  const std::string adjusted = "p adjusted over each set's figures by Benjamini-Hochberg";
  j["interval"] = std::string("95%: of a median from order statistics, of a ratio the ") + method.interval +
                  (comparison.paired ? " (Walsh averages)" : "");
  j["test"] = std::string("two-sided ") + method.test +
              (comparison.paired ? " of the log ratio of run i to the base's run i, " : ", ") + adjusted;
  // The two halves of one set are not matched run by run, so this names the unpaired method even
  // when the comparison itself is paired.
  j["drift_test"] = std::string("two-sided ") + MethodOf(false).test +
                    " of each set's first half of runs against its second, p adjusted over the set's figures by "
                    "Benjamini-Hochberg";
  j["alpha"] = comparison.alpha;
  j["threshold"] = comparison.threshold;
  // These members are converted an element at a time by the to_json overloads above, which the
  // library finds by argument-dependent lookup, so the overloads must stay in the namespace of
  // their types.
  j["sets"] = comparison.sets;
  j["figures"] = comparison.figures;
  j["summaries"] = comparison.summaries;
  j["unmeasured"] = comparison.unmeasured;
  j["noisy"] = NoisyFigures(comparison);
  j["coarse"] = CoarseFigures(comparison);
  // Starting from an array keeps the member as [] when no set drifted; a default-constructed value
  // would be null.
  nlohmann::ordered_json drift = nlohmann::ordered_json::array();
  std::vector<std::vector<std::string>> drifted = DriftFigures(comparison);
  // Index s means the same set in drifted and in comparison.sets. The nested braces build an
  // object, not an array, because each inner pair starts with a string.
  for (size_t s = 0; s < drifted.size(); ++s)
    if (!drifted[s].empty()) drift.push_back({{"source", comparison.sets[s].source}, {"figures", drifted[s]}});
  j["drift"] = drift;
}

}  // namespace marnoscope::results
