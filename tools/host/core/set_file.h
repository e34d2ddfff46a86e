// The -o file of a set of runs. Each run would empty its -o file, so the
// host opens the -o files as the library does (each in turn, the last one
// kept), once, and each run writes its lines to that file as its standard
// output. Where the last cannot be opened, each run is left to find that
// out as one run would.
#pragma once

#include <string>

#include "host/core/arguments.h"

// The set's file, opened by `open` (the system's call: a name in, a handle
// or `none` out) and the earlier ones closed by `close`; `none` for a
// single run, for lines on standard output, or where the last name cannot
// be opened.
template <typename Handle, typename Open, typename Close>
Handle OpenSetFile(const HostRun& host, Handle none, Open open, Close close) {
  Handle file = none;
  if (host.options.runs <= 1 || host.resultFile.empty()) return none;
  for (const std::string& name : host.line.outputNames) {
    if (file != none) close(file);
    file = open(name);
  }
  return file;
}
