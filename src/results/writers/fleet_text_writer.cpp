// The fleet screen as text: the flagged machines first, worst first, by
// subsystem, each with what a person can check (its runs' median, its
// peers' median and the ratio); then the drifting machines; then one line
// per group.
#include <ostream>
#include <string>

#include "results/model/label_text.h"
#include "results/model/number_text.h"
#include "results/writers/fleet_writers.h"
#include "results/writers/fleet_text.h"

namespace marnoscope::results {

// Prints the screened fleet as plain text in one pass: a line of totals and criteria, the flagged
// entries under their subsystems, the drifting machines and the groups. FlaggedSubsystems decides
// what is flagged and in which order, and the inner WriteFlagged words each entry. GroupTitle
// stands outside the unnamed namespace because fleet_text.h offers it to other writers; it joins
// the key's pairs in their given order. Names, sources and group titles pass through LabelText on
// their way out.
std::string GroupTitle(Subsystem subsystem, const std::vector<std::pair<std::string, std::string>>& key) {
  std::string title = SubsystemName(subsystem);
  title += ":";
  for (const auto& [field, value] : key) title += " " + field + "=" + value;
  return title;
}

std::string GroupTitle(const PeerGroup& group) { return GroupTitle(group.subsystem, group.key); }
namespace {

// Writes up to three lines for machine m in its subsystem at index s: the verdict with its count
// of figures, the deciding figure, and where the runs and peers are found.
void WriteFlagged(std::ostream& out, const Fleet& fleet, size_t m, size_t s) {
  const ScreenedMachine& machine = fleet.machines[m];
  const ScreenedSubsystem& sum = machine.subsystems[s];
  const ScreenedFigure* f = DecidingFigure(fleet, machine, sum);
  out << "  " << LabelText(machine.name) << ": " << FleetVerdictName(sum.verdict) << " in " << sum.FiguresAsVerdict()
      << " of " << sum.TestedFigures() << " figures";
  // The mean ratio is optional, and its phrase is left out when there is none.
  if (sum.meanRatio) out << ", " << RatioText(*sum.meanRatio) << " of its peers on average";
  out << (machine.drifting ? " (its runs drift)" : "") << '\n';
  // Without a deciding figure the entry ends after its first line, so the line with the runs'
  // source and the group is left out too.
  if (!f) return;
  const FleetFigure& figure = fleet.figures[f->figure];
  const char* unit = UnitName(figure.unit);
  out << "    worst: " << figure.label << ' ' << RatioText(*f->ratio) << " (" << PercentText(*f->ratio)
      << "): median " << ValueText(f->estimate.median) << ' ' << unit << " over " << f->estimate.n
      << " runs [" << ValueText(f->estimate.interval.low) << ", "
      << ValueText(f->estimate.interval.high) << "], peers' median "
      << ValueText(*f->peerMedian) << ' ' << unit << ", p adjusted " << FleetPValueText(f->pAdjusted.value_or(1))
      << '\n';
  out << "    runs: " << LabelText(machine.source) << "; peers: group " << sum.group << '\n';
}

}  // namespace

void WriteFleetText(std::ostream& out, const Fleet& fleet) {
  size_t screenedGroups = 0;
  // Adds 1 for each group that has enough peers.
  for (const PeerGroup& g : fleet.groups) screenedGroups += !g.tooFew;
  const auto flagged = FlaggedSubsystems(fleet);
  // States the criteria with the fleet's own alpha and threshold, the latter as a percentage: 0.05
  // is printed as 5%.
  out << "Fleet: " << fleet.machines.size() << " machines in " << fleet.groups.size() << " groups ("
      << screenedGroups << " screened); " << flagged.size() << " flagged (a machine in a subsystem). A machine is slower "
      << "(faster) where even its best (worst) runs are, adjusted p <= " << fleet.alpha << ", and its median is "
      << "more than " << fleet.threshold * 100 << "% from its peers'.\n";
  if (flagged.empty()) out << "\nNo machine is slower or faster than its peers.\n";
  Subsystem current = Subsystem::kTsc;
  for (const FlaggedSubsystem& f : flagged) {
    const size_t m = f.machine, s = f.subsystem;
    Subsystem subsystem = fleet.machines[m].subsystems[s].subsystem;
    // A heading is written on each change of subsystem, so entries of one subsystem must be
    // adjacent in the list or its heading would repeat.
    if (subsystem != current) out << '\n' << SubsystemName(subsystem) << ":\n";
    current = subsystem;
    WriteFlagged(out, fleet, m, s);
  }
  std::string drifting;
  for (const ScreenedMachine& machine : fleet.machines)
    if (machine.drifting) drifting += (drifting.empty() ? "" : ", ") + LabelText(machine.name);
  // The names are gathered first, so that the heading appears only if some machine drifts.
  if (!drifting.empty())
    out << "\nDrifting (their later runs differ from their earlier ones; on a shared host often a noisy "
           "neighbour): " << drifting << '\n';
  out << "\nGroups:\n";
  // The index printed here is the number that "peers: group N" refers to in the flagged entries,
  // so the groups must keep their numbering.
  for (size_t g = 0; g < fleet.groups.size(); ++g) {
    const PeerGroup& group = fleet.groups[g];
    const auto [slower, faster] = FlaggedIn(fleet, g);
    // LabelText is applied to the whole title, since GroupTitle joins the key's fields and values
    // as they are.
    out << "  " << g << ' ' << LabelText(GroupTitle(group)) << ": " << group.machines.size() << " machines, ";
    // A group that was not screened gets the reason in place of counts, as "0 slower, 0 faster"
    // would read like a result.
    if (group.tooFew)
      out << "too few peers (" << group.screened << " with " << kFewestRuns << " runs or more, fewer than "
          << kFewestPeers << ")\n";
    else
      out << slower << " slower, " << faster << " faster\n";
  }
}

// Has the same form as the other writers and leaves the whole document to WriteFleetDocument.
void WriteFleetJson(std::ostream& out, const Fleet& fleet) { WriteFleetDocument(out, fleet); }

}  // namespace marnoscope::results
