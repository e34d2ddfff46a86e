// The comparison as JSON.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "unit/results/compared_runs.h"
#include "results/model/label_text.h"
#include "results/writers/run_writers.h"

using namespace marnoscope::results;
using namespace compared_runs;

// The base has all five volume lines and the second set none, so one comparison covers both forms
// of a set's entry: figures with a value and figures with only a reason.
TEST(CompareJson, TheSameComparisonAsData) {
  Comparison c = Compare({Parse(SpeedRun(400, 1100, 200, 40, kFullVolume), "base.txt"),
                          Parse(SpeedRun(200, 550, 100, 20, kNoVolume), "wine.txt")});
  // The ordered type keeps members in the order they were written, which the key checks below
  // depend on; plain json would sort them by name.
  nlohmann::ordered_json j = c;
  EXPECT_EQ(j["schema"], "marnoscope-comparison/3");
  EXPECT_EQ(j["base"], "base.txt");
  // Stops on a size mismatch, since the loop indexes both lists with the same i.
  ASSERT_EQ(j["figures"].size(), c.figures.size());
  for (size_t i = 0; i < c.figures.size(); ++i) {
    const nlohmann::ordered_json& f = j["figures"][i];
    EXPECT_EQ(f["label"], c.figures[i].label);
    EXPECT_EQ(f["better"], c.figures[i].higherIsBetter ? "higher" : "lower");
    for (size_t r = 0; r < 2; ++r) {
      const ComparedValue& v = c.figures[i].values[r];
      const nlohmann::ordered_json& jr = f["sets"][r];
      EXPECT_EQ(jr.contains("median"), v.estimate.has_value());
      if (v.estimate) {
        EXPECT_EQ(jr["median"].get<double>(), v.estimate->median);
      } else {
        // The second set's five IO rows end up here.
        EXPECT_EQ(jr["missing"], v.missing);
      }
      if (r == 0) {
        EXPECT_FALSE(jr.contains("ratio")) << f;  // the base's own ratio is 1
      } else if (v.ratio) {
        // A ratio in a later set must come with both p-values, as they are dereferenced unchecked.
        EXPECT_EQ(jr["ratio"].get<double>(), *v.ratio);
        EXPECT_EQ(jr["p_value"].get<double>(), *v.pValue);
        EXPECT_EQ(jr["p_adjusted"].get<double>(), *v.pAdjusted);
        EXPECT_EQ(jr["verdict"], VerdictName(v.verdict));
        // The members in their fixed order.
        std::vector<std::string> keys;
        // Compares names and order at once, so a member added to the writer has to be added here
        // too.
        for (const auto& item : jr.items()) keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"n", "median", "interval", "interval_is_range", "noisy", "coarse",
                                                  "drift", "drift_p", "drift_p_adjusted", "ratio", "ratio_interval",
                                                  "ratio_interval_is_range", "p_value", "p_adjusted", "verdict",
                                                  "runs_needed", "runs_advised"}))
            << jr;
      }
    }
  }
  std::vector<std::string> top;
  for (const auto& item : j.items()) top.push_back(item.key());
  EXPECT_EQ(top.front(), "schema");
  // Summaries are read by position: CPU is 0 and IO is 3.
  const nlohmann::ordered_json& io = j["summaries"][3];
  EXPECT_EQ(io["subsystem"], "io");
  // With no figure to average, the mean is written as null and not left out.
  EXPECT_TRUE(io["sets"][1]["geometric_mean"].is_null());
  EXPECT_EQ(io["sets"][1]["figures"], 0);
  // Time gives 400 / 200 = 2 and blocks 550 / 1100 = 0.5, whose geometric mean is 1.
  EXPECT_NEAR(j["summaries"][0]["sets"][1]["geometric_mean"].get<double>(), 1.0, 1e-9);
}
