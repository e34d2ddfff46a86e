// The Prometheus text of runs (run_writers.h; the fleet's series, fleet_writers.h).
#include "results/writers/fleet_writers.h"
#include "results/writers/history_writers.h"
#include "results/model/machine_folder.h"
#include "results/writers/run_writers.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "results/model/number_text.h"

namespace marnoscope::results {
namespace {

// A family per quantity: its name's stem and base unit, and the factor
// from the printed unit to the base unit.
struct Family {
  // Compared whole with the quantity of a figure or median, so it must be spelled exactly as the
  // model spells it.
  const char* quantity;
  const char* stem;      // marnoscope_<stem>[_median]<suffix>
  const char* suffix;    // "_seconds", "_bytes_per_second", ""
  // Goes into the HELP line unescaped, so it must hold no line end or backslash.
  const char* help;
};

// A row's position is the index FamiliesOf files figures under and WritePrometheus reads them by.
// Stem and suffix together must differ from row to row: the two cpu_blocks rows are kept apart by
// the suffix alone, as one metric name may have only one header and one group of samples.
const Family kFamilies[] = {
    {"time", "time", "_seconds", "Time of a timed test, pass or loop (printed in milliseconds)"},
    {"worker_time", "worker_time", "_seconds", "Time of the worker thread's pass in a parallel memory run"},
    {"per_read", "read_time", "_seconds", "Time per read of a volume read test"},
    {"rate", "rate", "_bytes_per_second", "Rate as printed by the test (MB/sec or kB/sec)"},
    {"blocks", "cpu_blocks", "", "Blocks of 1000 sweeps run in about one second"},
    {"files", "files", "", "Scratch files created, written and deleted"},
    {"errors", "read_errors", "", "Reads that failed or came up short"},
    {"region", "queue_region", "", "Far 4 GiB region of the volume that the queued reads read"},
    {"ticks", "tsc", "_ticks", "Time-stamp counter ticks between two readings"},
    {"mask", "cpuflags", "", "The vomode processor feature mask"},
    {"bandwidth", "memory_bandwidth", "_bytes_per_second", "Memory pass bandwidth: the bytes the pass covers over its time"},
    {"worker_bandwidth", "memory_worker_bandwidth", "_bytes_per_second",
     "Memory pass bandwidth of the worker thread in a parallel run"},
    {"blocks_per_second", "cpu_blocks", "_per_second", "CPU loop blocks of 1000 sweeps per second"},
    {"operations_per_second", "file_operations", "_per_second", "Scratch files created, written and deleted per second"},
};

// Must agree with the suffix in kFamilies: 1.5 milliseconds become 0.0015 for "_seconds".
// Megabytes and mebibytes both count as 1048576 bytes and kilobytes as 1024, so 2 MB/sec becomes
// 2097152. Counts, ticks and other units pass unchanged.
double ToBaseUnit(double value, Unit unit) {
  switch (unit) {
    case Unit::kMilliseconds:
    case Unit::kMillisecondsPerRead: return value / 1000;
    case Unit::kMegabytesPerSecond:
    case Unit::kMebibytesPerSecond: return value * 1048576;
    case Unit::kKilobytesPerSecond: return value * 1024;
    default: return value;
  }
}

// Escapes a label value as the exposition format asks: backslash, double quote and line feed get a
// backslash. The line feed has to be tested before the other control characters, which become a
// question mark. The cast to unsigned keeps the bytes of UTF-8 text, negative where char is
// signed, from counting as below 0x20.
std::string Label(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) out += '?';
    else out += c;
  }
  return out;
}

// To be written once per metric name, before its samples. The help text is not escaped here.
void Header(std::ostream& out, const std::string& name, const std::string& help) {
  out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << " gauge\n";
}

// A run's figures (the printed ones, then the derived) and medians by
// family, each in the run's order: every figure's quantity looked up once.
struct RunFamilies {
  // Indexed by position in kFamilies. The pointers lead into the runs given to FamiliesOf, which
  // must outlive this and not be changed meanwhile.
  std::vector<std::vector<const Figure*>> figures;
  std::vector<std::vector<const Median*>> medians;
};

