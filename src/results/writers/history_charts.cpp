// The charts of the history's page: per machine and subsystem, every run's
// level over time with each segment's median as a step and its interval
// as a band, and each change of the machine's record as a dashed vertical
// line named by its fields; per event, each of its machines' runs
// relative to its own level before its change. Times are the runs' set
// starts in seconds since 1970, levels ratios on a logarithmic axis where
// higher is better. The numbers go in inline data blocks, every text as a
// gnuplot string.
#include "results/writers/history_writers.h"

#include <algorithm>
#include <cmath>

#include "results/model/label_text.h"
#include "results/model/machine_folder.h"
#include "results/model/number_text.h"
#include "results/writers/fleet_text.h"
#include "results/writers/gnuplot_script.h"

namespace marnoscope::results {
namespace {

constexpr ChartSize kSeriesChart{600, 380};

std::string Seconds(const std::string& stamp) { return ChartNumber(std::round(StampDays(stamp) * 86400)); }

std::vector<double> Sorted(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values;
}

// Where a machine's runs stand across a chart: at their set's start, or,
// where runs share a start (a set of --runs N), at their place in the
// order made, from 1.
class Abscissa {
 public:
  explicit Abscissa(const HistoryMachine& machine) : machine_(machine) {
    for (size_t r = 1; r < machine.runs.size(); ++r)
      byOrder_ = byOrder_ || machine.runs[r].made->stamp == machine.runs[r - 1].made->stamp;
  }
  bool byOrder() const { return byOrder_; }
  std::string Run(size_t run) const {
    return byOrder_ ? ChartNumber(double(run + 1)) : Seconds(machine_.runs[run].made->stamp);
  }
  // A moment: between the last run before it and the first at or after it.
  std::string At(const std::string& stamp) const {
    if (!byOrder_) return Seconds(stamp);
    size_t first = 0;
    while (first < machine_.runs.size() && machine_.runs[first].made->stamp < stamp) ++first;
    return ChartNumber(double(first) + 0.5);
  }

