// gnuplot scripts of the comparison's charts: the ratios as bars from 1 on
// a logarithmic axis with their intervals as error bars; the repetitions as
// clustered histograms; the numbers in inline data blocks, tick labels and
// titles as gnuplot strings.
#include "results/writers/comparison_writers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>

#include "results/model/label_text.h"
#include "results/model/number_text.h"
#include "results/model/memory_families.h"
#include "results/writers/gnuplot_script.h"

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

// One histogram of a chart: a group of rows (tick labels) with one value
// per column; a missing value is "?".
struct Group {
  std::string title;                      // under the group, "" for none
  std::vector<std::string> rows;          // tick labels
  std::vector<std::vector<std::optional<double>>> values;  // [row][column]
};

std::string Preamble(ChartSize size, const std::string& title, const std::string& ylabel) {
  std::string s = SvgTerminal(size, SvgSizing::kDynamic);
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
    std::string rows;
    for (const auto& row : group.values) {
      for (size_t c = 0; c < columns.size(); ++c)
        rows += (c ? " " : "") + (c < row.size() && row[c] ? ChartNumber(*row[c]) : std::string("?"));
      rows += "\n";
    }
    s += DataBlock("g" + std::to_string(g), rows);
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
    for (size_t s = 1; s < figure.values.size(); ++s) {
      row.sets.push_back(&figure.values[s]);
      any = any || figure.values[s].ratio.has_value();
    }
    if (any) group.rows.push_back(row);  // no ratio: not in the base, or nothing beside it
  }
  return group;
}

std::string RatioLabel(const Comparison& comparison) {
  return "ratio to " + LabelText(comparison.sets.front().source) + " (higher is better, log scale)";
}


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

// A logarithmic y axis (2 and 0.5 equally far from 1) from the nearest
// ticks around `low` and `high`, and a little beyond them, so that gnuplot
// labels both.
std::string RatioYAxis(double low, double high) {
  const std::vector<double> ticks = RatioTicks(low, high, TickLadder::kNearOne);
  return LogYAxis({2, ChartNumber(ticks.front() / 1.01), ChartNumber(ticks.back() * 1.01), ticks, ChartNumber});
}

// The axes: y on a log scale from the nearest ticks around every bar and
// interval, x along the figures, the line at 1 and the groups' separators
// and titles.
std::string RatioAxes(const RatioBars& bars) {
  std::string s = RatioYAxis(bars.low, bars.high);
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
  std::string s;
  for (size_t c = 0; c < sets.size(); ++c) {
    std::string n = std::to_string(c);
    if (!bars.solid[c].empty()) s += DataBlock("solid" + n, bars.solid[c]);
    if (!bars.faded[c].empty()) s += DataBlock("faded" + n, bars.faded[c]);
  }
  if (!bars.errors.empty()) s += DataBlock("errors", bars.errors);
  PlotList plots;
  for (size_t c = 0; c < sets.size(); ++c) {
    std::string n = std::to_string(c);
    std::string colour = " linecolor rgb '" + ChartColour(c + 1) + "'";
    // The set's key entry goes with its solid bars, or else with a solid
    // stand-in that draws nothing.
    if (!bars.solid[c].empty())
      plots.Add("$solid" + n + " using 1:2:3:4:5:6 with boxxyerror fillstyle solid 1.0 border -1" + colour + " title " +
          GnuplotString(sets[c]));
    else
      plots.Add("keyentry with boxxyerror fillstyle solid 1.0 border -1" + colour + " title " + GnuplotString(sets[c]));
    if (!bars.faded[c].empty())
      plots.Add("$faded" + n + " using 1:2:3:4:5:6 with boxxyerror fillstyle solid 1.0 border linecolor rgb '" +
          ChartColour(c + 1) + "' linecolor rgb '" + FadedColour(c + 1) + "' notitle");
  }
  if (!bars.errors.empty()) plots.Add("$errors using 1:3:(0):($4 - $3) with vectors heads size screen 0.004,90 linecolor rgb '#000000' title '95% interval'");
  if (paleKey)
    plots.Add("keyentry with boxxyerror fillstyle solid 1.0 border linecolor rgb '#777777' linecolor rgb '" +
        Faded("#777777") + "' title 'pale: no clear difference (~) or too few runs'");
  return s + plots.Command();
}

// The chart of the groups' ratios on a logarithmic axis: each bar from 1 to
// its ratio, drawn solid where the verdict is better or worse and faded
// where there is no clear difference, with its interval as an error bar.
std::string RatioPlot(const std::vector<RatioGroup>& groups, const std::vector<std::string>& sets,
                      bool paleKey = true) {
  RatioBars bars = LayOut(groups, sets.size());
  return RatioAxes(bars) + RatioPlotted(bars, sets, paleKey);
}

std::vector<std::string> SetLabels(const Comparison& comparison) {
  std::vector<std::string> labels;
  for (size_t s = 1; s < comparison.sets.size(); ++s) labels.push_back(comparison.sets[s].source);
  return labels;
}

std::string RatioPreamble(ChartSize size, const std::string& title, const std::string& ylabel) {
  // The range from 0 of the preamble has no place on a logarithmic axis;
  // RatioPlot sets its own. The key stands under the figures' names, where
  // it takes none of the bars' height.
  return Preamble(size, title, ylabel) + "set autoscale y\nset key outside bottom center horizontal\n";
}

}  // namespace

