// The fleet screen: each machine's runs against the machines of its own
// kind, figure by headline figure. A machine's peers differ per subsystem
// (PeerFields): the CPU figures of machines with one processor, the memory
// figures of those with the same memory too, and so on; the hypervisor is
// always part of the key, so a virtual machine is never the peer of a
// physical one. Per machine and figure: the median over its runs with its
// interval, the ratio to the peers' median (the machine itself left out),
// and one-sided tests of slower and of faster than the peers, their
// p-values adjusted over every machine and figure of the fleet
// (Benjamini-Hochberg), and a verdict; and whether its runs drifted in the
// order they were made.
//
// The tests take each machine's best runs, not its median: the mean best
// of k of its runs (k its run count, at most kBestOf) against the same of
// every machine of its group, in their spread (median and MAD of the
// logarithms, a Student t for the spread's own uncertainty). A run that
// something else slowed (a noisy neighbour, a backup) lowers a median
// where it is half the runs or more; it leaves the best runs alone. A
// machine is slower only where even its best runs are, and faster only
// where even its worst runs are (the mean worst of k). Higher is better
// for every ratio, as in comparisons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "results/decision/decision.h"
#include "results/model/headline_figures.h"
#include "results/model/machine.h"
#include "results/model/machine_states.h"
#include "results/model/model.h"
#include "results/model/run_format.h"
#include "results/statistics/statistics.h"

namespace marnoscope::results {

inline constexpr const char* kFleetSchemaId = "marnoscope-fleet/1";
// A group of fewer machines (with the figure in enough runs) is not screened.
inline constexpr size_t kFewestPeers = 8;
// A machine with fewer runs of a figure is not screened on it.
inline constexpr size_t kFewestRuns = 3;
// How many of its best (or worst) runs stand for a machine in the tests.
inline constexpr size_t kBestOf = 5;
// Stricter than a comparison's: a flag sends someone to a machine, and a
// fleet of thousands with no fault should flag nothing.
inline constexpr double kDefaultFleetAlpha = 0.01;
inline constexpr double kDefaultFleetThreshold = 0.05;

// One headline figure of one kind of run, as the fleet knows it.
struct FleetFigure {
  RunKind kind = RunKind::kSpeed;
  Subsystem subsystem = Subsystem::kCpu;
  std::string name, quantity;
  std::string label;  // "CPU.t2 blocks"
  Unit unit = Unit::kMilliseconds;
  bool higherIsBetter = true;
};

// A run's headline medians, in order: each with its entry, by its place
// in run.medians. Found on whichever thread read the run.
using HeadlineMedians = std::vector<std::pair<const HeadlineFigure*, uint32_t>>;
HeadlineMedians HeadlineMediansOf(const Run& run);

// The fleet's figures, numbered as they are first met.
class FleetFigures {
 public:
  size_t Id(RunKind kind, const HeadlineFigure& headline, const Median& median);
  const FleetFigure& operator[](size_t id) const { return figures_[id]; }
  size_t size() const { return figures_.size(); }

  // The ids of the run's headline medians, in order, into *ids. Runs of
  // one kind mostly list the same figures in the same order: the last list
  // of each kind is kept, and a run whose list is the same takes its ids
  // without a search.
  void Ids(const Run& run, const HeadlineMedians& headlines, std::vector<size_t>* ids);

