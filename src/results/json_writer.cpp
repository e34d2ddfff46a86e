// The JSON writers: the model's to_json (model_json.cpp) does the work;
// bytes that are not UTF-8 (a brand string can hold any) are replaced.
#include "results/json_writer.h"

#include <nlohmann/json.hpp>

namespace marnoscope::results {
namespace {

std::string Dump(const nlohmann::json& j, int indent) {
  return j.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void WriteJson(std::ostream& out, const Run& run) { out << Dump(nlohmann::json(run), 2) << '\n'; }

void WriteJsonArray(std::ostream& out, const std::vector<Run>& runs) {
  out << Dump(nlohmann::json(runs), 2) << '\n';
}

void WriteJsonLine(std::ostream& out, const Run& run) { out << Dump(nlohmann::json(run), -1) << '\n'; }

}  // namespace marnoscope::results