// Sorts the figures in one pass over the runs, so that WritePrometheus, which goes family by
// family, need not search every run again for each family. A quantity without a row in kFamilies
// is dropped, and so gets no series.
std::vector<RunFamilies> FamiliesOf(const std::vector<Run>& runs) {
  std::unordered_map<std::string_view, size_t> familyOf;
  for (size_t fi = 0; fi < std::size(kFamilies); ++fi) familyOf.emplace(kFamilies[fi].quantity, fi);
  std::vector<RunFamilies> all(runs.size());
  for (size_t r = 0; r < runs.size(); ++r) {
    RunFamilies& run = all[r];
    // Sized for all families up front, so that a family the run has no figures of is an empty list
    // and can be indexed without a check.
    run.figures.resize(std::size(kFamilies));
    run.medians.resize(std::size(kFamilies));
    // Derived figures come second, which keeps them behind the printed ones within a family.
    for (const std::vector<Figure>* figures : {&runs[r].figures, &runs[r].derived})
      for (const Figure& f : *figures)
        if (auto it = familyOf.find(f.quantity); it != familyOf.end()) run.figures[it->second].push_back(&f);
    for (const Median& m : runs[r].medians)
      if (auto it = familyOf.find(m.quantity); it != familyOf.end()) run.medians[it->second].push_back(&m);
  }
  return all;
}

}  // namespace

void WritePrometheus(std::ostream& out, const std::vector<Run>& runs) {
  // Each run's labels after the figure's: run="source",run_index="n".
  std::vector<std::string> labels;
  // How many times each source has been given so far, which decides the "#2" in the run label.
  std::map<std::string, int> seen;
  for (const Run& run : runs) {
    // A run numbered 1 starts a new giving of its source. The test for 0 covers a source whose
    // first run here has another number. Runs of a.txt numbered 1, 2, 1 leave n at 1, 1, 2, so
    // their labels are a.txt, a.txt and a.txt#2; without the suffix the first and third would have
    // the same run and run_index and could clash as duplicate series.
    int& n = seen[run.source];
    if (run.index == 1 || n == 0) ++n;
    labels.push_back("run=\"" + Label(n == 1 ? run.source : run.source + "#" + std::to_string(n)) +
                     "\",run_index=\"" + std::to_string(run.index) + "\"");
  }

  const std::vector<RunFamilies> byFamily = FamiliesOf(runs);
  // Runs are the innermost of the three loops because the format wants all samples of a metric in
  // one group; looping over runs first would scatter them.
  for (size_t fi = 0; fi < std::size(kFamilies); ++fi) {
    const Family& family = kFamilies[fi];
    for (bool median : {false, true}) {
      // The median marker goes before the unit, which stays last: marnoscope_time_seconds and
      // marnoscope_time_median_seconds.
      std::string name = std::string("marnoscope_") + family.stem + (median ? "_median" : "") + family.suffix;
      bool headed = false;
      for (size_t r = 0; r < runs.size(); ++r) {
        // Called before each sample but writes the header only at the first, so a family that no
        // run has figures of leaves no trace in the output.
        auto head = [&] {
          if (!headed) Header(out, name, median ? std::string("Median over the repetitions. ") + family.help : family.help);
          headed = true;
        };
        if (!median) {
          for (const Figure* f : byFamily[r].figures[fi]) {
            head();
            // labels[r] is already escaped and holds no braces, so it can be joined onto the
            // figure's own labels. The value is converted first and then written in its shortest
            // exact form.
            out << name << "{figure=\"" << Label(f->name) << "\",repetition=\"" << f->repetition << "\","
                << labels[r] << "} " << NumberText(ToBaseUnit(f->value, f->unit), false) << '\n';
          }
        } else {
          for (const Median* m : byFamily[r].medians[fi]) {
            head();
            out << name << "{figure=\"" << Label(m->name) << "\"," << labels[r] << "} "
                << NumberText(ToBaseUnit(m->value, m->unit), false) << '\n';
          }
        }
      }
    }
  }

  // This header is written even when no run failed. The line number in the labels keeps apart
  // failures of the same figure in one run, and gle stays empty where no code was printed.
  Header(out, "marnoscope_failed", "A failure line of the run (1), with its system error code where one was printed");
  for (size_t r = 0; r < runs.size(); ++r)
    for (const Failure& f : runs[r].failures)
      out << "marnoscope_failed{figure=\"" << Label(f.name) << "\"," << labels[r] << ",gle=\""
          << (f.gle ? std::to_string(*f.gle) : std::string()) << "\",line=\"" << f.line << "\"} 1\n";
  // Unlike the failures, this has a sample for every run, 0 included.
  Header(out, "marnoscope_cut_short", "1 when the run's last line was cut short");
  for (size_t r = 0; r < runs.size(); ++r)
    out << "marnoscope_cut_short{" << labels[r] << "} " << (runs[r].cutShort ? 1 : 0) << '\n';
  // The header waits for the first run that has a processor to show.
  bool headed = false;
  for (size_t r = 0; r < runs.size(); ++r) {
    const std::optional<CpuidReport>& cpuid = runs[r].cpuid;
    // Skips runs without a CPUID report and reports marked as having no CPUID. A report that
    // merely lacks its vendor or brand is kept, with that label empty.
    if (!cpuid || cpuid->noCpuid) continue;
    if (!headed) Header(out, "marnoscope_cpu_info", "The processor of a CPUID report (always 1)");
    headed = true;
    out << "marnoscope_cpu_info{" << labels[r] << ",vendor=\"" << Label(cpuid->vendor.value_or(""))
        << "\",brand=\"" << Label(cpuid->brandString.value_or("")) << "\"} 1\n";
  }
}

