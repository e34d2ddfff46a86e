// Which figures a comparison shows, their ratios and the means per
// subsystem.
#include "results/compare.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace marnoscope::results {
namespace {

// The headline figures: a median by figure name (any name of the subsystem
// where none is given) and quantity.
struct Headline {
  Subsystem subsystem;
  const char* name;
  const char* quantity;
  // Goes into the label alone. The figure's name stays as the median has it, because the lookups
  // in the other runs compare that name.
  const char* suffix;  // added to the name in the label
  bool higherIsBetter;
};

// Only medians that match an entry here become rows. The order of entries does not set the order
// of rows; Compare takes that from the medians.
const Headline kHeadlines[] = {
    {Subsystem::kCpu, "CPU.t1", "time", "", false},
    {Subsystem::kCpu, "CPU.t2", "blocks_per_second", " blocks", true},
    {Subsystem::kFile, "FILE.t1", "operations_per_second", "", true},
    {Subsystem::kFile, "FILE.t2", "operations_per_second", "", true},
    {Subsystem::kFile, "FILE.t3", "operations_per_second", "", true},
    {Subsystem::kMemory, nullptr, "bandwidth", "", true},
    {Subsystem::kMemory, nullptr, "worker_bandwidth", " worker", true},
    {Subsystem::kIo, nullptr, "rate", "", true},
};

// The benchmark of the speed suite that a subsystem's lines come from, as
// the parser names it when it left no line.
const char* BenchmarkName(Subsystem subsystem) {
  // These strings are compared with the names in a run's failures and absences, so they must keep
  // the parser's spelling: "MEM" here, where SubsystemTitle shows "memory".
  switch (subsystem) {
    case Subsystem::kCpu: return "CPU";
    case Subsystem::kFile: return "FILE";
    case Subsystem::kMemory: return "MEM";
    case Subsystem::kIo: return "IO";
    default: return "";
  }
}

// The first match wins. The pointer leads into run.medians and holds only while that vector is
// unchanged.
const Median* FindMedian(const Run& run, const std::string& name, const std::string& quantity) {
  for (const Median& m : run.medians)
    if (m.name == name && m.quantity == quantity) return &m;
  return nullptr;
}

std::string FailureReason(const Failure& failure) {
  return failure.meaning.empty() ? failure.text : failure.text + ": " + failure.meaning;
}

// Why `run` has no median for the figure.
std::string MissingReason(const Run& run, const ComparedFigure& figure, bool* tried = nullptr) {
  // Set up front so that each early return below reports true; only the last fallback takes it
  // back.
  if (tried) *tried = true;
  // The figure's own failure line, then the failure of the whole benchmark
  // ("IO.t1 FAIL", the memory that could not be allocated).
  for (const Failure& f : run.failures)
    if (f.name == figure.name) return FailureReason(f);
  // A name without a dot stands for the whole benchmark: "MEM" would explain any missing memory
  // figure, while a dotted name explains just its own.
  for (const Failure& f : run.failures)
    if (f.subsystem == figure.subsystem && f.name.find('.') == std::string::npos) return FailureReason(f);
  for (const Failure& f : run.failures)
    if (f.subsystem == figure.subsystem && f.name == "IO.t1") return FailureReason(f);
  for (const Absence& a : run.absent)
    if (a.name == figure.name) return a.reason;
  // The benchmark's name goes in front here, since the reason is about more than the one figure
  // asked for.
  for (const Absence& a : run.absent)
    if (a.name == BenchmarkName(figure.subsystem)) return a.name + ": " + a.reason;
  if (run.cutShort) return "the run was cut short";
  if (tried) *tried = false;
  return std::string("not measured by ") + KindName(run.kind);
}

std::optional<double> Ratio(double base, double other, bool higherIsBetter) {
  // Written as negated comparisons so that a NaN is turned away along with zero and negative
  // values. Compare relies on this when it takes the logarithm of a ratio.
  if (!(base > 0) || !(other > 0)) return std::nullopt;  // no ratio to or from nothing
  // Above 1 means better than the base either way: a rate of 300 against a base of 200 gives 1.5,
  // and so does a time of 2 against a base of 3.
  return higherIsBetter ? other / base : base / other;
}

// Builds one row with an entry for each run, in the order of `runs`; Compare indexes the entries
// by run number. `runs` must not be empty, as the first entry serves as the base.
void AddFigure(Comparison& comparison, const std::vector<Run>& runs, const Headline& headline,
               const Median& first) {
  ComparedFigure figure;
  figure.subsystem = headline.subsystem;
  figure.name = first.name;
  figure.quantity = first.quantity;
  figure.label = first.name + headline.suffix;
  figure.unit = first.unit;
  figure.higherIsBetter = headline.higherIsBetter;
  for (const Run& run : runs) {
    ComparedValue value;
    if (const Median* m = FindMedian(run, figure.name, figure.quantity))
      value.value = m->value;
    else
      value.missing = MissingReason(run, figure);
    figure.runs.push_back(value);
  }
  // Taken after the loop above has filled the vector, since a push_back could move the entries and
  // leave this reference dangling. The base is also compared with itself and gets a ratio of 1
  // when its value is positive.
  const ComparedValue& base = figure.runs.front();
  for (ComparedValue& value : figure.runs)
    if (base.value && value.value) value.ratio = Ratio(*base.value, *value.value, figure.higherIsBetter);
  comparison.figures.push_back(std::move(figure));
}

// Name and quantity together identify a row, so one memory name can have both a bandwidth row and
// a worker row, while the same median in a second run adds nothing.
bool Listed(const Comparison& comparison, const Median& median) {
  for (const ComparedFigure& f : comparison.figures)
    if (f.name == median.name && f.quantity == median.quantity) return true;
  return false;
}

}  // namespace

