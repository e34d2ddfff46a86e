// Reads the record that --machine names (machine_record.h).
#include "machine_record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <nlohmann/json.hpp>

#include "system/file_names.h"

using marnoscope::results::Machine;
using marnoscope::results::ReadMachine;

std::optional<Machine> ReadMachineRecord(const std::string& command, const std::string& path) {
  std::FILE* file = OpenToRead(path);
  std::string text, error;
  if (file) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) error = "not JSON";
    else if (std::optional<Machine> machine = ReadMachine(j, &error)) return machine;
  } else {
    error = std::strerror(errno);
  }
  std::cerr << "marnoscope-report: " << command << " --machine " << path << ": " << error << '\n';
  return std::nullopt;
}
