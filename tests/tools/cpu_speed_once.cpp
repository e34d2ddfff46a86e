// Runs one CpuSpeed call on standard output, so that a tool such as
// valgrind's cachegrind can count what that one call does.
#include <cstdio>

#include "timing/cpu_speed.h"

int main() {
  CpuSpeed(stdout);
  return 0;
}
