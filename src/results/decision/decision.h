// The decisions that every screen of figures takes alike, whether it sets
// runs against a base (the comparison) or machines against their peers
// (the fleet): a sample's estimate, whether its values drifted in the
// order they were made, the rule that makes a change clear, the
// Benjamini-Hochberg adjustment over a family of tests, and the counts of
// verdicts. A screen keeps only what is its own: how its samples are
// formed, which tests it runs and what its verdicts are called.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "results/statistics/statistics.h"

namespace marnoscope::results {

// A sample's estimate: its median with the 95% interval (or, with too few
// values for one, their range) and how many values it has.
using Estimate = MedianEstimate;
// `values` in any order, not empty.
Estimate EstimateOf(std::vector<double> values);

// The 95% interval of the ratio of sample y to sample x, higher is better
// (y / x for a rate, x / y for a time): the exponential of the
// Hodges-Lehmann interval of their logarithms' shift, or, `range`, with too
// few values for one, of every pair's. Both sorted and not empty; none
// where a value is not positive.
struct RatioEstimate {
  Interval interval;
  bool range = false;
};
std::optional<RatioEstimate> RatioIntervalOf(const std::vector<double>& x, const std::vector<double>& y,
                                             bool higherIsBetter);
// The same of samples that are logarithms already (higher is better):
// the exponential of the Hodges-Lehmann interval of y's shift from x.
RatioEstimate RatioIntervalOfLogs(const std::vector<double>& x, const std::vector<double>& y);

// Whether a sample's values drifted in the order they were made: the
// test of the first half against the second (TestDrift), its p-value
// adjusted over the screen's drift tests, and the rule's verdict.
struct Drift {
  std::optional<double> p, adjusted;
  std::optional<double> shift;  // log(second half's median / first half's)
  bool drifted = false;
};
// The test of `inOrder`; no p below two values.
Drift DriftOf(const std::vector<double>& inOrder);

// A change is clear where its adjusted p-value is at most alpha and it
// lies beyond the noise band, log(1 + threshold) either way: these figures
// move that much between runs of one state, however consistently.
struct DecisionRule {
  double alpha = 0.05;
  double threshold = 0.05;

  bool Significant(double pAdjusted) const { return pAdjusted <= alpha; }
  bool BeyondNoise(double logChange) const;
  bool Clear(double pAdjusted, double logChange) const { return Significant(pAdjusted) && BeyondNoise(logChange); }
  // A drift is a clear shift between the halves.
  bool Drifted(const Drift& drift) const { return drift.adjusted && drift.shift && Clear(*drift.adjusted, *drift.shift); }
};

// A family of tests adjusted together (Benjamini-Hochberg): each test
// added with its p-value, where there is one, and where its adjusted
// p-value goes.
class TestFamily {
 public:
  void Add(const std::optional<double>& p, std::optional<double>* adjusted);
  // Writes every added test's adjusted p-value.
  void Adjust() const;

 private:
  std::vector<double> p_;
  std::vector<std::optional<double>*> adjusted_;
};

// How many figures came out with each verdict of a screen's kind.
template <typename Verdict>
class VerdictCounts {
 public:
  void Add(Verdict verdict) { ++counts_[size_t(verdict)]; }
  int operator[](Verdict verdict) const { return counts_[size_t(verdict)]; }

 private:
  std::array<int, 8> counts_{};
};

}  // namespace marnoscope::results