 private:
  const HistoryMachine& machine_;
  bool byOrder_ = false;
};

// The frame shared by both kinds of chart: a time axis (or the runs'
// order) and a ratio axis that holds `low` to `high`.
std::string Frame(double low, double high, bool byOrder = false) {
  low = std::min(low, 1 / 1.1);
  high = std::max(high, 1.1);
  std::string s = SvgTerminal(kSeriesChart, SvgSizing::kDynamic);
  if (byOrder) {
    s += "set xlabel 'run, in the order made'\n";
  } else {
    s += "set xdata time\nset timefmt '%s'\nset format x '%Y-%m-%d'\n";
    s += kTurnedNames;
  }
  s += "set grid ytics\nset key below\nset ylabel 'level (higher is better)'\n";
  s += LogYAxis({2, ChartNumber(low / 1.05), ChartNumber(high * 1.05), RatioTicks(low, high, TickLadder::kNearOne),
                 ChartNumber});
  return s;
}

// The marks of the machine's record changes within [first, last].
std::string RecordMarks(const HistoryMachine& machine, const Abscissa& x, const std::string& first,
                        const std::string& last) {
  std::string s;
  int mark = 0;
  for (size_t i = 1; i < machine.states.size(); ++i) {
    const MachineState& state = machine.states[i];
    if (state.since < first || state.since > last) continue;
    std::string fields;
    for (const FieldChange& change : RecordChanges(machine.states[i - 1].record, state.record))
      fields += (fields.empty() ? "" : ", ") + change.field;
    if (fields.empty()) continue;
    s += "set arrow from " + x.At(state.since) + ", graph 0 to " + x.At(state.since) +
         ", graph 1 nohead dashtype 2 linecolor rgb '#555555'\n";
    s += "set label " + std::to_string(++mark) + " " + GnuplotString(fields) + " at " + x.At(state.since) +
         ", graph 0.97 rotate by 90 right offset -0.6, 0 textcolor rgb '#555555'\n";
  }
  return s;
}

ChartScript SeriesChart(const History& history, const HistorySeries& series) {
  const HistoryMachine& machine = history.machines[series.machine];
  const Abscissa x(machine);
  const std::vector<double> levels = SeriesLevels(history, series);
  std::vector<size_t> starts = SegmentStarts(history, series);
  starts.push_back(levels.size());
  // Every level relative to the first segment's median.
  const double base = MedianOfSorted(Sorted({levels.begin(), levels.begin() + long(starts[1])}));
  double low = 1, high = 1;
  std::string runs, steps;
  for (size_t i = 0; i < levels.size(); ++i) {
    const double ratio = std::exp(levels[i] - base);
    low = std::min(low, ratio);
    high = std::max(high, ratio);
    runs += x.Run(series.runIndices[i]) + " " + ChartNumber(ratio) + "\n";
  }
  std::string asideRows;
  const std::vector<double> aside = SeriesLevels(history, series, series.outliers);
  for (size_t i = 0; i < aside.size(); ++i) {
    const double ratio = std::exp(aside[i] - base);
    low = std::min(low, ratio);
    high = std::max(high, ratio);
    asideRows += x.Run(series.outliers[i]) + " " + ChartNumber(ratio) + "\n";
  }
  for (size_t s = 0; s + 1 < starts.size(); ++s) {
    const Estimate e = EstimateOf({levels.begin() + long(starts[s]), levels.begin() + long(starts[s + 1])});
    const std::string values = " " + ChartNumber(std::exp(e.median - base)) + " " +
                               ChartNumber(std::exp(e.interval.low - base)) + " " +
                               ChartNumber(std::exp(e.interval.high - base)) + "\n";
    steps += x.Run(series.runIndices[starts[s]]) + values;
    steps += x.Run(series.runIndices[starts[s + 1] - 1]) + values + "\n";
  }
  ChartScript chart;
  chart.title = LabelText(machine.name) + ", " + SubsystemTitle(series.subsystem) + ": " +
                std::to_string(series.runIndices.size()) + " runs, " + std::to_string(series.changes.size()) + " changes";
  std::string& s = chart.script;
  s = Frame(low, high, x.byOrder());
  s += RecordMarks(machine, x, machine.runs[series.runIndices.front()].made->stamp,
                   machine.runs[series.runIndices.back()].made->stamp);
  s += DataBlock("runs", runs) + DataBlock("steps", steps);
  if (!asideRows.empty()) s += DataBlock("aside", asideRows);
  PlotList plots;
  plots.Add("$steps using 1:3:4 with filledcurves linecolor rgb '" + Faded(ChartColour(0)) +
            "' title 'median, 95% interval'");
  plots.Add("$steps using 1:2 with lines linewidth 2 linecolor rgb '" + ChartColour(0) + "' notitle");
  plots.Add("$runs using 1:2 with points pointtype 7 pointsize 0.5 linecolor rgb '" + ChartColour(1) +
            "' title 'run'");
  if (!asideRows.empty())
    plots.Add("$aside using 1:2 with points pointtype 6 pointsize 0.7 linecolor rgb '" + ChartColour(1) +
              "' title 'run set aside (something else slowed it)'");
  s += plots.Command();
  return chart;
}

ChartScript EventChart(const History& history, size_t e) {
  const HistoryEvent& event = history.events[e];
  const HistoryGroup& group = history.groups[event.group];
  double low = 1, high = 1;
  std::string data;
  for (size_t c : event.changes) {
    const HistoryChange& change = history.changes[c];
    const HistorySeries& series = history.series[change.series];
    const HistoryMachine& machine = history.machines[change.machine];
    const std::vector<double> levels = SeriesLevels(history, series);
    const size_t split = size_t(std::find(series.runIndices.begin(), series.runIndices.end(), change.firstAfter) -
                                series.runIndices.begin());
    const double base = MedianOfSorted(Sorted({levels.begin() + long(split - change.runsBefore), levels.begin() + long(split)}));
    for (size_t i = 0; i < levels.size(); ++i) {
      const double ratio = std::exp(levels[i] - base);
      low = std::min(low, ratio);
      high = std::max(high, ratio);
      data += Seconds(machine.runs[series.runIndices[i]].made->stamp) + " " + ChartNumber(ratio) + "\n";
    }
    data += "\n";
  }
  ChartScript chart;
  chart.title = "Event: " + std::to_string(event.changes.size()) + " of " + std::to_string(group.machines.size()) +
                " machines of " + LabelText(GroupTitle(group.subsystem, group.key)) + ", " +
                (event.slower ? "slower" : "faster") + " between " + StampDateText(event.from) + " and " +
                StampDateText(event.to);
  std::string& s = chart.script;
  s = Frame(low, high);
  s += "set object 1 rectangle from " + Seconds(event.from) + ", graph 0 to " + Seconds(event.to) +
       ", graph 1 behind fillcolor rgb '#eeeeee' fillstyle solid 1.0 noborder\n";
  s += DataBlock("machines", data);
  PlotList plots;
  plots.Add("$machines using 1:2 with linespoints pointtype 7 pointsize 0.4 linewidth 0.5 linecolor rgb '" +
            ChartColour(0) + "' title 'each machine against its level before'");
  s += plots.Command();
  return chart;
}

}  // namespace

std::vector<size_t> ChartedSeries(const History& history) {
  std::vector<size_t> charted;
  const bool few = history.machines.size() <= kEveryChartMachines;
  for (size_t s = 0; s < history.series.size(); ++s)
    if (history.series[s].verdict == SeriesVerdict::kChanged ||
        (few && history.series[s].verdict == SeriesVerdict::kSteady))
      charted.push_back(s);
  return charted;
}

std::vector<ChartScript> HistoryCharts(const History& history) {
  std::vector<ChartScript> charts;
  for (size_t e : EventsLargestFirst(history)) charts.push_back(EventChart(history, e));
  for (size_t s : ChartedSeries(history)) charts.push_back(SeriesChart(history, history.series[s]));
  return charts;
}

}  // namespace marnoscope::results
