// The "speed" command: four benchmarks in a fixed order on one stream.
#pragma once

#include <cstdio>

// Makes `stream` unbuffered, then runs the CPU loop, the file churn, the
// reduced memory passes and the raw volume reads, each under its own fault
// guard, so that a failure ends only the benchmark it happens in.
void SpeedSuite(FILE* stream);
