// queued_buffers: the 40 queued 8 MiB reads of IO.SeqBigQueue (region 0),
// through the same platform layer, spread over BUFFERS buffers instead of
// the benchmark's four. With 40, each request has a buffer of its own, as
// fio gives it: the difference to the benchmark's figure is what the four
// shared buffers cost on this disk. The buffers come from the same
// allocation as the benchmark's. Prints MB/sec, timed like the benchmark.
//
//   queued_buffers MOUNT_POINT BUFFERS   (reads the volume that holds MOUNT_POINT)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/rate.h"
#include "common/ticks.h"
#include "platform/big_buffers.h"
#include "platform/win32.h"

int main(int argc, char** argv) {
  const int kRequests = 40;
  const DWORD kBytes = 8388608;
  int buffers = argc == 3 ? atoi(argv[2]) : 0;
  if (buffers < 1 || buffers > kRequests) {
    fprintf(stderr, "usage: queued_buffers MOUNT_POINT BUFFERS(1-40)\n");
    return 2;
  }
  std::string path = std::string("\\\\.\\") + argv[1];
  HANDLE queued = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr);
  if (queued == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "queued_buffers: open failed, gle=%u\n", unsigned(GetLastError()));
    return 1;
  }
  char* starts[kRequests];
  for (int b = 0; b < buffers; ++b) {
    char* area = AllocateBigReadBuffer(kBytes + 4096);  // as the benchmark has them
    if (!area) return 1;
    memset(area, 0, kBytes + 4096);
    starts[b] = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(area) + 4096) & ~uintptr_t(2047));
  }
  OVERLAPPED table[kRequests];
  memset(table, 0, sizeof table);
  for (int i = 0; i < kRequests; ++i) {
    table[i].hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    table[i].Offset = DWORD(i) * kBytes;
  }
  DWORD bytes;
  DWORD start = GetTickCount();
  for (int i = 0; i < kRequests; ++i) ReadFile(queued, starts[i % buffers], kBytes, &bytes, &table[i]);
  for (int i = 0; i < kRequests; ++i) GetOverlappedResult(queued, &table[i], &bytes, TRUE);
  DWORD end = GetTickCount();
  printf("%d\n", int(RatePerSecond(320, TickDiff(end, start))));
  return 0;
}
