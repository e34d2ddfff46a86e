// The writers of the fleet screen (fleet_text_writer.cpp, prom_writer.cpp,
// fleet_html_writer.cpp, fleet_charts.cpp): a screened fleet as text,
// JSON, Prometheus series and one HTML page with its strip charts.
#pragma once

#include <ostream>
#include <vector>

#include "results/fleet/fleet.h"
#include "results/writers/page_charts.h"

namespace marnoscope::results {

// The flagged machines first, worst first, by subsystem, each with its
// deciding figure (its median over its runs, its peers' median, the ratio
// and the adjusted p); the drifting machines; one line per group.
void WriteFleetText(std::ostream& out, const Fleet& fleet);
// marnoscope-fleet/1, its JSON Schema docs/marnoscope-fleet-1.schema.json.
void WriteFleetJson(std::ostream& out, const Fleet& fleet);
// The screen as Prometheus series: each machine's ratio to its peers per
// figure, whether it is slower or faster in it (1 or 0), and whether its
// runs drift.
void WriteFleetPrometheus(std::ostream& out, const Fleet& fleet);

// One self-contained page of the screen, as WriteHtml's page is: a summary,
// the flagged machines worst first by subsystem (each with its deciding
// figure: its median with its interval and runs, its peers' median, the
// ratio and the adjusted p), the drifting machines, one row per group, and
// `charts`, FleetCharts as gnuplot drew them (fleet_html_writer.cpp).
void WriteFleetHtml(std::ostream& out, const Fleet& fleet, const std::vector<PageChart>& charts);

// The fleet's strip charts (fleet_charts.cpp): one per screened group, its
// tested figures side by side, each a strip with a dot per machine at its
// ratio to its peers' median, with its median's 95% interval as ratios to
// the same, on a logarithmic axis that holds every dot and interval whole.
// The ratios within the threshold of 1 are a shaded band; the dots of the
// flagged figures are red and named beside the dot where the name has room,
// each flagged machine first at its dot furthest from 1; the names as
// gnuplot strings.
std::vector<ChartScript> FleetCharts(const Fleet& fleet);
// The groups FleetCharts draws, in the order of its charts.
std::vector<size_t> ChartedGroups(const Fleet& fleet);

}  // namespace marnoscope::results
