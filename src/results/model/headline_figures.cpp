// The headline figures of benchmark runs (headline_figures.h).
#include "results/model/headline_figures.h"

namespace marnoscope::results {

// Built on the first call and never changed after, so the pointers that HeadlineOf returns into it
// stay valid.
const std::vector<HeadlineFigure>& HeadlineFigures() {
  static const std::vector<HeadlineFigure> table = {
      {Subsystem::kCpu, "CPU.t1", "time", "", false},
      {Subsystem::kCpu, "CPU.t2", "blocks_per_second", " blocks", true},
      {Subsystem::kFile, "FILE.t1", "operations_per_second", "", true},
      {Subsystem::kFile, "FILE.t2", "operations_per_second", "", true},
      {Subsystem::kFile, "FILE.t3", "operations_per_second", "", true},
      {Subsystem::kMemory, nullptr, "bandwidth", "", true},
      {Subsystem::kMemory, nullptr, "worker_bandwidth", " worker", true},
      {Subsystem::kIo, nullptr, "rate", "", true},
  };
  return table;
}

// The first entry that matches wins. A "CPU.t2" median of quantity "time" finds none, since the
// "time" entry names "CPU.t1".
const HeadlineFigure* HeadlineOf(const Median& median) {
  for (const HeadlineFigure& headline : HeadlineFigures())
    if (headline.subsystem == median.subsystem && median.quantity == headline.quantity &&
        (!headline.name || median.name == headline.name))
      return &headline;
  return nullptr;
}

// The suffix keeps two quantities of one name apart: a memory name's "bandwidth" and
// "worker_bandwidth" would otherwise share a label. An entry without one holds "", since a null
// pointer cannot be appended.
std::string HeadlineLabel(const HeadlineFigure& headline, const Median& median) {
  return median.name + headline.suffix;
}

}  // namespace marnoscope::results
