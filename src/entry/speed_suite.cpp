// The speed suite. It writes no line of its own: the stream receives
// exactly the lines of the four benchmarks, each as soon as it is written.
#include "entry/speed_suite.h"

#include "memory/mem_speed.h"
#include "platform/guard.h"
#include "storage/file_speed.h"
#include "storage/io_speed.h"
#include "timing/cpu_speed.h"

namespace {

void ReducedMemSpeed(FILE* stream) { MemSpeed(stream, 1); }

}  // namespace

void SpeedSuite(FILE* stream) {
  setvbuf(stream, nullptr, _IONBF, 0);
  RunGuarded(CpuSpeed, stream);
  RunGuarded(FileSpeed, stream);
  RunGuarded(ReducedMemSpeed, stream);
  RunGuarded(IoSpeed, stream);
}