std::vector<ChartScript> SubsystemCharts(const Comparison& comparison) {
  std::vector<ChartScript> charts;
  if (comparison.sets.size() < 2) return charts;
  for (const SubsystemSummary& summary : comparison.summaries) {
    RatioGroup group = RatioRows(comparison, summary.subsystem);
    if (group.rows.empty()) continue;
    std::string title = std::string(SubsystemTitle(summary.subsystem)) + ": sets normalised to " +
                        LabelText(comparison.sets.front().source);
    // The page's whole width: twenty figures' names side by side at 45
    // degrees, and the key beside the plot.
    std::string script = RatioPreamble(kWideChart, "", RatioLabel(comparison));
    script += kTurnedNames;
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
  std::string s;
  PlotList plots;
  for (size_t c = 0; c < sets.size(); ++c) {
    std::string colour = " linecolor rgb '" + ChartColour(c) + "'";
    if (chart.points[c].empty()) {
      plots.Add("keyentry with points pointtype 7 pointsize 0.7" + colour + " title " + GnuplotString(sets[c]));
      continue;
    }
    s += DataBlock("runs" + std::to_string(c), chart.points[c]);
    plots.Add("$runs" + std::to_string(c) + " using 1:2 with points pointtype 7 pointsize 0.7" + colour + " title " +
        GnuplotString(sets[c]));
  }
  if (!chart.medians.empty()) {
    s += DataBlock("medians", chart.medians);
    plots.Add("$medians using 1:2:3:4 with vectors nohead linewidth 2 linecolor rgb '#000000' title 'median'");
  }
  if (!chart.intervals.empty()) {
    s += DataBlock("intervals", chart.intervals);
    plots.Add("$intervals using 1:2:3:4 with vectors heads size screen 0.004,90 linecolor rgb '#000000' title '95% interval'");
  }
  return s + plots.Command();
}

}  // namespace

std::vector<ChartScript> RunCharts(const Comparison& comparison) {
  std::vector<ChartScript> charts;
  if (comparison.sets.empty()) return charts;
  std::vector<std::string> sets;
  for (const ComparedSet& run : comparison.sets) sets.push_back(run.source);
  const double width = 0.8 / double(sets.size());
  for (const SubsystemSummary& summary : comparison.summaries) {
    RunPoints chart;
    chart.points.resize(sets.size());
    for (const ComparedFigure& figure : comparison.figures) {
      const ComparedValue& base = figure.values.front();
      if (figure.subsystem != summary.subsystem || !base.estimate || !(base.estimate->median > 0)) continue;
      chart.x += 1;
      chart.xtics += std::string(chart.xtics.empty() ? "" : ", ") + GnuplotString(figure.label) + " " + ChartNumber(chart.x);
      for (size_t c = 0; c < sets.size(); ++c)
        AddColumn(figure.values[c], base.estimate->median, figure.higherIsBetter, c,
                  chart.x - 0.4 + width * (double(c) + 0.5), width, chart);
    }
    if (chart.x == 0) continue;
    std::string script =
        RatioPreamble(kWideChart, "", "each run against " + LabelText(sets.front()) + " (higher is better, log scale)");
    script += RatioYAxis(chart.low, chart.high);
    script += "set xrange [0.4:" + ChartNumber(chart.x + 0.6) + "]\n";
    script += "set xtics (" + chart.xtics + ")\n";
    script += kTurnedNames;
    script += "set arrow from graph 0, first 1 to graph 1, first 1 nohead linecolor rgb '#bbbbbb' linewidth 1 back\n";
    script += RunsPlotted(chart, sets);
    std::string title = std::string(SubsystemTitle(summary.subsystem)) + ": every run of each set, relative to the median of " +
                        LabelText(sets.front());
    charts.push_back(ChartScript{title, script, true});
  }
  return charts;
}

ChartScript HeadlineChart(const Comparison& comparison, const std::string& machine) {
  if (comparison.sets.size() == 1) return SpreadChart(comparison, machine);
  std::vector<RatioGroup> groups;
  for (const SubsystemSummary& summary : comparison.summaries) {
    RatioGroup group = RatioRows(comparison, summary.subsystem);
    if (!group.rows.empty()) groups.push_back(group);
  }
  std::string title = "Headline figures normalised to " +
                      (comparison.sets.empty() ? std::string() : LabelText(comparison.sets.front().source));
  if (!machine.empty()) title += " (" + LabelText(machine) + ")";
  if (groups.empty()) return ChartScript{title, ""};
  std::string script = RatioPreamble(kHeadlineChart, title, RatioLabel(comparison));
  script += kTurnedNames;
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
      const ComparedValue& base = figure.values.front();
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
  std::string source = comparison.sets.empty() ? std::string() : LabelText(comparison.sets.front().source);
  std::string title = "Headline figures of " + source + ": each median's 95% interval";
  if (!machine.empty()) title += " (" + LabelText(machine) + ")";
  if (groups.empty()) return ChartScript{title, ""};
  std::string script = RatioPreamble(kHeadlineChart, title, "relative to the median (log scale)");
  script += kTurnedNames;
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
    std::string script = Preamble(kRepetitionChart, "", "MiB/s");
    script += "set yrange [0:" + ChartNumber(AxisTop(groups)) + "]\n";
    script += Plot(groups, columns);
    charts.push_back(ChartScript{title, script});
  }
  return charts;
}

namespace {

// The brand string of the first CPUID report that has one, or "".
std::string MachineName(const std::vector<Run>& machines) {
  for (const Run& machine : machines)
    if (machine.cpuid && machine.cpuid->brandString && !machine.cpuid->brandString->empty())
      return *machine.cpuid->brandString;
  return "";
}

}  // namespace

void WritePlotScript(std::ostream& out, const ComparisonReport& report) {
  out << HeadlineChart(report.comparison, MachineName(report.machines)).script;
}

}  // namespace marnoscope::results
