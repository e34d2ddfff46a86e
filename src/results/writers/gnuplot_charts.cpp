// gnuplot scripts of the comparison's charts: the ratios as bars from 1 on
// a logarithmic axis with their intervals as error bars; the repetitions as
// clustered histograms; the numbers in inline data blocks, tick labels and
// titles as gnuplot strings.
#include "results/writers/writers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>

#include "results/model/label_text.h"
#include "results/model/number_text.h"
#include "results/model/memory_families.h"

namespace marnoscope::results {
namespace {

// The passes of each memory family, in the order the benchmark runs them:
// a parallel family's two threads as two passes.
struct FamilyPass {
  const char* family;
  const char* figure;
  const char* quantity;
  const char* pass;
};

const std::vector<FamilyPass>& FamilyPasses() {
  static const std::vector<FamilyPass> passes = [] {
    std::vector<FamilyPass> all;
    for (size_t f = 0; f < kMemoryFamilyCount; ++f) {
      const MemoryFamily& family = kMemoryFamilies[f];
      for (size_t p = 0; p < family.passCount; ++p) {
        all.push_back({family.name, family.passes[p].figure, "bandwidth", family.passes[p].label});
        if (family.parallel) all.push_back({family.name, family.passes[p].figure, "worker_bandwidth", "worker"});
      }
    }
    return all;
  }();
  return passes;
}

const char* const kColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728",
                                "#9467bd", "#8c564b", "#e377c2", "#17becf"};


// One histogram of a chart: a group of rows (tick labels) with one value
// per column; a missing value is "?".
struct Group {
  std::string title;                      // under the group, "" for none
  std::vector<std::string> rows;          // tick labels
  std::vector<std::vector<std::optional<double>>> values;  // [row][column]
};

std::string Preamble(int width, int height, const std::string& title, const std::string& ylabel) {
  std::string s;
  s += "set terminal svg dynamic size " + std::to_string(width) + "," + std::to_string(height) +
       " noenhanced font 'sans,11' background '#ffffff'\n";
  s += "set encoding utf8\n";
  s += "set output\n";  // standard output
  s += "set datafile missing '?'\n";
  s += "set style data histograms\n";
  s += "set style histogram clustered gap 1\n";
  s += "set style fill solid 1.0 border -1\n";
  s += "set yrange [0:*]\n";
  s += "set grid ytics\n";
  s += "set key outside top center horizontal\n";
  if (!title.empty()) s += "set title " + GnuplotString(title) + "\n";
  s += "set ylabel " + GnuplotString(ylabel) + "\n";
  return s;
}

// The data blocks and the plot command of the groups; column c is drawn in
// the colour of c and, in the key, titled columns[c].
std::string Plot(const std::vector<Group>& groups, const std::vector<std::string>& columns) {
  std::string s;
  for (size_t g = 0; g < groups.size(); ++g) {
    const Group& group = groups[g];
    s += "array L" + std::to_string(g) + "[" + std::to_string(group.rows.size()) + "] = [";
    for (size_t r = 0; r < group.rows.size(); ++r) s += (r ? ", " : "") + GnuplotString(group.rows[r]);
    s += "]\n";
    s += "$g" + std::to_string(g) + " << EOD\n";
    for (const auto& row : group.values) {
      for (size_t c = 0; c < columns.size(); ++c)
        s += (c ? " " : "") + (c < row.size() && row[c] ? ChartNumber(*row[c]) : std::string("?"));
      s += "\n";
    }
    s += "EOD\n";
  }
  // Each column's key entry goes with its first bar: gnuplot leaves out
  // the key of a plot with no valid point.
  std::vector<size_t> keyGroup(columns.size(), 0);
  for (size_t c = 0; c < columns.size(); ++c) {
    for (size_t g = groups.size(); g-- > 0;)
      for (const auto& row : groups[g].values)
        if (c < row.size() && row[c]) keyGroup[c] = g;
  }
  s += "plot";
  for (size_t g = 0; g < groups.size(); ++g) {
    const std::string n = std::to_string(g);
    s += g ? ", \\\n  " : " ";
    if (groups.size() > 1 || !groups[g].title.empty()) s += "newhistogram " + GnuplotString(groups[g].title) + ", ";
    for (size_t c = 0; c < columns.size(); ++c) {
      if (c) s += ", ";
      s += (c ? std::string("''") : "$g" + n) + " using " + std::to_string(c + 1);
      if (c == 0) s += ":xtic(L" + n + "[int($0)+1])";
      s += g == keyGroup[c] ? " title " + GnuplotString(columns[c]) : std::string(" notitle");
      s += " linecolor rgb '" + ChartColour(c) + "'";
    }
  }
  s += "\n";
  return s;
}

// The top of a bar chart's axis from 0: its tallest bar and 5% of room,
// rounded up to a half power of ten (26786 MiB/s: 30000). gnuplot's own
// autoscaling of histograms can stop at the tick below the tallest bar.
double AxisTop(const std::vector<Group>& groups) {
  double tallest = 0;
  for (const Group& g : groups)
    for (const auto& row : g.values)
      for (const std::optional<double>& v : row)
        if (v) tallest = std::max(tallest, *v);
  if (!(tallest > 0)) return 1;
  const double least = tallest * 1.05;
  const double step = std::pow(10.0, std::floor(std::log10(least))) / 2;
  return std::ceil(least / step) * step;
}

bool AnyRunHas(const std::vector<Run>& runs, const FamilyPass& pass) {
  for (const Run& run : runs)
    for (const Figure& f : run.derived)
      if (f.name == pass.figure && f.quantity == pass.quantity) return true;
  return false;
}

// The ratio bars of a chart: for each group of figures (a subsystem), each
// figure a cluster of one bar per set after the base.
struct RatioRow {
  std::string label;
  std::vector<const ComparedValue*> sets;  // the sets after the base
};
struct RatioGroup {
  std::string title;
  std::vector<RatioRow> rows;
};

RatioGroup RatioRows(const Comparison& comparison, Subsystem subsystem) {
  RatioGroup group;
  group.title = SubsystemTitle(subsystem);
  for (const ComparedFigure& figure : comparison.figures) {
    if (figure.subsystem != subsystem) continue;
    RatioRow row{figure.label, {}};
    bool any = false;
    for (size_t s = 1; s < figure.runs.size(); ++s) {
      row.sets.push_back(&figure.runs[s]);
      any = any || figure.runs[s].ratio.has_value();
    }
    if (any) group.rows.push_back(row);  // no ratio: not in the base, or nothing beside it
  }
  return group;
}

std::string RatioLabel(const Comparison& comparison) {
  return "ratio to " + LabelText(comparison.runs.front().source) + " (higher is better, log scale)";
}

// The ticks of a ratio axis near 1, each with its reciprocal (to two
// digits); further out, the powers of two.
const double kNearTicks[] = {0.5, 0.67, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 2};


}  // namespace

