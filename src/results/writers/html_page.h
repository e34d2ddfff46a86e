// What the writers' HTML pages share: the head, with the content security
// policy that lets the page load nothing, and the style of the tables and
// of the charts' frames.
#pragma once

#include <ostream>
#include <string_view>

namespace marnoscope::results {

// The body's and the tables' style, with which a page's style begins.
inline constexpr const char* kPageStyle = R"(body { font-family: sans-serif; margin: 16px; color: #111; background: #fff; }
table { border-collapse: collapse; margin-bottom: 16px; }
th, td { border: 1px solid #bbb; padding: 2px 8px; }
td.number { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
)";

// The charts, each in a frame of its own with its caption above it.
inline constexpr const char* kChartStyle = R"(.charts { display: flex; flex-wrap: wrap; gap: 12px; }
figure.chart { margin: 0; width: 600px; border: 2px solid #5b6b7b; }
figure.chart.wide { width: 1224px; }
figure.chart svg { display: block; width: 100%; height: auto; }
figcaption { padding: 4px 8px; font-size: 90%; }
)";

// From <!DOCTYPE html> to the opened body, with `title` (escaped here) and
// the page's `style`.
void WritePageHead(std::ostream& out, std::string_view title, std::string_view style);

}  // namespace marnoscope::results
