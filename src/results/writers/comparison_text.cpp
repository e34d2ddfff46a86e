#include "results/writers/comparison_text.h"

namespace marnoscope::results {

std::string VerdictCountsText(const SubsystemMean& mean) {
  const VerdictCounts<Verdict>& counts = mean.verdicts;
  std::string text = std::to_string(counts[Verdict::kBetter]) + " better, " + std::to_string(counts[Verdict::kWorse]) +
                     " worse, " + std::to_string(counts[Verdict::kSame]) + " ~";
  if (counts[Verdict::kTooFew]) text += ", " + std::to_string(counts[Verdict::kTooFew]) + " too few";
  return text;
}

}  // namespace marnoscope::results