std::vector<double> RatioAxisTicks(double low, double high) {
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
  int bottom = std::min(-1, int(std::floor(std::log2(low))));
  int top = std::max(1, int(std::ceil(std::log2(high))));
  for (int e = bottom; e <= top; ++e) ticks.push_back(std::ldexp(1.0, e));
  return ticks;
}

namespace {

// The chart of the groups' ratios on a logarithmic axis: each bar from 1 to
// its ratio, drawn solid where the verdict is better or worse and faded
// where there is no clear difference, with its interval as an error bar.
// The bars of a ratio chart laid out along x: gnuplot's data blocks, the
// figures' tics, the groups' titles and separators, and the range of y.
struct RatioBars {
  std::vector<std::string> solid, faded;  // per set: x y xlow xhigh ylow yhigh
  std::string errors;                      // x y low high
  std::string xtics, labels;
  std::vector<double> separators;
  double low = 1, high = 1, x = 0;
};

// One set's bar of one figure at `centre`.
void AddBar(const ComparedValue& v, size_t c, double centre, double width, RatioBars& bars) {
  double r = *v.ratio;
  bars.low = std::min(bars.low, r);
  bars.high = std::max(bars.high, r);
  std::string box = ChartNumber(centre) + " " + ChartNumber(r) + " " + ChartNumber(centre - width / 2 * 0.9) + " " +
                    ChartNumber(centre + width / 2 * 0.9) + " " + ChartNumber(std::min(1.0, r)) + " " +
                    ChartNumber(std::max(1.0, r)) + "\n";
  (IsClear(v.verdict) ? bars.solid : bars.faded)[c] += box;
  if (v.ratioInterval && v.ratioInterval->low > 0) {
    bars.low = std::min(bars.low, v.ratioInterval->low);
    bars.high = std::max(bars.high, v.ratioInterval->high);
    bars.errors += ChartNumber(centre) + " " + ChartNumber(r) + " " + ChartNumber(v.ratioInterval->low) + " " +
                   ChartNumber(v.ratioInterval->high) + "\n";
  }
}

RatioBars LayOut(const std::vector<RatioGroup>& groups, size_t setCount) {
  const double width = 0.8 / double(std::max<size_t>(setCount, 1));
  RatioBars bars;
  bars.solid.resize(setCount);
  bars.faded.resize(setCount);
  double& x = bars.x;
  for (size_t g = 0; g < groups.size(); ++g) {
    if (g > 0) {
      bars.separators.push_back(x + 0.25);
      x += 0.5;
    }
    double first = x + 1;
    for (const RatioRow& row : groups[g].rows) {
      x += 1;
      bars.xtics += std::string(bars.xtics.empty() ? "" : ", ") + GnuplotString(row.label) + " " + ChartNumber(x);
      for (size_t c = 0; c < setCount; ++c)
        if (row.sets[c]->ratio) AddBar(*row.sets[c], c, x - 0.4 + width * (double(c) + 0.5), width, bars);
    }
    if (groups.size() > 1 && !groups[g].rows.empty())
      bars.labels += "set label " + GnuplotString(groups[g].title) + " at first " + ChartNumber((first + x) / 2) +
                     ", graph 0.96 center\n";
  }
  return bars;
}

// A logarithmic y axis from the nearest ticks around `low` and `high`.
std::string LogYAxis(double low, double high) {
  const std::vector<double> ticks = RatioAxisTicks(low, high);
  std::string s = "set logscale y 2\n";
  // A little beyond the outer ticks, so that gnuplot labels both.
  s += "set yrange [" + ChartNumber(ticks.front() / 1.01) + ":" + ChartNumber(ticks.back() * 1.01) + "]\n";
  s += "set ytics (";
  for (size_t t = 0; t < ticks.size(); ++t)
    s += (t ? ", " : "") + GnuplotString(TickText(ticks[t])) + " " + ChartNumber(ticks[t]);
  return s + ")\n";
}

// The axes: y on a log scale from the nearest ticks around every bar and
// interval, x along the figures, the line at 1 and the groups' separators
// and titles.
std::string RatioAxes(const RatioBars& bars) {
  std::string s = LogYAxis(bars.low, bars.high);
  s += "set xrange [0.4:" + ChartNumber(bars.x + 0.6) + "]\n";
  s += "set xtics (" + bars.xtics + ")\n";
  s += "set arrow from graph 0, first 1 to graph 1, first 1 nohead linecolor rgb '#000000' linewidth 1 front\n";
  for (double at : bars.separators)
    s += "set arrow from first " + ChartNumber(at) + ", graph 0 to first " + ChartNumber(at) +
         ", graph 1 nohead linecolor rgb '#bbbbbb' dashtype 2\n";
  return s + bars.labels;
}

// The data blocks and the plot command: each set's solid and faded bars,
// the intervals and the key.
std::string RatioPlotted(const RatioBars& bars, const std::vector<std::string>& sets, bool paleKey) {
  std::string s, plots;
  for (size_t c = 0; c < sets.size(); ++c) {
    std::string n = std::to_string(c);
    if (!bars.solid[c].empty()) s += "$solid" + n + " << EOD\n" + bars.solid[c] + "EOD\n";
    if (!bars.faded[c].empty()) s += "$faded" + n + " << EOD\n" + bars.faded[c] + "EOD\n";
  }
  if (!bars.errors.empty()) s += "$errors << EOD\n" + bars.errors + "EOD\n";
  auto add = [&](const std::string& item) { plots += (plots.empty() ? "plot " : ", \\\n  ") + item; };
  for (size_t c = 0; c < sets.size(); ++c) {
    std::string n = std::to_string(c);
    std::string colour = " linecolor rgb '" + ChartColour(c + 1) + "'";
    // The set's key entry goes with its solid bars, or else with a solid
    // stand-in that draws nothing.
    if (!bars.solid[c].empty())
      add("$solid" + n + " using 1:2:3:4:5:6 with boxxyerror fillstyle solid 1.0 border -1" + colour + " title " +
          GnuplotString(sets[c]));
    else
      add("keyentry with boxxyerror fillstyle solid 1.0 border -1" + colour + " title " + GnuplotString(sets[c]));
    if (!bars.faded[c].empty())
      add("$faded" + n + " using 1:2:3:4:5:6 with boxxyerror fillstyle solid 1.0 border linecolor rgb '" +
          ChartColour(c + 1) + "' linecolor rgb '" + FadedColour(c + 1) + "' notitle");
  }
  if (!bars.errors.empty()) add("$errors using 1:3:(0):($4 - $3) with vectors heads size screen 0.004,90 linecolor rgb '#000000' title '95% interval'");
  if (paleKey)
    add("keyentry with boxxyerror fillstyle solid 1.0 border linecolor rgb '#777777' linecolor rgb '" +
        Faded("#777777") + "' title 'pale: no clear difference (~) or too few runs'");
  return s + plots + "\n";
}

std::string RatioPlot(const std::vector<RatioGroup>& groups, const std::vector<std::string>& sets,
                      bool paleKey = true) {
  RatioBars bars = LayOut(groups, sets.size());
  return RatioAxes(bars) + RatioPlotted(bars, sets, paleKey);
}

std::vector<std::string> SetLabels(const Comparison& comparison) {
  std::vector<std::string> labels;
  for (size_t s = 1; s < comparison.runs.size(); ++s) labels.push_back(comparison.runs[s].source);
  return labels;
}

std::string RatioPreamble(int width, int height, const std::string& title, const std::string& ylabel) {
  // The range from 0 of the preamble has no place on a logarithmic axis;
  // RatioPlot sets its own. The key stands under the figures' names, where
  // it takes none of the bars' height.
  return Preamble(width, height, title, ylabel) + "set autoscale y\nset key outside bottom center horizontal\n";
}

}  // namespace

