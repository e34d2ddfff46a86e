// The "cpuid" command (and the empty command line): a report on the
// processor written to "Marnoscope.txt" in the current directory.
#pragma once

#include <cstdio>

// Writes the raw basic and extended leaves, then the vendor, feature names,
// signature fields, cache and TLB descriptors, extended features, brand
// string and L2 cache line. When the file cannot be created, one line on
// standard error says so and nothing else is written.
void CpuIdReport();

// The same report written to `file`, which stays open: CpuIdReport's
// content without its file.
void WriteCpuIdReport(FILE* file);
