// The file benchmark: three ways of churning one scratch file, each as often
// as it goes within 400 ms (at most 5000 times), four repetitions each.
// FILE.t1 uses a buffered stream, FILE.t2 an unbuffered one with an explicit
// flush, FILE.t3 direct system calls with the file cache bypassed.
#include "storage/file_speed.h"

#include <cstdint>
#include <cstring>

#include "common/report.h"
#include "common/ticks.h"
#include "platform/own_files.h"
#include "platform/win32.h"
#include "storage/aligned.h"
#include "storage/scratch_file.h"

namespace {

const int kRepetitions = 4;
const int32_t kAttemptLimit = 5000;
const uint32_t kTimeLimitMs = 400;
const DWORD kUnbufferedWriteBytes = 4096;

// This process's scratch file, in the current directory.
void ComposeScratchName(char (&name)[260]) {
  ComposeScratchFileName(name, sizeof name, int(GetCurrentProcessId()));
}

}  // namespace

void FileSpeed(FILE* stream) {
  char name[260];

  for (int repetition = 0; repetition < kRepetitions; ++repetition) {
    int32_t count = 0;
    DWORD start = GetTickCount();
    DWORD now = start;
    ComposeScratchName(name);
    // A stale file of an earlier process with our id, or anything else left
    // under the name (the attempts below only create a new file).
    DeleteFileA(name);
    while (count < kAttemptLimit && uint32_t(now - start) < kTimeLimitMs) {
      FILE* file = CreateScratchStream(name);
      if (file) {
        fwrite("abc", 3, 1, file);
        fclose(file);
        DeleteFileA(name);
        ++count;
      }
      now = GetTickCount();
    }
    WriteReport(stream, "FILE.t1 %d %d\n", TickDiff(now, start), count);
  }

  for (int repetition = 0; repetition < kRepetitions; ++repetition) {
    int32_t count = 0;
    DWORD start = GetTickCount();
    DWORD now = start;
    ComposeScratchName(name);
    DeleteFileA(name);
    while (count < kAttemptLimit && uint32_t(now - start) < kTimeLimitMs) {
      FILE* file = CreateScratchStream(name);
      if (file) {
        setvbuf(file, nullptr, _IONBF, 0);
        fwrite("abc", 3, 1, file);
        fflush(file);
        fclose(file);
        DeleteFileA(name);
        ++count;
      }
      now = GetTickCount();
    }
    WriteReport(stream, "FILE.t2 %d %d\n", TickDiff(now, start), count);
  }

  // Unbuffered writes refuse a buffer that is not aligned to the sector
  // size, so the 4096 bytes sit at a 4096-byte boundary inside a local
  // area twice that size: the write really happens, and there is no
  // allocation that could fail.
  char writeArea[2 * kUnbufferedWriteBytes];
  memset(writeArea, 0, sizeof writeArea);
  char* writeBuffer = AlignDown(writeArea + kUnbufferedWriteBytes, kUnbufferedWriteBytes);

  for (int repetition = 0; repetition < kRepetitions; ++repetition) {
    int32_t count = 0;
    DWORD start = GetTickCount();
    DWORD now = start;
    ComposeScratchName(name);
    DeleteFileA(name);
    while (count < kAttemptLimit && uint32_t(now - start) < kTimeLimitMs) {
      HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_FLAG_NO_BUFFERING, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, writeBuffer, kUnbufferedWriteBytes, &written, nullptr);
        CloseHandle(file);
        DeleteFileA(name);
        ++count;
      }
      now = GetTickCount();
    }
    WriteReport(stream, "FILE.t3 %d %d\n", TickDiff(now, start), count);
  }
}
