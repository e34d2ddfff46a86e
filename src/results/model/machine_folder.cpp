// The names in a machine's folder (machine_folder.h).
#include "results/model/machine_folder.h"

#include <cstdio>
#include <cstdlib>

namespace marnoscope::results {
namespace {

// Builds and takes apart the file names of a machine's folder and converts the time stamps within
// them. A stamp has 15 characters, YYYYMMDD-HHMMSS, and the functions cut its parts out at fixed
// positions. IsRunStamp checks the ranges for state record names, day counts and ISO input, while
// ParseRunFileName checks digits and dashes only.
bool Digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long DaysFromCivil(long y, long m, long d) {
  // Counts years from March, which puts the leap day last: 2027-01-03 belongs to year 2026, era 5,
  // year 26 of the era.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is shifted first to round down: -1 gives
  // era -1, not 0.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // Days before the month, counted from March: 0 for March, 31 for April, 61 for May. 2027-01-03
  // gives 306 + 3 - 1 = 308.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For 2027-01-03: 730485 + 9804 - 719468 = 20821.
  return era * 146097 + doe - 719468;
}

// strtol needs a terminating null, which a view does not promise, hence the copy.
long Number(std::string_view digits) { return std::strtol(std::string(digits).c_str(), nullptr, 10); }

}  // namespace

std::string RunFileNameText(const RunFileName& name) {
  return name.command + "-" + name.stamp + "-" + std::to_string(name.number) + ".txt";
}

std::optional<RunFileName> ParseRunFileName(std::string_view name) {
  for (std::string_view command : {std::string_view("speed"), std::string_view("memspeed")}) {
    if (name.substr(0, command.size() + 1) != std::string(command) + "-") continue;
    std::string_view rest = name.substr(command.size() + 1);  // YYYYMMDD-HHMMSS-N.txt
    // The shortest rest is 15 characters of stamp, a dash, one digit and ".txt", 21 in all; this
    // keeps the fixed positions below in range.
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

std::string StateRecordFileName(const std::string& stamp) { return "machine-" + stamp + ".json"; }

std::optional<std::string> ParseStateRecordFileName(std::string_view name) {
  const std::string_view prefix = "machine-", suffix = ".json";
  // The exact length comes first, so the cuts that follow stay within the name.
  if (name.size() != prefix.size() + 15 + suffix.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - suffix.size()) != suffix)
    return std::nullopt;
  std::string_view stamp = name.substr(prefix.size(), 15);
  if (!IsRunStamp(stamp)) return std::nullopt;
  return std::string(stamp);
}

std::string RunStamp(int year, int month, int day, int hour, int minute, int second) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", year, month, day, hour, minute, second);
  return text;
}

bool IsRunStamp(std::string_view stamp) {
  if (stamp.size() != 15 || !Digits(stamp.substr(0, 8)) || stamp[8] != '-' || !Digits(stamp.substr(9, 6))) return false;
  const long month = Number(stamp.substr(4, 2)), day = Number(stamp.substr(6, 2));
  const long hour = Number(stamp.substr(9, 2)), minute = Number(stamp.substr(11, 2)), second = Number(stamp.substr(13, 2));
  // Second 60 is let through, as a leap second has it.
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour < 24 && minute < 60 && second < 61;
}

std::string StampIsoText(std::string_view s) {
  // Only the length is tested; text of another length comes back unchanged.
  if (s.size() != 15) return std::string(s);
  return std::string(s.substr(0, 4)) + "-" + std::string(s.substr(4, 2)) + "-" + std::string(s.substr(6, 2)) + "T" +
         std::string(s.substr(9, 2)) + ":" + std::string(s.substr(11, 2)) + ":" + std::string(s.substr(13, 2)) + "Z";
}

std::string StampDateText(std::string_view s) { return StampIsoText(s).substr(0, 10); }

double StampDays(std::string_view s) {
  // No stamp gives 0, the same as midnight of 1970-01-01.
  if (!IsRunStamp(s)) return 0;
  const long days = DaysFromCivil(Number(s.substr(0, 4)), Number(s.substr(4, 2)), Number(s.substr(6, 2)));
  // 20270103-081500 gives 20821 + 29700 / 86400 = 20821.34375.
  return double(days) + (Number(s.substr(9, 2)) * 3600.0 + Number(s.substr(11, 2)) * 60.0 + Number(s.substr(13, 2))) / 86400.0;
}

std::optional<std::string> StampOfIsoText(std::string_view t) {
  // YYYY-MM-DDTHH:MM:SSZ
  if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != 'Z')
    return std::nullopt;
  // Only the punctuation is known to fit so far; digits and ranges are left to IsRunStamp once the
  // stamp is put together.
  std::string stamp = std::string(t.substr(0, 4)) + std::string(t.substr(5, 2)) + std::string(t.substr(8, 2)) + "-" +
                      std::string(t.substr(11, 2)) + std::string(t.substr(14, 2)) + std::string(t.substr(17, 2));
  if (!IsRunStamp(stamp)) return std::nullopt;
  return stamp;
}

}  // namespace marnoscope::results