std::string Faded(const std::string& colour) {
  // Two thirds of the way to white: c + (255 - c) * 13 / 20 per channel.
  std::string pale = "#";
  for (size_t at = 1; at + 1 < colour.size(); at += 2) {
    int c = std::stoi(colour.substr(at, 2), nullptr, 16);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", c + (255 - c) * 13 / 20);
    pale += hex;
  }
  return pale;
}

std::string FadedColour(size_t n) { return Faded(ChartColour(n)); }

std::string ChartColour(size_t n) { return kColours[n % (sizeof kColours / sizeof kColours[0])]; }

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

std::vector<ChartScript> SubsystemCharts(const Comparison& comparison) {
  std::vector<ChartScript> charts;
  if (comparison.runs.size() < 2) return charts;
  for (const SubsystemSummary& summary : comparison.summaries) {
    RatioGroup group = RatioRows(comparison, summary.subsystem);
    if (group.rows.empty()) continue;
    std::string title = std::string(SubsystemTitle(summary.subsystem)) + ": sets normalised to " +
                        LabelText(comparison.runs.front().source);
    // The page's whole width: twenty figures' names side by side at 45
    // degrees, and the key beside the plot.
    std::string script = RatioPreamble(1240, 460, "", RatioLabel(comparison));
    script += "set xtics rotate by 45 right\n";
    script += RatioPlot({group}, SetLabels(comparison));
    charts.push_back(ChartScript{title, script, true});
  }
  return charts;
}

