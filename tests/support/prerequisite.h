// Tests that need something a machine may lack (root, a free loop device,
// a program such as Wine, Chromium or tmux, a setting of the kernel) check
// it with MARNOSCOPE_SKIP_WITHOUT. On a developer's machine the test is
// skipped with the reason. Under CI (the environment has CI set, as build
// services do and as scripts/test-all.sh expects, after installing every
// package and running as root) the same absence fails the test with the
// same reason: there a skip would hide a broken machine or a broken test.
//
//   MARNOSCOPE_SKIP_WITHOUT(geteuid() == 0, "needs root to mount a tmpfs");
//   MARNOSCOPE_SKIP_WITHOUT(HaveTmux(), "needs tmux");
//   MARNOSCOPE_SKIP_WITHOUT(found, "needs " << tool);
//
// Like GTEST_SKIP and FAIL it returns from the function it is in: a test
// body, SetUp or a helper returning void.
//
// Nothing else skips but MARNOSCOPE_SKIP_ON_SMALL_MACHINE (below). A test that cannot work in a build at all (its
// sanitizer replaces the allocator, or reserves terabytes of address
// space) is left out of that build with #if !MARNOSCOPE_SANITIZED; a
// failure to make what a test needs, with everything there, is a failure.
#pragma once

#include <gtest/gtest.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

// CI is set to anything but "", "0" or "false".
inline bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci && *ci && std::strcmp(ci, "0") != 0 && strcasecmp(ci, "false") != 0;
}

#define MARNOSCOPE_SKIP_WITHOUT(prerequisite, reason)                                    \
  do {                                                                                   \
    if (!(prerequisite)) {                                                               \
      std::ostringstream marnoscope_reason_;                                             \
      marnoscope_reason_ << reason;                                                      \
      if (UnderCi())                                                                     \
        GTEST_FAIL() << marnoscope_reason_.str()                                         \
                     << "\n(CI is set: every prerequisite must be there, so this fails)"; \
      GTEST_SKIP() << marnoscope_reason_.str();                                          \
    }                                                                                    \
  } while (0)

// A test that needs more of the machine itself than some machines have,
// such as processors to load beside the one it times: no install step can
// bring that, so it skips everywhere, CI included, and says so. Its reason
// starts with kSmallMachine, which scripts/skipped-tests.sh lets pass under
// CI (it still lists the test).
inline constexpr const char kSmallMachine[] = "too small a machine: ";
#define MARNOSCOPE_SKIP_ON_SMALL_MACHINE(enough, reason)   \
  do {                                                      \
    if (!(enough)) {                                        \
      std::ostringstream marnoscope_reason_;                \
      marnoscope_reason_ << kSmallMachine << reason;        \
      GTEST_SKIP() << marnoscope_reason_.str();             \
    }                                                       \
  } while (0)

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MARNOSCOPE_SANITIZED 1
#else
#define MARNOSCOPE_SANITIZED 0
#endif

#if defined(__SANITIZE_THREAD__)
#define MARNOSCOPE_THREAD_SANITIZED 1
#else
#define MARNOSCOPE_THREAD_SANITIZED 0
#endif
