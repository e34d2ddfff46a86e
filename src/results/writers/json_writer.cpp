// The JSON writers: the model's to_json (model_json.cpp) does the work, in
// the members' own order (ordered_json);
// bytes that are not UTF-8 (a brand string can hold any) are replaced.
#include "results/writers/run_writers.h"

#include <nlohmann/json.hpp>

namespace marnoscope::results {
namespace {

std::string Dump(const nlohmann::ordered_json& j, int indent) {
  return j.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

void WriteJsonDocument(std::ostream& out, const Run& run) { out << Dump(nlohmann::ordered_json(run), 2) << '\n'; }

void WriteJson(std::ostream& out, const std::vector<Run>& runs) {
  out << Dump(nlohmann::ordered_json(runs), 2) << '\n';
}

void WriteJsonLines(std::ostream& out, const std::vector<Run>& runs) {
  for (const Run& run : runs) out << JsonLine(run);
}

std::string JsonLine(const Run& run, const Machine* machine) {
  nlohmann::ordered_json j = run;
  if (machine) j["machine"] = *machine;
  return Dump(j, -1) + '\n';
}

}  // namespace marnoscope::results
