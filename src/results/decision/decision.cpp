/*
 * Turns samples into medians, ratio intervals and drift tests, and p-values into adjusted ones.
 * Ratios are worked out as shifts between logarithms and exponentiated at the end, so a factor up
 * and the same factor down weigh alike. A TestFamily works in two steps: Add collects each p-value
 * with the place for its result, then Adjust fills those places together.
 */
#include "results/decision/decision.h"

#include <algorithm>
#include <cmath>

namespace marnoscope::results {

Estimate EstimateOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return EstimateMedian(values);
}

namespace {

std::vector<double> Logarithms(const std::vector<double>& sorted) {
  std::vector<double> logs;
  logs.reserve(sorted.size());
  for (double v : sorted) logs.push_back(std::log(v));
  return logs;
}

}  // namespace

std::optional<RatioEstimate> RatioIntervalOf(const std::vector<double>& x, const std::vector<double>& y,
                                             bool higherIsBetter) {
  // In a sorted sample the first value is the smallest, so testing it alone covers the whole
  // sample before logarithms are taken.
  if (!(x.front() > 0 && y.front() > 0)) return std::nullopt;
  // A rate's ratio is exp(log y - log x), a time's exp(log x - log y).
  std::vector<double> lx = Logarithms(x), ly = Logarithms(y);
  return higherIsBetter ? RatioIntervalOfLogs(lx, ly) : RatioIntervalOfLogs(ly, lx);
}

RatioEstimate RatioIntervalOfLogs(const std::vector<double>& x, const std::vector<double>& y) {
  ShiftEstimate shift = HodgesLehmannInterval(x, y);
  return RatioEstimate{Interval{std::exp(shift.interval.low), std::exp(shift.interval.high)}, shift.range};
}

Drift DriftOf(const std::vector<double>& inOrder) {
  Drift drift;
  if (std::optional<DriftTest> test = TestDrift(inOrder)) {
    drift.p = test->p;
    drift.shift = test->shift;
  }
  return drift;
}

// With threshold 0.05 the bound is log 1.05, about 0.0488: a ratio of 0.95 (log -0.0513) reaches
// it, 0.96 (log -0.0408) does not.
bool DecisionRule::BeyondNoise(double logChange) const { return std::fabs(logChange) >= std::log1p(threshold); }

void TestFamily::Add(const std::optional<double>& p, std::optional<double>* adjusted) {
  if (!p) return;
  p_.push_back(*p);
  adjusted_.push_back(adjusted);
}

// Writes through the pointers given to Add, so the optionals they point to must not have moved or
// been destroyed since.
void TestFamily::Adjust() const {
  std::vector<double> adjusted = BenjaminiHochberg(p_);
  for (size_t i = 0; i < adjusted.size(); ++i) *adjusted_[i] = adjusted[i];
}

}  // namespace marnoscope::results
