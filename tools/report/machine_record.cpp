// Reads machine records from files (machine_record.h).
#include "machine_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "results/model/label_text.h"
#include "system/file_names.h"

using marnoscope::results::EscapedText;
using marnoscope::results::kMachineRecordLimit;
using marnoscope::results::Machine;

// Reads a record's bytes up to a bound and hands them to the parser, keeping a system failure
// (*unreadable set) apart from text that is no record. ReadMachineRecord wraps this for --machine
// and prints either reason in one line.
std::optional<Machine> ReadMachineFile(const std::string& path, std::string* error, bool* unreadable) {
  *unreadable = false;
  std::FILE* file = OpenToRead(path);
  if (!file) {
    *error = std::strerror(errno);
    *unreadable = true;
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  // At most one byte past the limit is kept, so a file that is too long still differs from one
  // that just fits. The loop's test keeps the subtraction from going below 1.
  for (size_t n; text.size() <= kMachineRecordLimit && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, std::min(n, kMachineRecordLimit + 1 - text.size()));
  const bool failed = std::ferror(file);
  // Saved before fclose, which may change errno.
  const int failure = errno;
  std::fclose(file);
  if (failed) {
    *error = std::strerror(failure ? failure : EIO);
    *unreadable = true;
    return std::nullopt;
  }
  return marnoscope::results::ParseMachineRecord(text, error);
}

std::optional<Machine> ReadMachineRecord(const std::string& command, const std::string& path) {
  std::string error;
  bool unreadable = false;
  if (std::optional<Machine> machine = ReadMachineFile(path, &error, &unreadable)) return machine;
  std::cerr << "marnoscope-report: " << EscapedText(command + " --machine " + path + ": " + error) << '\n';
  return std::nullopt;
}
