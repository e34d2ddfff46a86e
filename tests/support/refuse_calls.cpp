// A seccomp filter that fails chosen system calls with EPERM.
#include "support/refuse_calls.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace {

struct NamedCall {
  const char* name;
  unsigned number;
};

// The names a caller may use; the numbers come from the system headers, so they fit the
// architecture being built for.
const NamedCall kRefusable[] = {
    {"io_uring_setup", __NR_io_uring_setup},
    {"io_setup", __NR_io_setup},
    {"statfs", __NR_statfs},
    {"eventfd2", __NR_eventfd2},
    {"statx", __NR_statx},
    {"madvise", __NR_madvise},
};

}  // namespace

bool RefuseSystemCalls(const std::string& names) {
  std::vector<unsigned> numbers;
  size_t from = 0;
  for (;;) {
    size_t comma = names.find(',', from);
    std::string name = names.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    size_t before = numbers.size();
    for (const NamedCall& call : kRefusable)
      if (name == call.name) numbers.push_back(call.number);
    // No match was added, so the name is unknown. An empty item, as in "statx,,statfs" or an empty
    // list, ends here too, before any filter is installed.
    if (numbers.size() == before) {
      fprintf(stderr, "cannot refuse system call '%s'\n", name.c_str());
      return false;
    }
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  // Load the call number; each refused number returns EPERM; the rest pass.
  // (x86-64 only, like the rest of the Linux build.)
  std::vector<sock_filter> program;
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (unsigned number : numbers) {
    // On a match, 0 instructions are skipped and the EPERM return runs; otherwise 1 is skipped,
    // leading to the next test. Two names make six instructions: the load, two pairs and the final
    // allow.
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  // An unprivileged process may install a filter only after setting no_new_privs, so this comes
  // first. Neither step can be undone, and with flags 0 the filter covers the calling thread and
  // whatever it starts later.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) {
    perror("seccomp");
    return false;
  }
  return true;
}
