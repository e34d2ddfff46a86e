// One formatted write per line or group of lines.
#include "common/report.h"

#include <cstdarg>

void WriteReport(FILE* stream, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length < 0) return;
  size_t size = size_t(length) < sizeof line ? size_t(length) : sizeof line - 1;
  fwrite(line, 1, size, stream);
}
