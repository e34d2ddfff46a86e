// Whether the report program has threads: where the C++ library has them,
// not in the win32 thread model of mingw-w64. MARNOSCOPE_REPORT_THREADS is
// 1 where it does, with <thread>, <atomic>, <mutex> and
// <condition_variable> included.
#pragma once

#if defined(_GLIBCXX_HAS_GTHREADS) || !defined(__GLIBCXX__)
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#define MARNOSCOPE_REPORT_THREADS 1
#endif
