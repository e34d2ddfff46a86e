// The strip charts of the fleet's page: for each screened group, each of
// its tested figures a strip of dots, one per machine, at the machine's
// ratio to its peers on a logarithmic axis with its interval; the ratios
// within the threshold of 1 as a shaded band, the flagged machines in red
// and named. The numbers go in inline data blocks, the names and labels
// as gnuplot strings.
#include "results/writers/writers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "results/model/label_text.h"
#include "results/model/number_text.h"

namespace marnoscope::results {
namespace {

const char kDot[] = "#1f77b4";      // ChartColour(0)
const char kFlagged[] = "#d62728";  // ChartColour(3)
const char kBand[] = "#e3eed9";
constexpr double kHeight = 440;



// A machine's dot in a strip: its ratio and its median's interval as
// ratios to the same peers' median, oriented as the ratio is.
struct Dot {
  size_t machine = 0;
  double x = 0, ratio = 1, low = 1, high = 1;
  bool flagged = false;
};

struct Strip {
  size_t figure = 0;
  std::vector<Dot> dots;
};

Dot DotOf(const FleetFigure& figure, const ScreenedFigure& f, size_t machine) {
  Dot dot;
  dot.machine = machine;
  dot.ratio = *f.ratio;
  const double peers = *f.peerMedian;
  if (figure.higherIsBetter) {
    dot.low = f.estimate.interval.low / peers;
    dot.high = f.estimate.interval.high / peers;
  } else {
    dot.low = peers / f.estimate.interval.high;
    dot.high = peers / f.estimate.interval.low;
  }
  // An interval that is no interval (a value of 0, a broken run) is left
  // out rather than let it stretch the axis.
  if (!(dot.low > 0) || !std::isfinite(dot.high) || dot.low > dot.ratio || dot.high < dot.ratio)
    dot.low = dot.high = dot.ratio;
  dot.flagged = IsFlagged(f.verdict);
  return dot;
}

// The group's tested figures, each with the dots of its machines: those
// with a ratio and a test (machines of too few runs have neither).
std::vector<Strip> StripsOf(const Fleet& fleet, size_t g) {
  std::vector<Strip> strips;
  std::vector<size_t> stripOf(fleet.figures.size(), SIZE_MAX);
  for (size_t m : fleet.groups[g].machines)
    for (const ScreenedFigure& f : fleet.machines[m].figures) {
      if (f.group != g || !f.pSlower || !f.ratio || !f.peerMedian || !(*f.ratio > 0)) continue;
      if (stripOf[f.figure] == SIZE_MAX) {
        stripOf[f.figure] = strips.size();
        strips.push_back({f.figure, {}});
      }
      strips[stripOf[f.figure]].dots.push_back(DotOf(fleet.figures[f.figure], f, m));
    }
  // The figures in the order the fleet met them.
  std::sort(strips.begin(), strips.end(), [](const Strip& a, const Strip& b) { return a.figure < b.figure; });
  // Across the strip, each machine by the golden ratio's sequence: spread
  // evenly, the same every time.
  for (size_t s = 0; s < strips.size(); ++s)
    for (size_t d = 0; d < strips[s].dots.size(); ++d) {
      double spread = std::fmod(double(d) * 0.6180339887498949, 1.0) - 0.5;
      strips[s].dots[d].x = double(s + 1) + spread * 0.6;
    }
  return strips;
}

// The ticks of a log axis from `low` to `high`: where the range is narrow,
// a linear grid of a few steps (1 on it); where it is wider, nice numbers
// of each power of ten, fewer the wider it is.
std::vector<double> RatioTicks(double low, double high) {
  std::vector<double> ticks;
  if (high / low <= 2.5) {
    for (double step : {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5}) {
      double first = std::ceil(low / step - 1e-9), last = std::floor(high / step + 1e-9);
      if (last - first + 1 > 8) continue;
      for (double k = std::max(first, 1.0); k <= last; ++k) ticks.push_back(k * step);
      return ticks;
    }
  }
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


// Where the plot stands in the chart, in pixels from its top left corner
// (gnuplot's margins are set to it): a dot's place, and so its name's,
// is known here.
struct Frame {
  double width = 0, height = 0, left = 0, right = 0, top = 0, bottom = 0;
  double xLow = 0, xHigh = 0, yLow = 1, yHigh = 1;
  double X(double x) const { return left + (x - xLow) / (xHigh - xLow) * (right - left); }
  double Y(double ratio) const {
    return top + std::log(yHigh / ratio) / std::log(yHigh / yLow) * (bottom - top);
  }
  double DataX(double px) const { return xLow + (px - left) / (right - left) * (xHigh - xLow); }
  double DataY(double py) const { return yHigh * std::exp(-(py - top) / (bottom - top) * std::log(yHigh / yLow)); }
};

// A name as a chart shows it: made fit to show, and cut short after
// kLongestName characters (the table has it whole).
constexpr size_t kLongestName = 32;
std::string ShownName(const std::string& name, size_t* characters) {
  std::string text = LabelText(name), shown;
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const bool starts = (static_cast<unsigned char>(text[at]) & 0xc0) != 0x80;
    if (starts && ++count > kLongestName) {
      shown += "\xe2\x80\xa6";  // an ellipsis
      break;
    }
    shown += text[at];
  }
  *characters = std::min(count, kLongestName + 1);
  return shown;
}

// The names of the flagged machines beside their dots: first each machine
// once, at its dot furthest from 1, then its other dots, the furthest from
// 1 first, each on the right of its dot or else on its left, above or
// below it, wherever it covers no red dot and no name set before it and
// stays inside the plot; a dot with no such room, or beyond kMostNamed
// names or kMostTried dots, goes unnamed.
constexpr size_t kMostNamed = 40, kMostTried = 400;
constexpr double kNameFont = 10;  // pixels
std::string Names(const Fleet& fleet, const std::vector<Strip>& strips, const Frame& frame, size_t* named) {
  std::vector<const Dot*> flagged;
  for (const Strip& strip : strips)
    for (const Dot& d : strip.dots)
      if (d.flagged) flagged.push_back(&d);
  auto distance = [](const Dot* d) { return std::fabs(std::log(d->ratio)); };
  std::stable_sort(flagged.begin(), flagged.end(), [&](const Dot* a, const Dot* b) { return distance(a) > distance(b); });
  std::vector<const Dot*> order, others;  // each machine's furthest dot, then the others
  std::vector<bool> seen(fleet.machines.size(), false);
  for (const Dot* d : flagged) {
    (seen[d->machine] ? others : order).push_back(d);
    seen[d->machine] = true;
  }
  order.insert(order.end(), others.begin(), others.end());
  if (order.size() > kMostTried) order.resize(kMostTried);

  struct Box {
    double left, right, top, bottom;
  };
  // The red dots are taken too: no name hides one.
  std::vector<Box> taken;
  for (const Dot* d : flagged) {
    const double x = frame.X(d->x), y = frame.Y(d->ratio);
    taken.push_back({x - 4, x + 4, y - 4, y + 4});
  }
  std::string s;
  for (const Dot* d : order) {
    if (*named == kMostNamed) break;
    size_t characters = 0;
    const std::string name = ShownName(fleet.machines[d->machine].name, &characters);
    const double width = double(characters) * kNameFont * 0.62, x = frame.X(d->x), y = frame.Y(d->ratio);
    // Right of the dot, left of it, above it, below it: where the name's
    // text starts, ends or has its middle, and how it is aligned.
    struct Place {
      double x, y;
      const char* align;
    };
    const Place places[] = {{x + 6, y, "left"}, {x - 6, y, "right"}, {x, y - 12, "center"}, {x, y + 12, "center"}};
    for (const Place& p : places) {
      const double start = p.align[0] == 'l' ? p.x : p.align[0] == 'r' ? p.x - width : p.x - width / 2;
      const Box box{start, start + width, p.y - kNameFont * 0.7, p.y + kNameFont * 0.7};
      if (box.left < 2 || box.right > frame.width - 2 || box.top < frame.top || box.bottom > frame.bottom) continue;
      if (std::any_of(taken.begin(), taken.end(), [&](const Box& t) {
            return box.left < t.right && t.left < box.right && box.top < t.bottom && t.top < box.bottom;
          }))
        continue;
      taken.push_back(box);
      ++*named;
      s += "set label " + GnuplotString(name) + " at first " + CoordinateText(frame.DataX(p.x)) + ", first " +
           CoordinateText(frame.DataY(p.y)) + " " + p.align + " font '," + TickText(kNameFont) + "' textcolor rgb '" +
           kFlagged + "' front\n";
      break;
    }
  }
  return s;
}

std::string DataBlock(const std::string& name, const std::vector<Strip>& strips, bool flagged) {
  std::string s = "$" + name + " << EOD\n";
  for (const Strip& strip : strips)
    for (const Dot& d : strip.dots)
      if (d.flagged == flagged)
        s += CoordinateText(d.x) + " " + CoordinateText(d.ratio) + " " + CoordinateText(d.low) + " " + CoordinateText(d.high) + "\n";
  return s + "EOD\n";
}

ChartScript GroupChart(const Fleet& fleet, size_t g, const std::vector<Strip>& strips) {
  const PeerGroup& group = fleet.groups[g];
  const double band = 1 + fleet.threshold;
  double low = 1 / band, high = band;
  size_t dots = 0, flagged = 0;
  for (const Strip& strip : strips)
    for (const Dot& d : strip.dots) {
      low = std::min(low, d.low);
      high = std::max(high, d.high);
      ++dots;
      flagged += d.flagged;
    }
  // A margin beyond the outermost dot and interval, so that each is
  // inside the plot whole.
  const double pad = std::max(0.01, std::log(high / low) * 0.06);
  Frame frame;
  frame.width = double(std::clamp<size_t>(220 + 70 * strips.size(), 600, 1240));
  frame.height = kHeight;
  // The figures' names turned where they would not fit under their strips.
  size_t longest = 0;
  for (const Strip& strip : strips) longest = std::max(longest, fleet.figures[strip.figure].label.size());
  const double stripWidth = (frame.width - 100) / (double(strips.size()) + 0.2);
  const bool rotated = double(longest) * 11 * 0.62 > stripWidth - 8;
  frame.left = 80;
  frame.right = frame.width - 20;
  frame.top = 56;
  frame.bottom = frame.height - (rotated ? 100 : 40);
  frame.xLow = 0.4;
  frame.xHigh = double(strips.size()) + 0.6;
  frame.yLow = low * std::exp(-pad);
  frame.yHigh = high * std::exp(pad);

  std::string s;
  s += "set terminal svg size " + TickText(frame.width) + "," + TickText(frame.height) +
       " fixed rounded noenhanced font 'sans,11' background '#ffffff'\n";
  s += "set encoding utf8\n";
  s += "set output\n";
  s += "set lmargin at screen " + CoordinateText(frame.left / frame.width) + "\n";
  s += "set rmargin at screen " + CoordinateText(frame.right / frame.width) + "\n";
  s += "set tmargin at screen " + CoordinateText(1 - frame.top / frame.height) + "\n";
  s += "set bmargin at screen " + CoordinateText(1 - frame.bottom / frame.height) + "\n";
  s += "set logscale y\n";
  s += "set yrange [" + CoordinateText(frame.yLow) + ":" + CoordinateText(frame.yHigh) + "]\n";
  s += "set ytics (";
  std::vector<double> ticks = RatioTicks(frame.yLow, frame.yHigh);
  for (size_t t = 0; t < ticks.size(); ++t)
    s += (t ? ", " : "") + GnuplotString(TickText(ticks[t])) + " " + TickText(ticks[t]);
  s += ")\n";
  s += "set grid ytics linecolor rgb '#dddddd'\n";
  s += "set ylabel " + GnuplotString("ratio to the peers' median (higher is better, log scale)") + "\n";
  s += "set xrange [" + CoordinateText(frame.xLow) + ":" + CoordinateText(frame.xHigh) + "]\n";
  s += "set xtics (";
  for (size_t i = 0; i < strips.size(); ++i)
    s += (i ? ", " : "") + GnuplotString(fleet.figures[strips[i].figure].label) + " " + std::to_string(i + 1);
  s += ") scale 0\n";
  if (rotated) s += "set xtics rotate by 30 right\n";
  // The key above the plot, in one row or, in the narrowest charts, two.
  s += "set key at screen 0.5, screen 1 center top horizontal samplen 1.5\n";
  if (fleet.threshold > 0)
    s += "set object 1 rectangle from graph 0, first " + CoordinateText(1 / band) + " to graph 1, first " +
         CoordinateText(band) + " behind fillcolor rgb '" + kBand + "' fillstyle solid 1.0 noborder\n";
  s += "set arrow 1 from graph 0, first 1 to graph 1, first 1 nohead linecolor rgb '#000000' linewidth 1 back\n";
  for (size_t i = 1; i < strips.size(); ++i)
    s += "set arrow " + std::to_string(i + 1) + " from first " + CoordinateText(double(i) + 0.5) + ", graph 0 to first " +
         CoordinateText(double(i) + 0.5) + ", graph 1 nohead linecolor rgb '#cccccc' dashtype 2 back\n";
  size_t named = 0;
  s += Names(fleet, strips, frame, &named);
  const bool anyHealthy = dots > flagged;
  if (anyHealthy) s += DataBlock("machines", strips, false);
  if (flagged) s += DataBlock("flagged", strips, true);

  std::string plots;
  auto add = [&](const std::string& item) { plots += (plots.empty() ? "plot " : ", \\\n  ") + item; };
  if (fleet.threshold > 0)
    add("keyentry with boxes fillstyle solid 1.0 noborder linecolor rgb '" + std::string(kBand) + "' title " +
        GnuplotString("\xc2\xb1" + TickText(fleet.threshold * 100) + "%: never flagged"));
  // Each dot is a stroke of a pixel with round ends, all of a kind in one
  // path: thousands of them draw at once, where thousands of SVG points
  // would each be an element of their own.
  const double pixel = std::log(frame.yHigh / frame.yLow) / (frame.bottom - frame.top);
  const std::string dot = "1:($2 * " + CoordinateText(std::exp(-pixel / 2)) + "):(0):($2 * " +
                          CoordinateText(std::exp(pixel / 2) - std::exp(-pixel / 2)) + ") with vectors nohead";
  if (anyHealthy) {
    add("$machines using 1:3:(0):($4 - $3) with vectors nohead linecolor rgb '" + Faded(kDot) + "' notitle");
    add("$machines using " + dot + " linewidth 4 linecolor rgb '" + kDot + "' notitle");
    add("keyentry with points pointtype 7 pointsize 0.5 linecolor rgb '" + std::string(kDot) +
        "' title 'a machine (95% interval)'");
  }
  if (flagged) {
    add("$flagged using 1:3:(0):($4 - $3) with vectors nohead linewidth 1.5 linecolor rgb '" + std::string(kFlagged) +
        "' notitle");
    add("$flagged using " + dot + " linewidth 7 linecolor rgb '" + kFlagged + "' notitle");
    add("keyentry with points pointtype 7 pointsize 0.8 linecolor rgb '" + std::string(kFlagged) +
        "' title 'flagged (slower, faster)'");
  }
  s += plots + "\n";

  std::vector<bool> flaggedMachine(fleet.machines.size(), false);
  for (const Strip& strip : strips)
    for (const Dot& d : strip.dots)
      if (d.flagged) flaggedMachine[d.machine] = true;
  const size_t flaggedMachines = size_t(std::count(flaggedMachine.begin(), flaggedMachine.end(), true));
  std::string title = "Group " + std::to_string(g) + " (" + LabelText(GroupTitle(group)) + "): " +
                      std::to_string(group.machines.size()) + " machines in " + std::to_string(strips.size()) +
                      (strips.size() == 1 ? " figure" : " figures") + "; flagged: " + std::to_string(flaggedMachines) +
                      (flaggedMachines == 1 ? " machine" : " machines") + " (" + std::to_string(flagged) +
                      (flagged == 1 ? " red dot)" : " red dots)");
  if (named < flagged)
    title += " (" + std::to_string(named) + " of the red dots named here, each machine at least once where there was "
             "room; the table names them all)";
  return ChartScript{title, s};
}

}  // namespace

std::vector<size_t> ChartedGroups(const Fleet& fleet) {
  std::vector<size_t> charted;
  for (size_t g = 0; g < fleet.groups.size(); ++g)
    if (!fleet.groups[g].tooFew && !StripsOf(fleet, g).empty()) charted.push_back(g);
  return charted;
}

std::vector<ChartScript> FleetCharts(const Fleet& fleet) {
  std::vector<ChartScript> charts;
  for (size_t g = 0; g < fleet.groups.size(); ++g) {
    if (fleet.groups[g].tooFew) continue;
    std::vector<Strip> strips = StripsOf(fleet, g);
    if (!strips.empty()) charts.push_back(GroupChart(fleet, g, strips));
  }
  return charts;
}

}  // namespace marnoscope::results