const std::vector<Subsystem>& ComparedSubsystems() {
  static const std::vector<Subsystem> kSubsystems = {Subsystem::kCpu, Subsystem::kFile, Subsystem::kMemory,
                                                     Subsystem::kIo};
  return kSubsystems;
}

const char* SubsystemTitle(Subsystem subsystem) {
  switch (subsystem) {
    case Subsystem::kCpu: return "CPU";
    case Subsystem::kFile: return "FILE";
    case Subsystem::kMemory: return "memory";
    case Subsystem::kIo: return "IO";
    default: return SubsystemName(subsystem);
  }
}

Comparison Compare(const std::vector<Run>& runs) {
  Comparison comparison;
  for (const Run& run : runs) comparison.runs.push_back(ComparedRun{run.source, run.kind, run.cutShort});
  // AddFigure needs a first run as its base.
  if (runs.empty()) return comparison;

  // Rows are gathered from all runs, not just the base: a figure that only a later run measured
  // still gets a row, with a reason in the base's place and no ratios.
  for (Subsystem subsystem : ComparedSubsystems()) {
    // A subsystem's rows in the order their medians first appear, the
    // base's first (a parallel run's worker comes after its own thread).
    for (const Run& run : runs)
      for (const Median& m : run.medians)
        for (const Headline& headline : kHeadlines)
          if (headline.subsystem == subsystem && m.subsystem == subsystem && m.quantity == headline.quantity &&
              (!headline.name || m.name == headline.name) && !Listed(comparison, m))
            AddFigure(comparison, runs, headline, m);

    SubsystemSummary summary{subsystem, {}};
    bool any = false;
    for (size_t r = 0; r < runs.size(); ++r) {
      // Geometric mean by way of logarithms, so that gains and losses cancel out: ratios 2 and 0.5
      // sum to 0 and give exp(0) = 1, where an arithmetic mean would give 1.25.
      double logSum = 0;
      SubsystemMean mean;
      for (const ComparedFigure& f : comparison.figures) {
        if (f.subsystem != subsystem) continue;
        // Set before the ratio is looked at: a subsystem with rows but no ratios still gets a
        // summary, with its means left unset.
        any = true;
        // Runs can therefore average over different numbers of figures; the count kept beside the
        // mean shows how many went in.
        if (!f.runs[r].ratio) continue;
        logSum += std::log(*f.runs[r].ratio);
        ++mean.figures;
      }
      if (mean.figures > 0) mean.mean = std::exp(logSum / mean.figures);
      summary.runs.push_back(mean);
    }
    if (any) {
      comparison.summaries.push_back(summary);
      continue;
    }
    // No figure at all: say why where a run reported a failure.
    UnmeasuredSubsystem unmeasured{subsystem, {}};
    bool anyTried = false;
    ComparedFigure whole;
    whole.subsystem = subsystem;
    whole.name = BenchmarkName(subsystem);
    for (const Run& run : runs) {
      bool tried = false;
      // Each run adds a reason, even one that never tried, so that the reasons stay in step with
      // comparison.runs.
      unmeasured.reasons.push_back(MissingReason(run, whole, &tried));
      anyTried = anyTried || tried;
    }
    // A run that was cut short counts as having tried. A subsystem that no run tried appears in
    // neither list.
    if (anyTried) comparison.unmeasured.push_back(unmeasured);
  }
  return comparison;
}

