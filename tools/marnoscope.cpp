// marnoscope: the Linux host of libmarnoscope.so. It joins its arguments
// with single spaces into the command-line text and calls WinStart, as the
// Windows command runner does for Marnoscope.dll.
#include <cstdio>
#include <cstring>
#include <string>

#include "entry/win_start.h"
#include "host_usage.h"

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    fputs(kHostUsage, stdout);
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    printf("marnoscope %s\n", MARNOSCOPE_VERSION);
    return 0;
  }
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  WinStart(nullptr, nullptr, &text[0], 1);
  return 0;
}
