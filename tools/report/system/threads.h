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

#include <cstddef>
#include <functional>
#include <vector>

// Runs body(i) for i in [0, n) on up to `jobs` threads (on this one where
// there are none).
inline void ParallelFor(size_t n, unsigned jobs, const std::function<void(size_t)>& body) {
#ifdef MARNOSCOPE_REPORT_THREADS
  if (jobs > 1 && n > 1) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < jobs && t < n; ++t)
      threads.emplace_back([&] {
        for (size_t i; (i = next++) < n;) body(i);
      });
    for (std::thread& thread : threads) thread.join();
    return;
  }
#endif
  (void)jobs;
  for (size_t i = 0; i < n; ++i) body(i);
}
