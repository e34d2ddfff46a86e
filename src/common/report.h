// Writing result lines: a line (or a group of lines) is composed in full
// first and then written with one write, after the clock has stopped.
#pragma once

#include <cstdio>

#if defined(__GNUC__)
#define MARNOSCOPE_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define MARNOSCOPE_PRINTF(fmt, args)
#endif

void WriteReport(FILE* stream, const char* format, ...) MARNOSCOPE_PRINTF(2, 3);
