// Running the storage benchmarks as their own process inside a volume.
#pragma once

#include <cstdlib>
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

// Runs the command under strace, which writes the named system calls to
// `traceFile` with no data shown ("\"\"..."). LeakSanitizer cannot work
// under ptrace, so a sanitized build's leak check is off there.
inline std::string Strace(const std::string& traceFile, const std::string& calls) {
  return "ASAN_OPTIONS=detect_leaks=0 strace -o " + ShellQuote(traceFile) + " -s 0 -e trace=" + calls;
}

// The result of the system call on one strace line ("... = 4096"), or -1
// when it failed or has none.
inline long long StraceResult(const std::string& line) {
  size_t at = line.rfind(") ");
  if (at == std::string::npos) return -1;
  at = line.find("= ", at);
  if (at == std::string::npos || line[at + 2] == '-') return -1;
  return atoll(line.c_str() + at + 2);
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