// Keys without a value are left out rather than written as null. A value can stand without a
// ratio, when the base has none or either number is not positive.
void to_json(nlohmann::json& j, const ComparedValue& value) {
  j = nlohmann::json::object();
  if (value.value) j["value"] = *value.value;
  if (value.ratio) j["ratio"] = *value.ratio;
  if (!value.value) j["missing"] = value.missing;
}

void to_json(nlohmann::json& j, const ComparedFigure& figure) {
  j = nlohmann::json{{"subsystem", SubsystemName(figure.subsystem)},
                     {"label", figure.label},
                     {"name", figure.name},
                     {"quantity", figure.quantity},
                     {"unit", UnitName(figure.unit)},
                     {"better", figure.higherIsBetter ? "higher" : "lower"},
                     {"runs", figure.runs}};
}

void to_json(nlohmann::json& j, const SubsystemMean& mean) {
  j = nlohmann::json{{"figures", mean.figures}};
  // Unlike the optional keys of a compared value, this one is always written, as null when no
  // ratio went into the mean.
  j["geometric_mean"] = mean.mean ? nlohmann::json(*mean.mean) : nlohmann::json(nullptr);
}

void to_json(nlohmann::json& j, const SubsystemSummary& summary) {
  j = nlohmann::json{{"subsystem", SubsystemName(summary.subsystem)}, {"runs", summary.runs}};
}

void to_json(nlohmann::json& j, const UnmeasuredSubsystem& unmeasured) {
  j = nlohmann::json{{"subsystem", SubsystemName(unmeasured.subsystem)}, {"missing", unmeasured.reasons}};
}

void to_json(nlohmann::json& j, const ComparedRun& run) {
  j = nlohmann::json{{"source", run.source}, {"kind", KindName(run.kind)}, {"cut_short", run.cutShort}};
}

void to_json(nlohmann::json& j, const Comparison& comparison) {
  // The base is the first run, the same one that AddFigure divides by; with no runs it is an empty
  // string.
  j = nlohmann::json{{"schema", kComparisonSchemaId},
                     {"base", comparison.runs.empty() ? "" : comparison.runs.front().source},
                     {"ratio", "higher is better: OTHER / BASE for a rate, BASE / OTHER for a time"},
                     {"runs", comparison.runs},
                     {"figures", comparison.figures},
                     {"summaries", comparison.summaries},
                     {"unmeasured", comparison.unmeasured}};
}

}  // namespace marnoscope::results
