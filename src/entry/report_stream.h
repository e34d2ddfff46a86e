// Choosing the report stream from the "-o" / "/o" options.
#pragma once

#include <cstdio>

#include "entry/command_line.h"

// Opens every named file with mode "wt", in order (each is created or
// emptied), and returns the stream of the last one; standard output when no
// file was named or the last open failed. A file that a later option
// replaces never receives a line and is closed at once.
FILE* OpenReportStream(const CommandLine& line);

// Flushes and closes the report stream when it is a file. WinStart calls it
// before returning, so that a host calling WinStart again and again holds
// no descriptor for it, and the lines are in the file when the call returns.
void CloseReportStream(FILE* report);
