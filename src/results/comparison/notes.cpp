// The notes under a comparison (compare.h), their thresholds written from
// the constants that define them.
#include <cstdio>

#include "results/comparison/compare.h"

namespace marnoscope::results {
namespace {

// "10": a number as the notes show it.
std::string Number(double value) {
  // %g drops trailing zeros, so a whole threshold reads "10" and not "10.000000".
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

// Returns an empty vector when no figure drifted or is noisy or coarse; a kind without figures
// gets no note.
std::vector<Note> Notes(const Comparison& comparison) {
  std::vector<Note> notes;
  std::vector<std::vector<std::string>> drift = DriftFigures(comparison);
  // The index r is kept as the note's set, since drift belongs to one set; the noisy and coarse
  // lists pool all sets and so carry none.
  for (size_t r = 0; r < drift.size(); ++r)
    if (!drift[r].empty()) notes.push_back({NoteKind::kDrift, "Drift", r, drift[r], kDriftAdvice});
  std::vector<std::string> noisy = NoisyFigures(comparison);
  if (!noisy.empty())
    notes.push_back({NoteKind::kNoisy, "Noisy", std::nullopt, noisy,
                     " (a 95% interval reaching beyond +-" + Number(kNoisySpread * 100) +
                         "% of the median). Rerun them on a quiet machine, or with more runs (--runs)."});
  std::vector<std::string> coarse = CoarseFigures(comparison);
  // The percentage follows from the tick limit: 100 / 20 gives 5, and a time below 20 ticks makes
  // one tick more than that.
  if (!coarse.empty())
    notes.push_back({NoteKind::kCoarse, "Coarse", std::nullopt, coarse,
                     " (a median time of fewer than " + Number(kCoarseTicks) +
                         " clock ticks of 1 ms: one tick is more than " + Number(100 / kCoarseTicks) +
                         "% of the figure, and medians at most one tick apart are ~ however small p is)."});
  return notes;
}

}  // namespace marnoscope::results
