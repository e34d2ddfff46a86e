// The names in a machine's folder (machine_folder.h).
#include "results/model/machine_folder.h"

namespace marnoscope::results {
namespace {

bool Digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

bool IsRunFileName(std::string_view name) {
  for (std::string_view command : {std::string_view("speed-"), std::string_view("memspeed-")}) {
    if (name.substr(0, command.size()) != command) continue;
    std::string_view rest = name.substr(command.size());  // YYYYMMDD-HHMMSS-N.txt
    if (rest.size() < 21 || rest.substr(rest.size() - 4) != ".txt") return false;
    return Digits(rest.substr(0, 8)) && rest[8] == '-' && Digits(rest.substr(9, 6)) && rest[15] == '-' &&
           Digits(rest.substr(16, rest.size() - 20));
  }
  return false;
}

}  // namespace marnoscope::results
