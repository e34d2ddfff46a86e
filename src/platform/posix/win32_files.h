// Linux platform layer: files, raw volumes, queued reads, events and error
// codes, as the storage benchmarks use them. Implemented in files.cpp,
// volume_device.cpp, queued_reads.cpp, events.cpp and errors.cpp.
#pragma once

#include <cstdint>

typedef DWORD* LPDWORD;
typedef const void* LPCVOID;
typedef uintptr_t ULONG_PTR;
typedef intptr_t LONG_PTR;

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// The record of one read at an offset. Internal and InternalHigh belong to
// the layer: the state of a queued request and the bytes it moved.
struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
typedef OVERLAPPED* LPOVERLAPPED;

union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  uint64_t QuadPart;
};
typedef ULARGE_INTEGER* PULARGE_INTEGER;

#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define CREATE_NEW 1u
#define OPEN_EXISTING 3u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u

// Error codes the probe names itself.
#define ERROR_SUCCESS 0u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_IO_PENDING 997u

// The error code of the calling thread's last failed call.
DWORD GetLastError();

DWORD GetCurrentProcessId();

// The current directory as a Linux path (no drive letter, no backslash).
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);

// A path opens a file; "\\.\X" opens, read-only, the block device of the
// file system that holds the path X.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped);
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred, BOOL wait);
BOOL CloseHandle(HANDLE object);
BOOL DeleteFileA(LPCSTR name);

// A root path "X\" (the trailing backslash is dropped) names the file
// system that holds X.
BOOL GetDiskFreeSpaceExA(LPCSTR rootPath, PULARGE_INTEGER freeBytesAvailable,
                         PULARGE_INTEGER totalBytes, PULARGE_INTEGER totalFreeBytes);

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState,
                    LPCSTR name);
