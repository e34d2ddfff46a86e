// The JSON writers: runs streamed in their members' own order (WriteRun,
// model_json.cpp), with bytes that are not UTF-8 (a brand string can hold
// any) replaced.
#include "results/writers/run_writers.h"

#include <nlohmann/json.hpp>

#include "results/model/json_stream.h"

namespace marnoscope::results {

void WriteJsonDocument(std::ostream& out, const Run& run) {
  std::string text;
  JsonStream w(&text, 2);
  WriteRun(w, run);
  w.Finish();
  out << text << '\n';
}

// An array of documents, written a run at a time: never the whole text.
void WriteJson(std::ostream& out, const std::vector<Run>& runs) {
  std::string text;
  if (runs.empty()) {
    out << "[]\n";
    return;
  }
  out << '[';
  for (size_t i = 0; i < runs.size(); ++i) {
    text.assign(i ? ",\n  " : "\n  ");
    JsonStream w(&text, 2, 1);
    WriteRun(w, runs[i]);
    w.Finish();
    out << text;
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
  std::string text;
  text.reserve(32768);
  JsonStream w(&text, -1);
  w.Object();
  WriteRunMembers(w, run, made);
  if (!machineJson.empty()) w.Key("machine").Raw(machineJson);
  w.End();
  w.Finish();
  text.push_back('\n');
  return text;
}

}  // namespace marnoscope::results
