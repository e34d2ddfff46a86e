// Runs gnuplot as a program: no shell, no text of the caller on its command
// line. The script goes to its standard input and the chart comes from its
// standard output; its messages are kept for the error.
#pragma once

#include <string>



// The package that brings gnuplot, as the error names it.
inline constexpr const char* kGnuplotPackage = "gnuplot-nox";

// Runs `gnuplot` (found on PATH) over `script`. True with the output in
// `output`; false with one line in `error` (gnuplot missing: naming the
// package; gnuplot failed: its first message).
bool RunGnuplot(const std::string& script, std::string* output, std::string* error);