namespace {

std::string Text(const std::optional<std::string>& text) { return text.value_or(""); }

// An unknown number becomes an empty label, which stays distinct from a known 0.
template <typename T>
std::string NumberOrEmpty(const std::optional<T>& value) {
  return value ? std::to_string(*value) : std::string();
}

// "2 x 16 GiB DDR4 3200 MT/s, 1 x 8 GiB DDR4 3200 MT/s": the modules by
// kind, in the order first seen; "" where they are not known.
std::string Modules(const std::optional<std::vector<MemoryModule>>& modules) {
  // A known but empty list also ends as an empty text, by way of the loops below.
  if (!modules) return "";
  std::vector<std::pair<std::string, int>> kinds;
  for (const MemoryModule& m : *modules) {
    // Sizes are written in whole MiB, rounded down by the shift: 17179869184 bytes become "16384
    // MiB". Modules are counted together only if this whole text is equal, so a differing or
    // unknown size, type or speed makes a kind of its own.
    std::string kind = m.sizeBytes ? std::to_string(*m.sizeBytes >> 20) + " MiB" : "? MiB";
    if (m.type) kind += " " + *m.type;
    if (m.speedMts) kind += " " + std::to_string(*m.speedMts) + " MT/s";
    // A linear search over a vector rather than a map, as a map would sort the kinds and lose the
    // order first seen.
    auto at = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == kind; });
    if (at == kinds.end()) kinds.emplace_back(kind, 1);
    else ++at->second;
  }
  std::string text;
  for (const auto& [kind, count] : kinds) text += (text.empty() ? "" : ", ") + std::to_string(count) + " x " + kind;
  return text;
}

}  // namespace

void WriteMachineInfo(std::ostream& out, const Machine& machine) {
  const MachineProcessor& p = machine.processor;
  std::string signature;
  // All three parts or none: a partial signature would look like a different processor. It is
  // built from literals and numbers alone, so it is written below without Label.
  if (p.family && p.model && p.stepping)
    signature = "family " + std::to_string(*p.family) + " model " + std::to_string(*p.model) + " stepping " +
                std::to_string(*p.stepping);
  Header(out, "marnoscope_machine_info", "The machine that made the runs, from its record (always 1)");
  // One sample with the value 1; the information is all in the labels. Unknown texts and numbers
  // give empty labels, so the set of label names stays the same for every machine.
  out << "marnoscope_machine_info{host_name=\"" << Label(Text(machine.hostName)) << "\",os=\""
      << Label(Text(machine.osName)) << "\",kernel=\"" << Label(Text(machine.kernel)) << "\",processor=\""
      << Label(Text(p.brand)) << "\",processor_signature=\"" << signature << "\",hypervisor=\""
      << Label(Text(p.hypervisor)) << "\",memory_bytes=\"" << NumberOrEmpty(machine.memory.totalBytes)
      << "\",memory_modules=\"" << Label(Modules(machine.memory.modules)) << "\",volume_model=\""
      << Label(Text(machine.volume.model)) << "\",volume_bytes=\"" << NumberOrEmpty(machine.volume.sizeBytes)
      << "\",file_system=\"" << Label(Text(machine.volume.fileSystem)) << "\"} 1\n";
}

}  // namespace marnoscope::results

