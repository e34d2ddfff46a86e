// Linux platform layer: the Win32 types, constants and calls the probe uses,
// declared here and implemented in the files beside this one.
#pragma once

#include <cstdint>

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* HANDLE;
typedef void* LPVOID;
typedef HANDLE HWND;
typedef HANDLE HINSTANCE;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Calling conventions only mean something on 32-bit Windows.
#define WINAPI
#define CALLBACK

// Time (clock.cpp).
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

// Text (text.cpp): Linux text is single-byte, so no byte leads a
// double-byte character and only A-Z change case.
BOOL IsDBCSLeadByte(BYTE testChar);
DWORD CharLowerBuffA(LPSTR text, DWORD length);

// Threads (worker_thread.cpp).
#include "platform/posix/win32_thread.h"

// Files, volumes, queued reads and events (storage benchmarks).
#include "platform/posix/win32_files.h"
