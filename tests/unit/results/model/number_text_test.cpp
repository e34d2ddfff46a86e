// Numbers as the CSV and Prometheus forms write them: integers as integers,
// others in the shortest text that reads back to the same double.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "results/model/number_text.h"

using marnoscope::results::NumberText;

TEST(NumberText, IntegersWholeAndOtherNumbersInTheShortestTextThatReadsBack) {
  const struct {
    double value;
    bool integral;
    const char* text;
  } cases[] = {
      {332, true, "332"},         {-5, true, "-5"},       {4294967296.0, true, "4294967296"},
      {0.1, false, "0.1"},        {1.0 / 3, false, "0.3333333333333333"},
      {1e-7, false, "1e-07"},     {2.5e20, false, "2.5e+20"}, {1000, false, "1000"},
  };
  for (const auto& c : cases) {
    std::string text = NumberText(c.value, c.integral);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << text;
  }
}
