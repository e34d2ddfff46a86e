// Choosing the report stream from the "-o" / "/o" options.
#pragma once

#include <cstdio>

#include "entry/command_line.h"

// Opens every named file with mode "wt", in order (each is created or
// emptied), and returns the stream of the last one; standard output when no
// file was named or the last open failed. Opened files stay open until the
// library is unloaded.
FILE* OpenReportStream(const CommandLine& line);
