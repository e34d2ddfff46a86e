// The memory modules that the firmware's SMBIOS tables list: read from
// /sys/firmware/dmi/tables/DMI on Linux, GetSystemFirmwareTable on Windows.
#pragma once

#include <string>
#include <vector>

#include "results/model/machine.h"

// The modules of the structure table `table` (the structures one after
// another, as both systems give them), their serial numbers with the ids.
std::vector<marnoscope::results::MemoryModule> SmbiosMemoryModules(const std::string& table, bool withIds);
