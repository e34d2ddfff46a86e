// The Win32 subset that the probe is written against. On Windows it is the
// system's own <windows.h>; on Linux it is our platform layer in posix/,
// which declares and implements exactly the calls the probe uses.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "platform/posix/win32_base.h"
#endif
