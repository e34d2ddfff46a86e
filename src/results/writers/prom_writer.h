// Prometheus' text exposition format, for node_exporter's textfile
// collector: one gauge family per kind of figure, named marnoscope_... with
// its base unit (seconds, bytes per second), labelled with the figure, its
// repetition, the run (the source file) and run_index (which run of that
// file, from 1); medians in families of their own ("..._median_..."),
// failures and the processor in info-style gauges.
#pragma once

#include <ostream>
#include <vector>

#include "results/model/model.h"

namespace marnoscope::results {

// All runs at once: each family's samples must stand together. A source
// given again (its runs numbered from 1 again) gets "#2", "#3", ... after
// the name in its run label.
void WritePrometheus(std::ostream& out, const std::vector<Run>& runs);

}  // namespace marnoscope::results