namespace marnoscope::results {

void WriteFleetPrometheus(std::ostream& out, const Fleet& fleet) {
  // Shared by the ratio and the two flag families, so that their series carry the same labels and
  // can be matched. f.figure is an index into fleet.figures and must be valid there.
  auto labels = [&](const ScreenedMachine& m, const ScreenedFigure& f) {
    const FleetFigure& figure = fleet.figures[f.figure];
    return "{machine=\"" + Label(m.name) + "\",kind=\"" + KindName(figure.kind) + "\",subsystem=\"" +
           SubsystemName(figure.subsystem) + "\",figure=\"" + Label(figure.label) + "\"}";
  };
  Header(out, "marnoscope_fleet_peer_ratio",
         "The machine's median over its runs to its peers' median (higher is better)");
  // A figure without a ratio gets no sample, since any number in its place would read as a
  // measurement.
  for (const ScreenedMachine& m : fleet.machines)
    for (const ScreenedFigure& f : m.figures)
      if (f.ratio) out << "marnoscope_fleet_peer_ratio" << labels(m, f) << ' ' << NumberText(*f.ratio, false) << '\n';
  // Each word serves as the end of the metric name and as part of its help text.
  const std::pair<const char*, FleetVerdict> flags[] = {{"slower", FleetVerdict::kSlower},
                                                       {"faster", FleetVerdict::kFaster}};
  for (const auto& [word, verdict] : flags) {
    std::string name = std::string("marnoscope_fleet_") + word;
    Header(out, name, std::string("1 where the machine is ") + word + " than its peers in the figure, else 0");
    // Only figures with a pSlower get a sample, so 0 says that the figure has one and its verdict
    // is another, while a missing series says that it has none. A slower figure gives 1 under
    // marnoscope_fleet_slower and 0 under marnoscope_fleet_faster.
    for (const ScreenedMachine& m : fleet.machines)
      for (const ScreenedFigure& f : m.figures)
        if (f.pSlower) out << name << labels(m, f) << ' ' << (f.verdict == verdict) << '\n';
  }
  // One sample per machine, not per figure, so its only label is the machine.
  Header(out, "marnoscope_fleet_drifting", "1 where the machine's later runs differ from its earlier ones, else 0");
  for (const ScreenedMachine& m : fleet.machines)
    out << "marnoscope_fleet_drifting{machine=\"" << Label(m.name) << "\"} " << m.drifting << '\n';
}

void WriteHistoryPrometheus(std::ostream& out, const History& history) {
  // The time of the first run after the change tells apart several changes of one machine and
  // subsystem in the same direction. The machine and run indexes must be valid, and that run must
  // have its made record, which is read without a check.
  auto labels = [&](const HistoryChange& c) {
    const HistoryMachine& m = history.machines[c.machine];
    return "{machine=\"" + Label(m.name) + "\",subsystem=\"" + SubsystemName(c.subsystem) + "\",direction=\"" +
           (c.Slower() ? "slower" : "faster") + "\",first_after=\"" + StampIsoText(m.runs[c.firstAfter].made->stamp) +
           "\"}";
  };
  Header(out, "marnoscope_history_change_ratio",
         "A change's ratio of the subsystem's medians after and before it (higher is better)");
  // The ratio is read without a check, so every change in the history must have one.
  for (const HistoryChange& c : history.changes)
    out << "marnoscope_history_change_ratio" << labels(c) << ' ' << NumberText(*c.ratio, false) << '\n';
  Header(out, "marnoscope_history_change_time_seconds",
         "The start of the set of a change's first run after it, in seconds since 1970");
  // The stamp in days is turned into seconds and rounded before NumberText, which cuts fractions
  // when told the value is integral: a product of 43199.9999 would otherwise come out as 43199
  // instead of 43200.
  for (const HistoryChange& c : history.changes)
    out << "marnoscope_history_change_time_seconds" << labels(c) << ' '
        << NumberText(std::round(StampDays(history.machines[c.machine].runs[c.firstAfter].made->stamp) * 86400), true)
        << '\n';
  Header(out, "marnoscope_history_changes", "How many clear changes the machine's subsystem has in its runs");
  // Series with too few runs are left out, so a 0 here means that the runs sufficed and showed no
  // clear change.
  for (const HistorySeries& s : history.series)
    if (s.verdict != SeriesVerdict::kTooFewRuns)
      out << "marnoscope_history_changes{machine=\"" << Label(history.machines[s.machine].name) << "\",subsystem=\""
          << SubsystemName(s.subsystem) << "\"} " << s.changes.size() << '\n';
  // An event spans several machines, so its labels name the peer group and the time span instead
  // of a machine. Both event families use them, which lets the count and the ratio be matched.
  auto eventLabels = [&](const HistoryEvent& e) {
    return "{group=\"" + std::to_string(e.group) + "\",subsystem=\"" + SubsystemName(e.subsystem) +
           "\",direction=\"" + (e.slower ? "slower" : "faster") + "\",from=\"" + StampIsoText(e.from) + "\",to=\"" +
           StampIsoText(e.to) + "\"}";
  };
  // Counts the event's changes, one taken for each machine.
  Header(out, "marnoscope_history_event_machines", "How many machines of the peer group changed in the event");
  for (const HistoryEvent& e : history.events)
    out << "marnoscope_history_event_machines" << eventLabels(e) << ' ' << e.changes.size() << '\n';
  Header(out, "marnoscope_history_event_ratio", "The median of the event's machines' ratios (higher is better)");
  for (const HistoryEvent& e : history.events)
    out << "marnoscope_history_event_ratio" << eventLabels(e) << ' ' << NumberText(e.ratio.median, false) << '\n';
}

}  // namespace marnoscope::results
