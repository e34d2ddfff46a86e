/*
 * Builds the text pieces from which the chart writers assemble a gnuplot script, and draws nothing
 * itself. A caller typically takes the terminal lines first, then an axis whose ticks come from
 * RatioTicks, then data blocks, and last the plot command, because gnuplot must have read a block
 * before a plot names it. The functions share no state beyond constant tables; PlotList alone
 * accumulates text between calls.
 */
#include "results/writers/gnuplot_script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "results/model/label_text.h"
#include "results/model/number_text.h"

namespace marnoscope::results {
namespace {

const char* const kColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728",
                                "#9467bd", "#8c564b", "#e377c2", "#17becf"};

// Must stay ascending: NearOneTicks walks it inwards from both ends and stops at the first tick
// that would cut into the range.
const double kNearTicks[] = {0.5, 0.67, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 2};

std::vector<double> NearOneTicks(double low, double high) {
  // A value a rounding away from a tick is on it: 200 / 400 * 1.0000000001.
  low = std::min(low, 0.8) * (1 + 1e-9);
  high = std::max(high, 1.25) * (1 - 1e-9);
  std::vector<double> ticks;
  if (low >= 0.5 && high <= 2) {
    size_t bottom = 0, top = std::size(kNearTicks) - 1;
    while (bottom + 1 < std::size(kNearTicks) && kNearTicks[bottom + 1] <= low) ++bottom;
    while (top > 0 && kNearTicks[top - 1] >= high) --top;
    ticks.assign(kNearTicks + bottom, kNearTicks + top + 1);
    return ticks;
  }
  // Whole exponents enclose the range: 0.3 to 3 gives -2 to 2, so ticks at 0.25, 0.5, 1, 2 and 4.
  // Both bounds must be positive for the logarithm.
  int bottom = std::min(-1, int(std::floor(std::log2(low))));
  int top = std::max(1, int(std::ceil(std::log2(high))));
  for (int e = bottom; e <= top; ++e) ticks.push_back(std::ldexp(1.0, e));
  return ticks;
}

std::vector<double> TicksWithin(double low, double high) {
  std::vector<double> ticks;
  if (high / low <= 2.5) {
    // The finest step with at most eight multiples in the range wins: 0.9 to 1.2 has 16 at 0.02
    // but 7 at 0.05.
    for (double step : {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5}) {
      double first = std::ceil(low / step - 1e-9), last = std::floor(high / step + 1e-9);
      if (last - first + 1 > 8) continue;
      // Starting at 1 or above keeps out a tick at zero, which a logarithmic axis cannot place.
      for (double k = std::max(first, 1.0); k <= last; ++k) ticks.push_back(k * step);
      return ticks;
    }
  }
  // Densest first: 0.5 to 20 has 11 ticks in the first series, so the second gives 0.5, 1, 2, 5,
  // 10, 20. The last is kept whatever its count.
  const std::vector<double> series[] = {{1, 1.5, 2, 3, 5, 7}, {1, 2, 5}, {1}};
  for (const std::vector<double>& mantissas : series) {
    ticks.clear();
    for (int e = int(std::floor(std::log10(low))); e <= int(std::ceil(std::log10(high))); ++e)
      for (double mantissa : mantissas) {
        double v = mantissa * std::pow(10.0, e);
        if (v >= low && v <= high) ticks.push_back(v);
      }
    if (ticks.size() <= 10) break;
  }
  return ticks;
}

}  // namespace

std::string SvgTerminal(ChartSize size, SvgSizing sizing) {
  const std::string dimensions = std::to_string(size.width) + "," + std::to_string(size.height);
  std::string s = sizing == SvgSizing::kDynamic ? "set terminal svg dynamic size " + dimensions
                                                : "set terminal svg size " + dimensions + " fixed rounded";
  // Without noenhanced, gnuplot would read underscores and carets in names as markup.
  s += " noenhanced font 'sans,11' background '#ffffff'\n";
  s += "set encoding utf8\n";
  s += "set output\n";  // standard output
  return s;
}

std::string ChartColour(size_t n) { return kColours[n % std::size(kColours)]; }

std::string Faded(const std::string& colour) {
  // Two thirds of the way to white: c + (255 - c) * 13 / 20 per channel.
  std::string pale = "#";
  // Starts past the '#'; "#1f77b4" becomes "#b0cfe4".
  for (size_t at = 1; at + 1 < colour.size(); at += 2) {
    int c = std::stoi(colour.substr(at, 2), nullptr, 16);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", c + (255 - c) * 13 / 20);
    pale += hex;
  }
  return pale;
}

std::string FadedColour(size_t n) { return Faded(ChartColour(n)); }

std::string GnuplotString(std::string_view text) {
  // Inside single quotes gnuplot substitutes nothing (no backquotes, no
  // macros, no backslash escapes); a quote is written twice. A line end
  // would end the command, so no control character comes through.
  std::string quoted = "'";
  for (char c : LabelText(text)) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  return quoted + "'";
}

std::vector<double> RatioTicks(double low, double high, TickLadder ladder) {
  return ladder == TickLadder::kNearOne ? NearOneTicks(low, high) : TicksWithin(low, high);
}

std::string LogYAxis(const LogAxis& axis) {
  std::string s = axis.base == 10 ? "set logscale y\n" : "set logscale y " + std::to_string(axis.base) + "\n";
  s += "set yrange [" + axis.low + ":" + axis.high + "]\n";
  s += "set ytics (";
  for (size_t t = 0; t < axis.ticks.size(); ++t)
    s += (t ? ", " : "") + GnuplotString(TickText(axis.ticks[t])) + " " + axis.tickPosition(axis.ticks[t]);
  return s + ")\n";
}

// Each row must bring its own line end, or EOD would not stand alone on its line and the block
// would not close.
std::string DataBlock(const std::string& name, const std::string& rows) { return "$" + name + " << EOD\n" + rows + "EOD\n"; }

void PlotList::Add(const std::string& item) { plots_ += (plots_.empty() ? "plot " : ", \\\n  ") + item; }

}  // namespace marnoscope::results
