// The headline figures of benchmark runs: the medians that comparisons and
// the fleet screen judge a run by, one table for both. A median is a
// headline figure where its subsystem and quantity match an entry, and its
// name too where the entry names one (every name of the subsystem where it
// does not).
#pragma once

#include <string>
#include <vector>

#include "results/model/model.h"

namespace marnoscope::results {

struct HeadlineFigure {
  Subsystem subsystem;
  const char* name;      // nullptr: any name of the subsystem
  const char* quantity;
  const char* suffix;    // added to the name in the label
  bool higherIsBetter;
};

const std::vector<HeadlineFigure>& HeadlineFigures();

// The entry that `median` is a headline figure of; none where it is none.
const HeadlineFigure* HeadlineOf(const Median& median);

// As shown: the median's name and the entry's suffix ("CPU.t2 blocks").
std::string HeadlineLabel(const HeadlineFigure& headline, const Median& median);

}  // namespace marnoscope::results
