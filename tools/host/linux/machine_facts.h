// The machine record on Linux, and writing it whole (machine_command.h).
#pragma once

#include <string>

#include "host/core/run_folder.h"
#include "results/model/machine.h"

marnoscope::results::Machine LinuxMachine(bool withIds);
bool WriteWholeFile(const std::string& path, const std::string& text, std::string* error);
// The folder of a machine's runs on Linux (run_folder.h).
RunFolderSystem LinuxRunFolderSystem();
