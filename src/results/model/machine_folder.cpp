// The names in a machine's folder (machine_folder.h).
#include "results/model/machine_folder.h"

#include <cstdio>
#include <cstdlib>

namespace marnoscope::results {
namespace {

bool Digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string RunFileNameText(const RunFileName& name) {
  return name.command + "-" + name.stamp + "-" + std::to_string(name.number) + ".txt";
}

std::optional<RunFileName> ParseRunFileName(std::string_view name) {
  for (std::string_view command : {std::string_view("speed"), std::string_view("memspeed")}) {
    if (name.substr(0, command.size() + 1) != std::string(command) + "-") continue;
    std::string_view rest = name.substr(command.size() + 1);  // YYYYMMDD-HHMMSS-N.txt
    if (rest.size() < 21 || rest.substr(rest.size() - 4) != ".txt") return std::nullopt;
    std::string_view number = rest.substr(16, rest.size() - 20);
    if (!Digits(rest.substr(0, 8)) || rest[8] != '-' || !Digits(rest.substr(9, 6)) || rest[15] != '-' ||
        !Digits(number))
      return std::nullopt;
    // Past what a long holds, the number stands at its largest.
    return RunFileName{std::string(command), std::string(rest.substr(0, 15)),
                       std::strtol(std::string(number).c_str(), nullptr, 10)};
  }
  return std::nullopt;
}

bool IsRunFileName(std::string_view name) { return ParseRunFileName(name).has_value(); }

std::string RunStamp(int year, int month, int day, int hour, int minute, int second) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", year, month, day, hour, minute, second);
  return text;
}

}  // namespace marnoscope::results
