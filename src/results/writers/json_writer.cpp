// The JSON writers: runs streamed in their members' own order (WriteRun,
// model_json.cpp), with bytes that are not UTF-8 (a brand string can hold
// any) replaced.
#include "results/writers/run_writers.h"

#include <nlohmann/json.hpp>

#include "results/model/json_stream.h"

namespace marnoscope::results {

void WriteJsonDocument(std::ostream& out, const Run& run) {
  thread_local std::string buffer;
  JsonStream w(&buffer, 2, 0, JsonStream::Buffer::kReuse);
  WriteRun(w, run);
  out << w.Text() << '\n';
}

// An array of documents, written a run at a time into one buffer: never the
// whole text.
void WriteJson(std::ostream& out, const std::vector<Run>& runs) {
  if (runs.empty()) {
    out << "[]\n";
    return;
  }
  std::string buffer;
  out << '[';
  for (size_t i = 0; i < runs.size(); ++i) {
    out << (i ? ",\n  " : "\n  ");
    JsonStream w(&buffer, 2, 1, JsonStream::Buffer::kReuse);
    WriteRun(w, runs[i]);
    out << w.Text();
  }
  out << "\n]\n";
}

void WriteJsonLines(std::ostream& out, const std::vector<Run>& runs) {
  for (const Run& run : runs) out << JsonLine(run);
}

std::string MachineJsonText(const Machine& machine) {
  return nlohmann::ordered_json(machine).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string JsonLine(const Run& run, const Machine* machine) {
  return JsonLine(run, machine ? MachineJsonText(*machine) : std::string());
}

std::string JsonLine(const Run& run, std::string_view machineJson, const RunMade* made) {
  // Written into this thread's buffer, kept from row to row, then copied
  // out at its size.
  thread_local std::string buffer;
  JsonStream w(&buffer, -1, 0, JsonStream::Buffer::kReuse);
  w.Object();
  WriteRunMembers(w, run, made);
  if (!machineJson.empty()) w.Key("machine").Raw(machineJson);
  w.End();
  std::string line;
  line.reserve(w.Text().size() + 1);
  line.append(w.Text()).push_back('\n');
  return line;
}

}  // namespace marnoscope::results