namespace {

// A value relative to the base set's median, higher being better: a
// rate's value / median, a time's median / value.
double Relative(double value, double base, bool higherIsBetter) {
  return higherIsBetter ? value / base : base / value;
}

// The points, medians and intervals of a runs chart, laid out along x.
struct RunPoints {
  std::vector<std::string> points;  // per set: x y
  std::string medians, intervals;   // x y dx 0, and x low 0 height
  std::string xtics;
  double low = 1, high = 1, x = 0;
  void Cover(double v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
};

// One set's column of one figure centred on `centre`: its runs from left
// to right in the order made, its median's dash and its interval.
void AddColumn(const ComparedValue& v, double base, bool higherIsBetter, size_t c, double centre, double width,
               RunPoints& chart) {
  std::vector<double> runs;
  for (const std::optional<double>& r : v.perRun)
    if (r && *r > 0) runs.push_back(Relative(*r, base, higherIsBetter));
  for (size_t i = 0; i < runs.size(); ++i) {
    double at = runs.size() == 1 ? centre : centre + width * 0.7 * (double(i) / double(runs.size() - 1) - 0.5);
    chart.points[c] += ChartNumber(at) + " " + ChartNumber(runs[i]) + "\n";
    chart.Cover(runs[i]);
  }
  if (!v.estimate || !(v.estimate->median > 0)) return;
  const Estimate& e = *v.estimate;
  double m = Relative(e.median, base, higherIsBetter);
  chart.Cover(m);
  chart.medians += ChartNumber(centre - width * 0.45) + " " + ChartNumber(m) + " " + ChartNumber(width * 0.9) + " 0\n";
  if (e.n > 1 && e.interval.low > 0 && e.interval.high > e.interval.low) {
    double a = Relative(e.interval.low, base, higherIsBetter), b = Relative(e.interval.high, base, higherIsBetter);
    chart.Cover(std::min(a, b));
    chart.Cover(std::max(a, b));
    chart.intervals += ChartNumber(centre) + " " + ChartNumber(std::min(a, b)) + " 0 " + ChartNumber(std::fabs(b - a)) + "\n";
  }
}

std::string RunsPlotted(const RunPoints& chart, const std::vector<std::string>& sets) {
  std::string s, plots;
  auto add = [&](const std::string& item) { plots += (plots.empty() ? "plot " : ", \\\n  ") + item; };
  for (size_t c = 0; c < sets.size(); ++c) {
    std::string colour = " linecolor rgb '" + ChartColour(c) + "'";
    if (chart.points[c].empty()) {
      add("keyentry with points pointtype 7 pointsize 0.7" + colour + " title " + GnuplotString(sets[c]));
      continue;
    }
    s += "$runs" + std::to_string(c) + " << EOD\n" + chart.points[c] + "EOD\n";
    add("$runs" + std::to_string(c) + " using 1:2 with points pointtype 7 pointsize 0.7" + colour + " title " +
        GnuplotString(sets[c]));
  }
  if (!chart.medians.empty()) {
    s += "$medians << EOD\n" + chart.medians + "EOD\n";
    add("$medians using 1:2:3:4 with vectors nohead linewidth 2 linecolor rgb '#000000' title 'median'");
  }
  if (!chart.intervals.empty()) {
    s += "$intervals << EOD\n" + chart.intervals + "EOD\n";
    add("$intervals using 1:2:3:4 with vectors heads size screen 0.004,90 linecolor rgb '#000000' title '95% interval'");
  }
  return s + plots + "\n";
}

}  // namespace

std::vector<ChartScript> RunCharts(const Comparison& comparison) {
  std::vector<ChartScript> charts;
  if (comparison.runs.empty()) return charts;
  std::vector<std::string> sets;
  for (const ComparedRun& run : comparison.runs) sets.push_back(run.source);
  const double width = 0.8 / double(sets.size());
  for (const SubsystemSummary& summary : comparison.summaries) {
    RunPoints chart;
    chart.points.resize(sets.size());
    for (const ComparedFigure& figure : comparison.figures) {
      const ComparedValue& base = figure.runs.front();
      if (figure.subsystem != summary.subsystem || !base.estimate || !(base.estimate->median > 0)) continue;
      chart.x += 1;
      chart.xtics += std::string(chart.xtics.empty() ? "" : ", ") + GnuplotString(figure.label) + " " + ChartNumber(chart.x);
      for (size_t c = 0; c < sets.size(); ++c)
        AddColumn(figure.runs[c], base.estimate->median, figure.higherIsBetter, c,
                  chart.x - 0.4 + width * (double(c) + 0.5), width, chart);
    }
    if (chart.x == 0) continue;
    std::string script =
        RatioPreamble(1240, 460, "", "each run against " + LabelText(sets.front()) + " (higher is better, log scale)");
    script += LogYAxis(chart.low, chart.high);
    script += "set xrange [0.4:" + ChartNumber(chart.x + 0.6) + "]\n";
    script += "set xtics (" + chart.xtics + ")\nset xtics rotate by 45 right\n";
    script += "set arrow from graph 0, first 1 to graph 1, first 1 nohead linecolor rgb '#bbbbbb' linewidth 1 back\n";
    script += RunsPlotted(chart, sets);
    std::string title = std::string(SubsystemTitle(summary.subsystem)) + ": every run of each set, relative to the median of " +
                        LabelText(sets.front());
    charts.push_back(ChartScript{title, script, true});
  }
  return charts;
}

ChartScript HeadlineChart(const Comparison& comparison, const std::string& machine) {
  if (comparison.runs.size() == 1) return SpreadChart(comparison, machine);
  std::vector<RatioGroup> groups;
  for (const SubsystemSummary& summary : comparison.summaries) {
    RatioGroup group = RatioRows(comparison, summary.subsystem);
    if (!group.rows.empty()) groups.push_back(group);
  }
  std::string title = "Headline figures normalised to " +
                      (comparison.runs.empty() ? std::string() : LabelText(comparison.runs.front().source));
  if (!machine.empty()) title += " (" + LabelText(machine) + ")";
  if (groups.empty()) return ChartScript{title, ""};
  std::string script = RatioPreamble(1200, 560, title, RatioLabel(comparison));
  script += "set xtics rotate by 45 right\n";
  script += RatioPlot(groups, SetLabels(comparison));
  return ChartScript{title, script};
}

ChartScript SpreadChart(const Comparison& comparison, const std::string& machine) {
  // Each figure's median as 1, its interval around it: the same axis and
  // error bars as the ratios, with no bar to draw.
  std::vector<ComparedValue> spreads;
  spreads.reserve(comparison.figures.size());
  std::vector<RatioGroup> groups;
  for (const SubsystemSummary& summary : comparison.summaries) {
    RatioGroup group;
    group.title = SubsystemTitle(summary.subsystem);
    for (const ComparedFigure& figure : comparison.figures) {
      const ComparedValue& base = figure.runs.front();
      if (figure.subsystem != summary.subsystem || !base.estimate || !(base.estimate->median > 0)) continue;
      const Estimate& e = *base.estimate;
      ComparedValue spread;
      spread.ratio = 1;
      spread.verdict = Verdict::kSame;
      if (e.n > 1 && e.interval.low > 0)
        spread.ratioInterval = Interval{e.interval.low / e.median, e.interval.high / e.median};
      spreads.push_back(spread);
      group.rows.push_back(RatioRow{figure.label, {&spreads.back()}});
    }
    if (!group.rows.empty()) groups.push_back(group);
  }
  std::string source = comparison.runs.empty() ? std::string() : LabelText(comparison.runs.front().source);
  std::string title = "Headline figures of " + source + ": each median's 95% interval";
  if (!machine.empty()) title += " (" + LabelText(machine) + ")";
  if (groups.empty()) return ChartScript{title, ""};
  std::string script = RatioPreamble(1200, 560, title, "relative to the median (log scale)");
  script += "set xtics rotate by 45 right\n";
  script += RatioPlot(groups, {source}, false);
  return ChartScript{title, script};
}

std::vector<ChartScript> RepetitionCharts(const std::vector<Run>& runs) {
  std::vector<ChartScript> charts;
  std::vector<std::string> families;
  for (const FamilyPass& p : FamilyPasses())
    if (families.empty() || families.back() != p.family) families.push_back(p.family);
  for (const std::string& family : families) {
    // Each run's repetitions of each pass: [run][pass][repetition].
    std::vector<Group> groups;
    size_t repetitions = 0;
    bool repeated = false;
    for (const Run& run : runs) {
      Group group;
      group.title = run.source;
      bool any = false;
      for (const FamilyPass& p : FamilyPasses()) {
        if (family != p.family || !AnyRunHas(runs, p)) continue;
        std::vector<std::optional<double>> row;
        for (const Figure& f : run.derived)
          if (f.name == p.figure && f.quantity == p.quantity) row.push_back(f.value);
        any = any || !row.empty();
        repetitions = std::max(repetitions, row.size());
        repeated = repeated || row.size() > 1;
        group.rows.push_back(p.pass);
        group.values.push_back(row);
      }
      if (any) groups.push_back(group);
    }
    if (!repeated) continue;  // one value per pass: nothing to be unsteady
    // A family of one pass: one group, a row per run (gnuplot sets groups
    // of a single row on top of each other).
    if (!groups.empty() && groups.front().rows.size() == 1) {
      Group byRun;
      for (const Group& g : groups) {
        byRun.rows.push_back(g.title);
        byRun.values.push_back(g.values.front());
      }
      groups = {byRun};
    }
    std::vector<std::string> columns;
    for (size_t r = 1; r <= repetitions; ++r) columns.push_back("repetition " + std::to_string(r));
    std::string title = family + ": bandwidth of each repetition";
    std::string script = Preamble(600, 380, "", "MiB/s");
    script += "set yrange [0:" + ChartNumber(AxisTop(groups)) + "]\n";
    script += Plot(groups, columns);
    charts.push_back(ChartScript{title, script});
  }
  return charts;
}

std::string MachineName(const std::vector<Run>& machines) {
  for (const Run& machine : machines)
    if (machine.cpuid && machine.cpuid->brandString && !machine.cpuid->brandString->empty())
      return *machine.cpuid->brandString;
  return "";
}

void WritePlotScript(std::ostream& out, const ComparisonReport& report) {
  out << HeadlineChart(report.comparison, MachineName(report.machines)).script;
}

}  // namespace marnoscope::results
