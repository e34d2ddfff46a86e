// Running the storage benchmarks as their own process inside a volume.
#pragma once

#include <string>

#include "support/test_support.h"

// Runs "storage_runner ARGS" with `dir` as its current directory, the
// command optionally behind `wrapper` (strace ..., setpriv ..., a shell
// "ulimit -n 40;" prefix ends with a semicolon).
inline CommandResult RunStorageRunner(const std::string& dir, const std::string& args,
                                      const std::string& wrapper = "") {
  return RunShell("cd " + ShellQuote(dir) + " && " + wrapper + " " + ShellQuote(MARNOSCOPE_STORAGE_RUNNER) +
                  " " + args);
}

// Running as an unprivileged user, without any group of root's.
inline const char* AsNobody() { return "setpriv --reuid=nobody --regid=nogroup --clear-groups"; }

// Whether the build has a sanitizer, which reserves more address space than
// a memory limit allows.
inline bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#else
  return false;
#endif
}
