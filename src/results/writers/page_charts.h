// What the pages of comparisons and of the fleet share: a chart as a
// gnuplot script to draw and as the SVG gnuplot drew, that SVG made safe
// to inline, and text escaped for HTML.
#pragma once

#include <string>
#include <string_view>

namespace marnoscope::results {

// A chart as a gnuplot script for its SVG terminal. The report program has
// gnuplot draw it; the script carries the numbers in inline data blocks and
// every text from outside (file names) only inside single-quoted gnuplot
// strings, where gnuplot expands nothing.
struct ChartScript {
  std::string title;   // what the chart shows, for the page's caption
  std::string script;  // a whole gnuplot script writing one SVG to standard output
  bool wide = false;   // drawn for the page's whole width
};

struct PageChart {
  std::string title;
  std::string svg;    // gnuplot's SVG document
  bool wide = false;  // the page's whole width, not half of it
};

// `text` (made fit by LabelText) with &, <, >, " and ' escaped.
std::string HtmlEscape(std::string_view text);

// The <svg> element of an SVG document, without what comes before it (the
// XML declaration); empty when `svg` holds no svg element or holds anything
// that could run or load (a script, a link out of the document).
std::string InlineSvg(const std::string& svg);

}  // namespace marnoscope::results
