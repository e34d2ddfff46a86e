// What the fleet's fuzz targets share: the fleet read from what a fuzz
// input made on disk, with its lines on standard error kept out of the
// fuzzer's output, then screened and written in every form, so that
// whatever the reading lets through is also taken by the screen.
#pragma once

#include <string>
#include <vector>

#include "fleet_inputs.h"

// A new, empty folder of this process's (on /dev/shm where it is there).
std::string NewFuzzFolder();
// Removes `folder` and all it holds.
void RemoveFuzzFolder(const std::string& folder);
// Writes `bytes` into the new file `path`.
void WriteFuzzFile(const std::string& path, const std::string& bytes);

// ReadFleet of `arguments`, quiet: its status, and the machines it read.
int ReadFleetQuietly(const std::vector<std::string>& arguments, bool lenient, unsigned jobs, FleetInput* input);

// A summary of what was read, to compare two readings: each machine's
// name, source and number of runs, and the figures.
std::string FleetSummary(const FleetInput& input);

// Screens the machines and writes the screen as text, JSON and Prometheus
// series; aborts where a form is not what it should be.
void ScreenAndWrite(FleetInput input);

// Aborts where `condition` does not hold.
void Require(bool condition);
