// The parts of the history screen, one file each (history.h).
#pragma once

#include <vector>

#include "results/history/history.h"

namespace marnoscope::results {

// A step between positions [begin, split) and [split, end) of a series,
// its levels `levels`: the runs on each side, every figure's ratio, the
// subsystem's, and what changed in the record between the two runs.
HistoryChange StepOf(const History& history, const HistorySeries& series, const std::vector<double>& levels,
                     size_t begin, size_t split, size_t end);

// The series of every machine and their clear changes (change_points.cpp).
void FindChanges(History& history);

// The peer groups and the events in them (events.cpp).
void FindEvents(History& history, const HistoryOptions& options);

}  // namespace marnoscope::results
