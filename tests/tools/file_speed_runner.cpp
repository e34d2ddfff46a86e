// file_speed_runner.exe: a test-only Windows program that runs the file
// benchmark in the current directory, lines on standard output. The DLL
// keeps its single export; the Wine tests reach the benchmark through this.
#include <cstdio>

#include "storage/file_speed.h"

int main() {
  FileSpeed(stdout);
  return 0;
}
