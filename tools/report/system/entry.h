// The program's entry, one for each system (posix/entry.cpp,
// windows/entry.cpp): it hands the command line to ReportMain as UTF-8
// words, with standard input and output carrying bytes as they are.
#pragma once

// The program itself (main.cpp).
int ReportMain(int argc, char** argv);
