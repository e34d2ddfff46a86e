/*
 * Puts verdicts and their counts, both settled before they get here, into the short words that the
 * comparison's outputs show.
 */
#include "results/writers/comparison_text.h"

namespace marnoscope::results {

std::string VerdictText(const ComparedValue& value, bool paired) {
  switch (value.verdict) {
    case Verdict::kBetter: return "better";
    case Verdict::kWorse: return "worse";
    case Verdict::kSame: return "~";
    case Verdict::kTooFew:
      // 0 stands for no number of runs found to be enough, so none is named here.
      if (value.runsNeeded == 0) return "too few";
      if (paired)
        return "too few: " + std::to_string(value.runsNeeded) + " pairs, " + std::to_string(value.runsAdvised) +
               " for room";
      return "too few: " + std::to_string(value.runsNeeded) + " runs";
    default: return "";
  }
}

std::string VerdictCountsText(const SubsystemMean& mean) {
  const VerdictCounts<Verdict>& counts = mean.verdicts;
  std::string text = std::to_string(counts[Verdict::kBetter]) + " better, " + std::to_string(counts[Verdict::kWorse]) +
                     " worse, " + std::to_string(counts[Verdict::kSame]) + " ~";
  // Left out at zero, unlike the three counts before it, which stand even then: "0 better, 0
  // worse, 2 ~".
  if (counts[Verdict::kTooFew]) text += ", " + std::to_string(counts[Verdict::kTooFew]) + " too few";
  return text;
}

}  // namespace marnoscope::results
