// The library's one entry point, in the form the Windows command runner
// (rundll32) calls: window, instance, command-line text, show flag.
#pragma once

#include "platform/win32.h"

#if defined(_WIN32)
#define MARNOSCOPE_EXPORT
#else
#define MARNOSCOPE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" MARNOSCOPE_EXPORT void CALLBACK WinStart(HWND window, HINSTANCE instance,
                                                    LPSTR commandLine, int show);
