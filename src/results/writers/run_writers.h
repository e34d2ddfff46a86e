// The writers of runs (json_writer.cpp, csv_writer.cpp, prom_writer.cpp):
// the runs of the files given, in their order, as JSON, JSON Lines, CSV and
// Prometheus series. No writer computes a statistic; every text from
// outside (file names, brand strings) is made fit to show by LabelText and
// escaped for its form.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "results/model/machine.h"
#include "results/model/model.h"

namespace marnoscope::results {

// JSON: the runs as one array of documents, indented (json_writer.cpp).
void WriteJson(std::ostream& out, const std::vector<Run>& runs);
// JSON Lines: one document a line.
void WriteJsonLines(std::ostream& out, const std::vector<Run>& runs);
// The long CSV form: one figure per row, RFC 4180 (CRLF line ends, fields
// with a comma, a double quote or a line end quoted), under its header
//   source,kind,subsystem,figure,quantity,repetition,value,unit,run
// Derived figures follow the printed ones; medians have the repetition
// "median". `run` is which run of its source the row belongs to, from 1
// (last, so that the columns before it stand where they always stood).
void WriteCsv(std::ostream& out, const std::vector<Run>& runs);
// Prometheus' text exposition format, for node_exporter's textfile
// collector: one gauge family per kind of figure, named marnoscope_... with
// its base unit (seconds, bytes per second), labelled with the figure, its
// repetition, the run (the source file) and run_index (which run of that
// file, from 1); medians in families of their own ("..._median_..."),
// failures and the processor in info-style gauges. Each family's samples
// stand together. A source given again (its runs numbered from 1 again)
// gets "#2", "#3", ... after the name in its run label.
void WritePrometheus(std::ostream& out, const std::vector<Run>& runs);

// The record of the machine that made the runs, for Prometheus: one series
// marnoscope_machine_info{...} 1 whose labels are what makes a machine's
// peers (the processor and its signature, the hypervisor, the memory's
// total and modules, the volume's model, size and file system) with the
// host name and the system, to be joined onto the figures by instance.
void WriteMachineInfo(std::ostream& out, const Machine& machine);

// The pieces of those forms that a long input streams run by run: one run
// as one indented document; one run's line of JSON Lines, its line end
// included; the CSV header and one run's rows.
void WriteJsonDocument(std::ostream& out, const Run& run);
// With `machine`, the document carries its record in "machine" (what
// fleet reads from JSON Lines).
std::string JsonLine(const Run& run, const Machine* machine = nullptr);
// The same with the record already written as one line of JSON
// (MachineJsonText, once for all the rows of a machine; none where empty),
// and `made` standing for the run's own where given.
std::string JsonLine(const Run& run, std::string_view machineJson, const RunMade* made = nullptr);
std::string MachineJsonText(const Machine& machine);
void WriteCsvHeader(std::ostream& out);
void WriteCsvRows(std::ostream& out, const Run& run);

}  // namespace marnoscope::results
