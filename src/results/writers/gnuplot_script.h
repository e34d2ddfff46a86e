// What every chart's gnuplot script is made of, for the comparison's
// charts (gnuplot_charts.cpp) and the fleet's (fleet_charts.cpp): the SVG
// terminal and the charts' sizes, the palette, a logarithmic ratio axis
// with its tick ladders, inline data blocks and the plot list. The numbers
// as text come from model/number_text.h; every text from outside goes in
// as a gnuplot string.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marnoscope::results {

struct ChartSize {
  int width = 0, height = 0;
};
inline constexpr ChartSize kWideChart{1240, 460};       // the page's whole width: twenty names at 45 degrees
inline constexpr ChartSize kHeadlineChart{1200, 560};   // every headline figure in one chart
inline constexpr ChartSize kRepetitionChart{600, 380};  // half the page
// The figures' names under a chart, turned to fit.
inline constexpr const char* kTurnedNames = "set xtics rotate by 45 right\n";

// How the SVG terminal sizes the drawing: to the page it stands in, or in
// fixed pixels, where the writer places labels by pixel itself.
enum class SvgSizing { kDynamic, kFixed };
// The terminal, the encoding and standard output as the output.
std::string SvgTerminal(ChartSize size, SvgSizing sizing);

// The colour of the n-th set, run or repetition in every chart; the
// palette's red, for what is flagged.
std::string ChartColour(size_t n);
inline constexpr size_t kRed = 3;
// The pale form of a colour ("#rrggbb"), for what is no clear difference.
std::string Faded(const std::string& colour);
std::string FadedColour(size_t n);

// `text` as a single-quoted gnuplot string: shown as it stands.
std::string GnuplotString(std::string_view text);

// The ticks of a logarithmic ratio axis that holds `low` to `high`, by one
// of two ladders.
// - kNearOne, for ratios of sets (RatioAxisTicks): from the nearest tick at
//   or below the lower to the nearest at or above the higher, never tighter
//   than 0.8 to 1.25; 0.5, 0.67, 0.8, 0.9, 1, 1.1, 1.25, 1.5 and 2 (each
//   with its reciprocal, to two digits) within 0.5 to 2, else 1 and the
//   powers of two.
// - kWithin, for a strip of machines whose range is set already: where it
//   is narrow, a linear grid of a few steps; where it is wider, nice
//   numbers of each power of ten, fewer the wider it is; only ticks within
//   the range.
enum class TickLadder { kNearOne, kWithin };
std::vector<double> RatioTicks(double low, double high, TickLadder ladder);

// A logarithmic y axis of ratios: its scale, range and labelled ticks.
struct LogAxis {
  int base = 10;                    // of gnuplot's scale
  std::string low, high;            // the range, as the chart writes its numbers
  std::vector<double> ticks;
  std::string (*tickPosition)(double);  // how a tick's place is written
};
std::string LogYAxis(const LogAxis& axis);

// An inline data block: "$name << EOD", its rows, "EOD".
std::string DataBlock(const std::string& name, const std::string& rows);

// The plot command, an item at a time: "plot A, \ B, ...".
class PlotList {
 public:
  void Add(const std::string& item);
  bool empty() const { return plots_.empty(); }
  // The command and its line end.
  std::string Command() const { return plots_ + "\n"; }

 private:
  std::string plots_;
};

}  // namespace marnoscope::results
