#include "results/decision/decision.h"

#include <algorithm>
#include <cmath>

namespace marnoscope::results {

Estimate EstimateOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return EstimateMedian(values);
}

Drift DriftOf(const std::vector<double>& inOrder) {
  Drift drift;
  if (std::optional<DriftTest> test = TestDrift(inOrder)) {
    drift.p = test->p;
    drift.shift = test->shift;
  }
  return drift;
}

bool DecisionRule::BeyondNoise(double logChange) const { return std::fabs(logChange) >= std::log1p(threshold); }

void TestFamily::Add(const std::optional<double>& p, std::optional<double>* adjusted) {
  if (!p) return;
  p_.push_back(*p);
  adjusted_.push_back(adjusted);
}

void TestFamily::Adjust() const {
  std::vector<double> adjusted = BenjaminiHochberg(p_);
  for (size_t i = 0; i < adjusted.size(); ++i) *adjusted_[i] = adjusted[i];
}

}  // namespace marnoscope::results
