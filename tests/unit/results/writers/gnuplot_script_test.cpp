// The pieces of the charts' scripts: the tick ladders of a log ratio axis,
// the axis, the plot list and the palette's faded form.
#include <gtest/gtest.h>

#include <cmath>

#include "results/model/number_text.h"
#include "results/writers/gnuplot_script.h"

using namespace marnoscope::results;

// The ticks of a ratio axis: the nearest around every value, never fewer
// than 0.8 to 1.25; the ladder near 1 within 0.5 to 2, powers of two beyond.
TEST(GnuplotScript, RatioAxesNearOneFitTheirValues) {
  const struct {
    double low, high;
    std::vector<double> ticks;
  } cases[] = {
      {1, 1, {0.8, 0.9, 1, 1.1, 1.25}},
      {0.97, 1.03, {0.8, 0.9, 1, 1.1, 1.25}},
      {0.65, 1.1, {0.5, 0.67, 0.8, 0.9, 1, 1.1, 1.25}},
      {0.8, 1.3, {0.8, 0.9, 1, 1.1, 1.25, 1.5}},
      {0.5, 2, {0.5, 0.67, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 2}},
      {0.31, 1.4, {0.25, 0.5, 1, 2}},
      {0.9, 7, {0.5, 1, 2, 4, 8}},
      {0.01, 1, {1.0 / 128, 1.0 / 64, 1.0 / 32, 1.0 / 16, 0.125, 0.25, 0.5, 1, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(RatioTicks(c.low, c.high, TickLadder::kNearOne), c.ticks) << c.low << " to " << c.high;
}

// The ladder within a set range: a linear grid where it is narrow, nice
// numbers of each power of ten where it is wide, never a tick outside.
TEST(GnuplotScript, RatioTicksWithinStayInTheirRange) {
  const struct {
    double low, high;
    std::vector<double> ticks;
  } cases[] = {
      {0.93, 1.07, {0.94, 0.96, 0.98, 1, 1.02, 1.04, 1.06}},  // steps of 0.01 would be 15
      {0.5, 1.2, {0.5, 0.6, 0.7, 0.8, 0.9, 1, 1.1, 1.2}},
      {0.2, 4, {0.2, 0.3, 0.5, 0.7, 1, 1.5, 2, 3}},
      {0.001, 50, {0.001, 0.01, 0.1, 1, 10}},
  };
  for (const auto& c : cases) {
    std::vector<double> ticks = RatioTicks(c.low, c.high, TickLadder::kWithin);
    ASSERT_EQ(ticks.size(), c.ticks.size()) << c.low << " to " << c.high;
    for (size_t t = 0; t < ticks.size(); ++t) {
      EXPECT_NEAR(ticks[t], c.ticks[t], 1e-12) << c.low << " to " << c.high;
      EXPECT_TRUE(ticks[t] >= c.low * (1 - 1e-9) && ticks[t] <= c.high * (1 + 1e-9));  // a rounding from an end is on it
    }
  }
}

TEST(GnuplotScript, PiecesJoinAsGnuplotReadsThem) {
  PlotList plots;
  EXPECT_TRUE(plots.empty());
  plots.Add("$a using 1:2");
  plots.Add("keyentry title 'x'");
  EXPECT_EQ(plots.Command(), "plot $a using 1:2, \\\n  keyentry title 'x'\n");
  EXPECT_EQ(DataBlock("d", "1 2\n"), "$d << EOD\n1 2\nEOD\n");
  EXPECT_EQ(LogYAxis({2, "0.79", "1.26", {0.8, 1, 1.25}, TickText}),
            "set logscale y 2\nset yrange [0.79:1.26]\nset ytics ('0.8' 0.8, '1' 1, '1.25' 1.25)\n");
  EXPECT_EQ(Faded("#000000"), "#a5a5a5");  // two thirds of the way to white
  EXPECT_EQ(ChartColour(8), ChartColour(0));
}
