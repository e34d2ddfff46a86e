// The history screen on machines made here, whose answer is known: runs
// put in the order made and into the states they were made in; a step
// found at its run, a short series said to be too short, runs at half
// speed (one, or three in a row) never a change, a step of one figure
// alone no change of its subsystem; the changes of one group within the
// window one event, a later one of one machine none, and the record field
// that changed on the event's machines named.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <random>
#include <string>

#include "results/history/history.h"
#include "results/model/machine_folder.h"

using namespace marnoscope::results;

namespace {

// Figures of the CPU (one) and IO (two).
struct Figures {
  FleetFigures figures;
  size_t cpu, io1, io2;
  Figures() {
    const std::vector<HeadlineFigure>& headlines = HeadlineFigures();
    auto id = [&](Subsystem s, const char* quantity, const char* name) {
      for (const HeadlineFigure& h : headlines)
        if (h.subsystem == s && std::string(h.quantity) == quantity) {
          Median m;
          m.name = name;
          m.subsystem = s;
          m.quantity = quantity;
          return figures.Id(RunKind::kSpeed, h, m);
        }
      return size_t(-1);
    };
    cpu = id(Subsystem::kCpu, "blocks_per_second", "CPU.t2");
    io1 = id(Subsystem::kIo, "rate", "IO.t1");
    io2 = id(Subsystem::kIo, "rate", "IO.t2");
  }
};

// The stamp of week w from Monday 4 January 2027, 03:00 UTC, and `days` on.
std::string Week(int w, int days = 0) {
  const time_t t = 1799031600 + time_t(w) * 7 * 86400 + time_t(days) * 86400;
  tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

Machine Record(const std::string& host, const std::string& kernel, const std::string& microcode = "0x1") {
  Machine m;
  m.hostName = host;
  m.processor.brand = "Test CPU";
  m.kernel = kernel;
  m.processor.microcode = microcode;
  return m;
}

// A machine of `weeks` weekly runs: each figure at 1000 times its factor
// that week (factor(week, figure)), with log-normal noise of 3%.
FleetMachine Weekly(const Figures& f, const std::string& host, int weeks, std::mt19937_64& random,
                    const std::function<double(int, size_t)>& factor) {
  FleetMachine m;
  m.name = m.source = host;
  m.record = Record(host, "Linux 1");
  m.states.push_back({"", m.record});
  std::normal_distribution<double> noise(0, 0.03);
  for (int w = 0; w < weeks; ++w) {
    FleetRun run;
    run.source = host + "/speed-" + Week(w) + "-1.txt";
    run.made = RunMade{Week(w), 1};
    for (size_t figure : {f.cpu, f.io1, f.io2})
      run.values.emplace_back(figure, 1000 * factor(w, figure) * std::exp(noise(random)));
    m.runs.push_back(run);
  }
  return m;
}

// Their history.
History Of(Figures& f, std::vector<FleetMachine> machines) {
  std::vector<HistoryMachine> inTime;
  for (FleetMachine& m : machines) {
    std::string error;
    std::optional<HistoryMachine> h = MachineInTime(std::move(m), f.figures, &error);
    EXPECT_TRUE(h) << error;
    if (h) inTime.push_back(std::move(*h));
  }
  return ScreenHistory(std::move(inTime), f.figures);
}

const HistorySeries* SeriesOf(const History& h, size_t machine, Subsystem subsystem) {
  for (const HistorySeries& s : h.series)
    if (s.machine == machine && s.subsystem == subsystem) return &s;
  return nullptr;
}

}  // namespace

TEST(History, RunsAreInTheOrderMadeEachInItsStateAndRunsOfUnknownOrderAreRefused) {
  Figures f;
  FleetMachine m;
  m.name = m.source = "a";
  m.states = {{"", Record("a", "Linux 1")}, {Week(2), Record("a", "Linux 2")}};
  for (auto [week, number] : {std::pair{3, 1}, {0, 2}, {2, 1}, {0, 1}, {1, 1}}) {
    FleetRun run;
    run.source = Week(week) + "-" + std::to_string(number);
    run.made = RunMade{Week(week), number};
    run.values = {{f.cpu, 1.0}};
    m.runs.push_back(run);
  }
  std::string error;
  std::optional<HistoryMachine> h = MachineInTime(m, f.figures, &error);
  ASSERT_TRUE(h) << error;
  std::vector<std::string> order;
  for (const FleetRun& run : h->runs) order.push_back(run.source);
  EXPECT_EQ(order, (std::vector<std::string>{Week(0) + "-1", Week(0) + "-2", Week(1) + "-1", Week(2) + "-1",
                                             Week(3) + "-1"}));
  EXPECT_EQ(h->stateOf, (std::vector<size_t>{0, 0, 0, 1, 1}));

  FleetMachine twice = m;
  twice.runs.push_back(twice.runs.front());
  EXPECT_FALSE(MachineInTime(twice, f.figures, &error));
  EXPECT_NE(error.find("has the same start (" + StampIsoText(Week(3)) + ") and number in its set (1)"), std::string::npos)
      << error;
  FleetMachine untimed = m;
  untimed.runs[1].made.reset();
  EXPECT_FALSE(MachineInTime(untimed, f.figures, &error));
  EXPECT_EQ(error, untimed.runs[1].source + ": its name does not say when it was made (COMMAND-YYYYMMDD-HHMMSS-N.txt)");
}

TEST(History, AStepIsFoundAtItsRunAndOutliersShortSeriesAndAStrayFigureAreNot) {
  Figures f;
  std::mt19937_64 random(11);
  const size_t cpu = f.cpu, io1 = f.io1;
  const struct {
    const char* what;
    int weeks;
    std::function<double(int, size_t)> factor;
    Subsystem subsystem;
    SeriesVerdict verdict;
    int step;  // the first run after the change, where it changed
    std::optional<std::vector<size_t>> aside = {};  // the runs the series sets aside, where that is the point
  } cases[] = {
      {"CPU 20% slower from week 20", 40, [cpu](int w, size_t id) { return id == cpu && w >= 20 ? 0.8 : 1.0; },
       Subsystem::kCpu, SeriesVerdict::kChanged, 20},
      {"IO 15% faster from week 9", 30, [cpu](int w, size_t id) { return id != cpu && w >= 9 ? 1.15 : 1.0; },
       Subsystem::kIo, SeriesVerdict::kChanged, 9},
      {"one run at half speed", 40, [](int w, size_t) { return w == 17 ? 0.5 : 1.0; }, Subsystem::kCpu,
       SeriesVerdict::kSteady, -1, std::vector<size_t>{17}},
      {"two runs in a row at half speed, one at the start", 40,
       [](int w, size_t) { return w == 0 || w == 25 || w == 26 ? 0.5 : 1.0; }, Subsystem::kCpu, SeriesVerdict::kSteady,
       -1, std::vector<size_t>{0, 25, 26}},
      {"a run at twice the speed", 40, [](int w, size_t) { return w == 9 ? 2.0 : 1.0; }, Subsystem::kIo,
       SeriesVerdict::kSteady, -1, std::vector<size_t>{9}},
      // The middle one set aside; the ranks take the other two.
      {"three runs in a row at half speed", 40, [](int w, size_t) { return w >= 30 && w < 33 ? 0.5 : 1.0; },
       Subsystem::kCpu, SeriesVerdict::kSteady, -1, std::vector<size_t>{31}},
      {"every tenth run at half speed", 40, [](int w, size_t) { return w % 10 == 3 ? 0.5 : 1.0; }, Subsystem::kIo,
       SeriesVerdict::kSteady, -1, std::vector<size_t>{3, 13, 23, 33}},
      // One of IO's two figures 6% slower: the subsystem moves 3%, within the noise band.
      {"one figure of two 6% slower", 40, [io1](int w, size_t id) { return id == io1 && w >= 20 ? 0.94 : 1.0; },
       Subsystem::kIo, SeriesVerdict::kSteady, -1},
      {"seven runs", 7, [](int w, size_t) { return w >= 4 ? 0.5 : 1.0; }, Subsystem::kCpu, SeriesVerdict::kTooFewRuns,
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    History h = Of(f, {Weekly(f, "a", c.weeks, random, c.factor)});
    const HistorySeries* series = SeriesOf(h, 0, c.subsystem);
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->verdict, c.verdict);
    if (c.aside) {
      EXPECT_EQ(series->outliers, *c.aside);
    }
    for (const HistorySeries& s : h.series) {
      if (s.subsystem != c.subsystem) {
        EXPECT_NE(s.verdict, SeriesVerdict::kChanged) << SubsystemName(s.subsystem);
      }
    }
    if (c.step < 0) {
      EXPECT_TRUE(h.changes.empty());
      continue;
    }
    ASSERT_EQ(h.changes.size(), 1u);
    const HistoryChange& change = h.changes[0];
    EXPECT_EQ(change.firstAfter, size_t(c.step));
    EXPECT_EQ(change.lastBefore, size_t(c.step - 1));
    EXPECT_TRUE(change.record.empty());
    const double truth = c.factor(c.weeks - 1, c.subsystem == Subsystem::kCpu ? f.cpu : f.io1);
    EXPECT_NEAR(*change.ratio, truth, 0.03);
    ASSERT_TRUE(change.interval);
    EXPECT_LT(change.interval->interval.low, truth * 1.01);
    EXPECT_GT(change.interval->interval.high, truth * 0.99);
    EXPECT_LE(*change.pAdjusted, h.alpha);
  }
}

TEST(History, AGroupsChangesInOneWindowAreOneEventWithTheFieldThatChangedOnThem) {
  Figures f;
  std::mt19937_64 random(12);
  std::vector<FleetMachine> machines;
  for (int m = 0; m < 10; ++m) {
    const std::string host = "m" + std::to_string(m);
    // m0-m2: CPU 20% slower from their week 20, their starts days apart,
    // with a new microcode then; m3 the same microcode and no step; m9 20%
    // slower from week 32, alone.
    const int offset = m < 3 ? m * 4 : 0;
    FleetMachine machine = Weekly(f, host, 40, random,
                                  [m](int w, size_t) { return (m < 3 && w >= 20) || (m == 9 && w >= 32) ? 0.8 : 1.0; });
    for (size_t r = 0; r < machine.runs.size(); ++r) {
      machine.runs[r].made->stamp = Week(int(r), offset);
      machine.runs[r].values.resize(1);  // the CPU alone
    }
    if (m <= 3) machine.states.push_back({Week(20, offset), Record(host, "Linux 1", "0x2")});
    machines.push_back(machine);
  }
  History h = Of(f, machines);
  ASSERT_EQ(h.changes.size(), 4u);
  ASSERT_EQ(h.events.size(), 1u);
  const HistoryEvent& e = h.events[0];
  EXPECT_TRUE(e.slower);
  EXPECT_EQ(e.subsystem, Subsystem::kCpu);
  std::vector<std::string> names;
  for (size_t c : e.changes) names.push_back(h.machines[h.changes[c].machine].name);
  EXPECT_EQ(names, (std::vector<std::string>{"m0", "m1", "m2"}));
  EXPECT_EQ(e.from, Week(19));
  EXPECT_EQ(e.to, Week(20, 8));
  EXPECT_NEAR(e.ratio.median, 0.8, 0.03);
  ASSERT_EQ(e.fields.size(), 1u);
  const EventField& field = e.fields[0];
  EXPECT_EQ(field.field, "microcode");
  EXPECT_EQ(field.before, "0x1");
  EXPECT_EQ(field.after, "0x2");
  EXPECT_EQ(field.changed, 3u);
  EXPECT_EQ(field.others, 7u);
  EXPECT_EQ(field.othersChanged, 1u);
  // P(3 of the 3 | 4 of the 10 changed) = C(4, 3) / C(10, 3).
  EXPECT_NEAR(field.p, 4.0 / 120.0, 1e-12);
}
