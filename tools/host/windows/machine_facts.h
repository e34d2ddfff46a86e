// The machine record on Windows, and writing it whole (machine_command.h).
#pragma once

#include <string>

#include "host/core/run_folder.h"
#include "results/model/machine.h"

marnoscope::results::Machine WindowsMachine(bool withIds);
bool WriteWholeFile(const std::string& path, const std::string& text, std::string* error);
// The folder of a machine's runs on Windows (run_folder.h).
RunFolderSystem WindowsRunFolderSystem();
