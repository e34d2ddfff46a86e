// The comparison as one self-contained HTML page: the machines' CPUID
// summaries, the comparison table and the charts, drawn beforehand by
// gnuplot, inlined as SVG. The page loads nothing: no script, no style
// sheet, no image from elsewhere, and says so in its content security
// policy. It is also well-formed XML.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "results/comparison/compare.h"
#include "results/model/model.h"

namespace marnoscope::results {

struct PageChart {
  std::string title;
  std::string svg;  // gnuplot's SVG document
};

// `text` (made fit by LabelText) with &, <, >, " and ' escaped.
std::string HtmlEscape(std::string_view text);

// The <svg> element of an SVG document, without what comes before it (the
// XML declaration); empty when `svg` holds no svg element or holds anything
// that could run or load (a script, a link out of the document).
std::string InlineSvg(const std::string& svg);

// `machines` are CPUID reports (runs of kind cpuid).
void WriteHtml(std::ostream& out, const Comparison& comparison, const std::vector<Run>& machines,
               const std::vector<PageChart>& charts);

}  // namespace marnoscope::results
