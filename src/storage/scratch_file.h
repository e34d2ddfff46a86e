// The name of the file churn's scratch file. The benchmark creates and
// deletes it in the current directory; a host that ends an interrupted run
// removes it by the same name.
#pragma once

#include <cstddef>
#include <cstdio>

// "Marnoscope_<process id>.delete": the process id keeps runs of two
// processes in one directory apart.
inline constexpr char kScratchFileFormat[] = "Marnoscope_%d.delete";

// The scratch file name of process `processId` into `name`.
inline void ComposeScratchFileName(char* name, size_t size, int processId) {
  snprintf(name, size, kScratchFileFormat, processId);
}