 private:
  std::vector<FleetFigure> figures_;
  std::map<std::tuple<RunKind, std::string, std::string>, size_t, std::less<>> ids_;  // found without a copy
  std::map<RunKind, std::vector<size_t>> last_;  // each kind's last list of ids
};

// One run, reduced to what the screen reads: its headline figures' medians.
struct FleetRun {
  std::string source;  // the file it came from
  int64_t index = 1;   // which run of that file
  std::vector<std::pair<size_t, double>> values;  // figure id, median over the run's repetitions
  std::optional<RunMade> made;  // when, where that is known
};

// The headline figures of a benchmark run (speed or memspeed).
FleetRun ReduceRun(const Run& run, FleetFigures& figures);
// The same, with its headline medians found before.
FleetRun ReduceRun(const Run& run, const HeadlineMedians& headlines, FleetFigures& figures);

// One machine: its record and its runs in the order they were made.
struct FleetMachine {
  std::string name;    // the record's host name, or its folder's name
  std::string source;  // its folder, or the JSON Lines file it came from
  Machine record;      // its latest state's
  // Every state of its record that its runs saw, oldest first (the first
  // one's start may be unknown); none where only `record` is known.
  std::vector<MachineState> states;
  std::vector<FleetRun> runs;
};

// What machines are grouped by, beside the hypervisor.
enum class PeerField {
  kProcessor,           // the brand string
  kProcessorSignature,  // family, model and stepping
  kMicrocode,
  kMemoryBytes,
  kMemoryModules,       // each module's size, type and speed
  kNumaNodes,
  kVolumeModel,
  kVolumeSizeClass,     // the volume's size, to the nearest power of two
  kFileSystem,
  kOs,
  kKernel,
  kFirmware,
};
const char* PeerFieldName(PeerField field);  // "processor", "volume_size_class", ...
std::optional<PeerField> PeerFieldNamed(const std::string& name);
const std::vector<PeerField>& AllPeerFields();
// The fields of each subsystem's peer key unless the options say
// otherwise (the fleet is screened in BenchmarkSubsystems), in the order
// the help lists them.
struct PeerKeyFields {
  Subsystem subsystem;
  std::vector<PeerField> fields;
};
const std::vector<PeerKeyFields>& DefaultPeerKeys();
std::vector<PeerField> DefaultPeerFields(Subsystem subsystem);
// The key of `machine` for `subsystem`: the hypervisor ("none" on bare
// metal), then each field's value ("unknown" where the record has none).
std::vector<std::pair<std::string, std::string>> PeerKey(const Machine& machine,
                                                        const std::vector<PeerField>& fields);

struct FleetOptions {
  double alpha = kDefaultFleetAlpha;
  double threshold = kDefaultFleetThreshold;
  std::map<Subsystem, std::vector<PeerField>> groupBy;  // subsystems not here take DefaultPeerFields
  // Where given, runs body(i) for every i below n, on as many threads as
  // it likes: the figures of the groups are screened so, each on its own.
  std::function<void(size_t n, const std::function<void(size_t)>& body)> parallel;
};

enum class FleetVerdict { kSame, kSlower, kFaster, kTooFewRuns, kTooFewPeers };
const char* FleetVerdictName(FleetVerdict verdict);  // "same", "slower", "faster", "too_few_runs", "too_few_peers"
// Slower or faster: a difference from the peers that the rule found clear.
bool IsFlagged(FleetVerdict verdict);

// One machine's figure against its group.
struct ScreenedFigure {
  size_t figure = 0;   // FleetFigures id
  size_t group = 0;    // index into Fleet::groups
  Estimate estimate;   // the median over the machine's runs with the figure
  std::optional<double> peerMedian;  // the median of the other machines' medians
  std::optional<double> ratio;       // median / peerMedian, higher is better
  std::optional<double> z;           // of the deciding test: below 0 slower, above 0 faster
  std::optional<double> pSlower, pFaster;  // one-sided
  std::optional<double> pValue;      // of the direction the ratio points to
  std::optional<double> pAdjusted;   // over every machine, figure and direction of the fleet
  FleetVerdict verdict = FleetVerdict::kSame;
  // The runs in the order they were made, first half against second,
  // adjusted over the fleet's drift tests.
  Drift drift;
  // The tests' statistics in their group's spread (robust z before the
  // allowance for the group's size), for the subsystem's test.
  std::optional<double> bestZ, worstZ;
};

// A machine's figures of one subsystem, summed up, and tested together:
// the mean of its figures' robust z against the same of every machine of
// its group (in their spread, as a figure's), which finds a subsystem a
// little slower in every figure where no one figure is clear.
struct ScreenedSubsystem {
  Subsystem subsystem = Subsystem::kCpu;
  size_t group = 0;
  std::optional<double> meanRatio;  // geometric mean of the figures' ratios
  VerdictCounts<FleetVerdict> verdicts;  // of its figures
  std::optional<double> z, pSlower, pFaster, pValue;  // as a figure's
  std::optional<double> pAdjusted;  // over every machine, subsystem and direction of the fleet
  // slower (faster) where the subsystem's test says so and the mean ratio
  // is beyond the threshold, else same where it was tested or a figure
  // was, else too_few_runs, else too_few_peers.
  FleetVerdict verdict = FleetVerdict::kSame;
  std::optional<double> worstRatio;  // of the figures, the furthest from 1 the verdict's way

  // Its figures that were tested against their peers, and those of them
  // that came out as the subsystem did.
  int TestedFigures() const {
    return verdicts[FleetVerdict::kSlower] + verdicts[FleetVerdict::kFaster] + verdicts[FleetVerdict::kSame];
  }
  int FiguresAsVerdict() const { return verdicts[verdict]; }
};

struct ScreenedMachine {
  std::string name, source;
  size_t runCount = 0;
  std::vector<ScreenedFigure> figures;
  std::vector<ScreenedSubsystem> subsystems;
  bool drifting = false;  // a figure drifted
};

// One kind of machine for one subsystem.
struct PeerGroup {
  Subsystem subsystem = Subsystem::kCpu;
  std::vector<std::pair<std::string, std::string>> key;
  std::vector<size_t> machines;  // indices into Fleet::machines
  size_t screened = 0;           // machines with enough runs of some figure
  bool tooFew = false;           // fewer than kFewestPeers to screen
};

struct Fleet {
  double alpha = kDefaultFleetAlpha;
  double threshold = kDefaultFleetThreshold;
  FleetFigures figures;
  std::vector<ScreenedMachine> machines;
  std::vector<PeerGroup> groups;
};

// Screens the machines. Their names must differ (FleetNameClash).
Fleet Screen(std::vector<FleetMachine> machines, FleetFigures figures, const FleetOptions& options = {});

// The first two machines that claim one name, as "A and B are both NAME";
// "" where none do.
std::string FleetNameClash(const std::vector<FleetMachine>& machines);

// The flagged machine-subsystems, worst first: (machine, subsystem index).
struct FlaggedSubsystem {
  size_t machine = 0;    // index into Fleet::machines
  size_t subsystem = 0;  // index into that machine's subsystems
};
std::vector<FlaggedSubsystem> FlaggedSubsystems(const Fleet& fleet);

// The figure that decided a flagged subsystem: of those with its verdict,
// the one whose ratio is furthest from 1 (its worstRatio); none where no
// figure has the verdict and a ratio.
const ScreenedFigure* DecidingFigure(const Fleet& fleet, const ScreenedMachine& machine,
                                     const ScreenedSubsystem& subsystem);

// How many of a group's machines are slower, and faster, in its subsystem.
struct GroupFlags {
  size_t slower = 0, faster = 0;
};
GroupFlags FlaggedIn(const Fleet& fleet, size_t group);


// The fleet's JSON document (marnoscope-fleet/1), written as it is made, a
// machine at a time, indented by 2.
void WriteFleetDocument(std::ostream& out, const Fleet& fleet);

}  // namespace marnoscope::results
