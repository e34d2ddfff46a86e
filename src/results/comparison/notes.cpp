// The notes under a comparison (compare.h), their thresholds written from
// the constants that define them.
#include "results/comparison/compare.h"
#include "results/model/number_text.h"

namespace marnoscope::results {

// The notes come in a fixed order: one per drifting set, then at most one for noisy and one for
// coarse figures. With nothing to tell, the result is empty.
std::vector<Note> Notes(const Comparison& comparison) {
  std::vector<Note> notes;
  std::vector<std::vector<std::string>> drift = DriftFigures(comparison);
  // Index r counts sets, so only drift notes carry one; the other two pass nullopt because they
  // span the whole comparison.
  for (size_t r = 0; r < drift.size(); ++r)
    if (!drift[r].empty()) notes.push_back({NoteKind::kDrift, "Drift", r, drift[r], kDriftAdvice});
  std::vector<std::string> noisy = NoisyFigures(comparison);
  if (!noisy.empty())
    notes.push_back({NoteKind::kNoisy, "Noisy", std::nullopt, noisy,
                     " (a 95% interval reaching beyond +-" + ShortText(kNoisySpread * 100) +
                         "% of the median). Rerun them on a quiet machine, or with more runs (--runs)."});
  std::vector<std::string> coarse = CoarseFigures(comparison);
  // The percentage follows from the tick count: were kCoarseTicks 20, a median of fewer than 20
  // ticks would make one tick more than 100 / 20 = 5% of it.
  if (!coarse.empty())
    notes.push_back({NoteKind::kCoarse, "Coarse", std::nullopt, coarse,
                     " (a median time of fewer than " + ShortText(kCoarseTicks) +
                         " clock ticks of 1 ms: one tick is more than " + ShortText(100 / kCoarseTicks) +
                         "% of the figure, and medians at most one tick apart are ~ however small p is)."});
  return notes;
}

}  // namespace marnoscope::results
