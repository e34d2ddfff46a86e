// The strip charts of the fleet's page: for each screened group, each of
// its tested figures a strip of dots, one per machine, at the machine's
// ratio to its peers on a logarithmic axis with its interval; the ratios
// within the threshold of 1 as a shaded band, the flagged machines in red
// and named. The numbers go in inline data blocks, the names and labels
// as gnuplot strings.
#include "results/writers/fleet_writers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "results/model/label_text.h"
#include "results/model/number_text.h"
#include "results/writers/fleet_text.h"
#include "results/writers/gnuplot_script.h"

namespace marnoscope::results {
namespace {

const std::string kDot = ChartColour(0);
const std::string kFlagged = ChartColour(kRed);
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

std::string DotsBlock(const std::string& name, const std::vector<Strip>& strips, bool flagged) {
  std::string rows;
  for (const Strip& strip : strips)
    for (const Dot& d : strip.dots)
      if (d.flagged == flagged)
        rows += CoordinateText(d.x) + " " + CoordinateText(d.ratio) + " " + CoordinateText(d.low) + " " +
                CoordinateText(d.high) + "\n";
  return DataBlock(name, rows);
}

// What a group's chart must hold: the ratios from the lowest interval's
// end to the highest (the band at least), and how many dots, how many red.
struct Extent {
  double low = 1, high = 1;
  size_t dots = 0, flagged = 0;
};

Extent ExtentOf(const Fleet& fleet, const std::vector<Strip>& strips) {
  const double band = 1 + fleet.threshold;
  Extent extent{1 / band, band, 0, 0};
  for (const Strip& strip : strips)
    for (const Dot& d : strip.dots) {
      extent.low = std::min(extent.low, d.low);
      extent.high = std::max(extent.high, d.high);
      ++extent.dots;
      extent.flagged += d.flagged;
    }
  return extent;
}

// The chart's size and the plot's place in it; the figures' names turned
// where they would not fit under their strips.
Frame FrameOf(const Fleet& fleet, const std::vector<Strip>& strips, const Extent& extent, bool* turned) {
  // A margin beyond the outermost dot and interval, so that each is
  // inside the plot whole.
  const double pad = std::max(0.01, std::log(extent.high / extent.low) * 0.06);
  Frame frame;
  frame.width = double(std::clamp<size_t>(220 + 70 * strips.size(), 600, 1240));
  frame.height = kHeight;
  size_t longest = 0;
  for (const Strip& strip : strips) longest = std::max(longest, fleet.figures[strip.figure].label.size());
  const double stripWidth = (frame.width - 100) / (double(strips.size()) + 0.2);
  *turned = double(longest) * 11 * 0.62 > stripWidth - 8;
  frame.left = 80;
  frame.right = frame.width - 20;
  frame.top = 56;
  frame.bottom = frame.height - (*turned ? 100 : 40);
  frame.xLow = 0.4;
  frame.xHigh = double(strips.size()) + 0.6;
  frame.yLow = extent.low * std::exp(-pad);
  frame.yHigh = extent.high * std::exp(pad);
  return frame;
}

// The terminal, the plot's margins, the axes, the key, the band, the line
// at 1 and the strips' separators.
std::string Axes(const Fleet& fleet, const std::vector<Strip>& strips, const Frame& frame, bool turned) {
  std::string s = SvgTerminal({int(frame.width), int(frame.height)}, SvgSizing::kFixed);
  s += "set lmargin at screen " + CoordinateText(frame.left / frame.width) + "\n";
  s += "set rmargin at screen " + CoordinateText(frame.right / frame.width) + "\n";
  s += "set tmargin at screen " + CoordinateText(1 - frame.top / frame.height) + "\n";
  s += "set bmargin at screen " + CoordinateText(1 - frame.bottom / frame.height) + "\n";
  s += LogYAxis({10, CoordinateText(frame.yLow), CoordinateText(frame.yHigh),
                 RatioTicks(frame.yLow, frame.yHigh, TickLadder::kWithin), TickText});
  s += "set grid ytics linecolor rgb '#dddddd'\n";
  s += "set ylabel " + GnuplotString("ratio to the peers' median (higher is better, log scale)") + "\n";
  s += "set xrange [" + CoordinateText(frame.xLow) + ":" + CoordinateText(frame.xHigh) + "]\n";
  s += "set xtics (";
  for (size_t i = 0; i < strips.size(); ++i)
    s += (i ? ", " : "") + GnuplotString(fleet.figures[strips[i].figure].label) + " " + std::to_string(i + 1);
  s += ") scale 0\n";
  if (turned) s += "set xtics rotate by 30 right\n";
  // The key above the plot, in one row or, in the narrowest charts, two.
  s += "set key at screen 0.5, screen 1 center top horizontal samplen 1.5\n";
  const double band = 1 + fleet.threshold;
  if (fleet.threshold > 0)
    s += "set object 1 rectangle from graph 0, first " + CoordinateText(1 / band) + " to graph 1, first " +
         CoordinateText(band) + " behind fillcolor rgb '" + kBand + "' fillstyle solid 1.0 noborder\n";
  s += "set arrow 1 from graph 0, first 1 to graph 1, first 1 nohead linecolor rgb '#000000' linewidth 1 back\n";
  for (size_t i = 1; i < strips.size(); ++i)
    s += "set arrow " + std::to_string(i + 1) + " from first " + CoordinateText(double(i) + 0.5) + ", graph 0 to first " +
         CoordinateText(double(i) + 0.5) + ", graph 1 nohead linecolor rgb '#cccccc' dashtype 2 back\n";
  return s;
}

// The dots' data blocks and the plot list: the band's key, the healthy
// machines' dots and intervals, then the flagged ones'.
std::string Plots(const Fleet& fleet, const std::vector<Strip>& strips, const Frame& frame, const Extent& extent) {
  const bool anyHealthy = extent.dots > extent.flagged;
  std::string s;
  if (anyHealthy) s += DotsBlock("machines", strips, false);
  if (extent.flagged) s += DotsBlock("flagged", strips, true);
  PlotList plots;
  if (fleet.threshold > 0)
    plots.Add("keyentry with boxes fillstyle solid 1.0 noborder linecolor rgb '" + std::string(kBand) + "' title " +
              GnuplotString("\xc2\xb1" + TickText(fleet.threshold * 100) + "%: never flagged"));
  // Each dot is a stroke of a pixel with round ends, all of a kind in one
  // path: thousands of them draw at once, where thousands of SVG points
  // would each be an element of their own.
  const double pixel = std::log(frame.yHigh / frame.yLow) / (frame.bottom - frame.top);
  const std::string dot = "1:($2 * " + CoordinateText(std::exp(-pixel / 2)) + "):(0):($2 * " +
                          CoordinateText(std::exp(pixel / 2) - std::exp(-pixel / 2)) + ") with vectors nohead";
  if (anyHealthy) {
    plots.Add("$machines using 1:3:(0):($4 - $3) with vectors nohead linecolor rgb '" + Faded(kDot) + "' notitle");
    plots.Add("$machines using " + dot + " linewidth 4 linecolor rgb '" + kDot + "' notitle");
    plots.Add("keyentry with points pointtype 7 pointsize 0.5 linecolor rgb '" + kDot +
              "' title 'a machine (95% interval)'");
  }
  if (extent.flagged) {
    plots.Add("$flagged using 1:3:(0):($4 - $3) with vectors nohead linewidth 1.5 linecolor rgb '" + kFlagged +
              "' notitle");
    plots.Add("$flagged using " + dot + " linewidth 7 linecolor rgb '" + kFlagged + "' notitle");
    plots.Add("keyentry with points pointtype 7 pointsize 0.8 linecolor rgb '" + kFlagged +
              "' title 'flagged (slower, faster)'");
  }
  return s + plots.Command();
}

// "Group 2 (cpu: ...): 12 machines in 3 figures; flagged: 1 machine (2 red
// dots)", and how many of the red dots are named where not all are.
std::string Title(const Fleet& fleet, size_t g, const std::vector<Strip>& strips, const Extent& extent, size_t named) {
  const PeerGroup& group = fleet.groups[g];
  std::vector<bool> flaggedMachine(fleet.machines.size(), false);
  for (const Strip& strip : strips)
    for (const Dot& d : strip.dots)
      if (d.flagged) flaggedMachine[d.machine] = true;
  const size_t machines = size_t(std::count(flaggedMachine.begin(), flaggedMachine.end(), true));
  const size_t flagged = extent.flagged;
  std::string title = "Group " + std::to_string(g) + " (" + LabelText(GroupTitle(group)) + "): " +
                      std::to_string(group.machines.size()) + " machines in " + std::to_string(strips.size()) +
                      (strips.size() == 1 ? " figure" : " figures") + "; flagged: " + std::to_string(machines) +
                      (machines == 1 ? " machine" : " machines") + " (" + std::to_string(flagged) +
                      (flagged == 1 ? " red dot)" : " red dots)");
  if (named < flagged)
    title += " (" + std::to_string(named) + " of the red dots named here, each machine at least once where there was "
             "room; the table names them all)";
  return title;
}

ChartScript GroupChart(const Fleet& fleet, size_t g, const std::vector<Strip>& strips) {
  const Extent extent = ExtentOf(fleet, strips);
  bool turned = false;
  const Frame frame = FrameOf(fleet, strips, extent, &turned);
  size_t named = 0;
  std::string script = Axes(fleet, strips, frame, turned);
  script += Names(fleet, strips, frame, &named);
  script += Plots(fleet, strips, frame, extent);
  return ChartScript{Title(fleet, g, strips, extent, named), script};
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
