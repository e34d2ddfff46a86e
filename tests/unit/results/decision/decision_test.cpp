// The decisions that comparisons and the fleet share: the clear-change
// rule at the edges of its band and of alpha, the drift rule, and a
// family of tests adjusted together with some tests missing.
#include <gtest/gtest.h>

#include <cmath>

#include "results/decision/decision.h"

using namespace marnoscope::results;

TEST(DecisionRule, ClearNeedsSignificanceAndAChangeBeyondTheBand) {
  const DecisionRule rule{0.05, 0.05};
  struct Case {
    double p, ratio;
    bool clear;
  } cases[] = {
      {0.05, 1.05, true},        // both on their edges
      {0.0500001, 1.5, false},   // not significant
      {0.001, 1.0499, false},    // within the band
      {0.001, 1 / 1.05, true},   // the band is symmetric on a log scale
      {0.001, 1 / 1.0499, false},
      {std::nan(""), 2, false},  // no p is no clear change
  };
  for (const Case& c : cases)
    EXPECT_EQ(rule.Clear(c.p, std::log(c.ratio)), c.clear) << c.p << " " << c.ratio;
  // With no band, any significant change is clear, and no change is not.
  EXPECT_TRUE((DecisionRule{0.05, 0}).Clear(0.01, 1e-9));
}

TEST(DecisionRule, DriftIsAClearShiftOnceAdjusted) {
  const DecisionRule rule{0.01, 0.05};
  Drift drift = DriftOf({10, 10.1, 9.9, 10, 13, 13.1, 12.9, 13});
  ASSERT_TRUE(drift.p && drift.shift);
  EXPECT_NEAR(*drift.shift, std::log(13.0 / 10), 1e-12);
  EXPECT_FALSE(rule.Drifted(drift)) << "not adjusted yet";
  drift.adjusted = 0.005;
  EXPECT_TRUE(rule.Drifted(drift));
  drift.adjusted = 0.02;
  EXPECT_FALSE(rule.Drifted(drift));
  EXPECT_FALSE(DriftOf({10}).p) << "one value has no halves";
}

TEST(TestFamily, AdjustsThePresentTestsTogetherAndLeavesTheRest) {
  const std::optional<double> p[] = {0.01, std::nullopt, 0.04, 0.03, std::nullopt};
  std::optional<double> adjusted[5];
  TestFamily family;
  for (int i = 0; i < 5; ++i) family.Add(p[i], &adjusted[i]);
  family.Adjust();
  const std::vector<double> expected = BenjaminiHochberg({0.01, 0.04, 0.03});
  EXPECT_EQ(adjusted[0], expected[0]);
  EXPECT_EQ(adjusted[2], expected[1]);
  EXPECT_EQ(adjusted[3], expected[2]);
  EXPECT_FALSE(adjusted[1] || adjusted[4]);
  EXPECT_DOUBLE_EQ(*adjusted[0], 0.03);  // 0.01 * 3 / 1
  TestFamily().Adjust();                 // an empty family adjusts nothing
}
