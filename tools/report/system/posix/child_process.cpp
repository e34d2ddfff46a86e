// gnuplot's process, its pipes and the threads on POSIX.
#include "system/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

// Starts gnuplot with three pipes on its standard streams and supplies the blocking reads, writes,
// threads and wait that RunGnuplot combines. The caller owns the pipe ends left in Child and
// closes each itself; closing the input is what tells gnuplot that the script is over. Wait comes
// last, after the pipes are drained, since a child stuck on a full pipe would not exit.
extern char** environ;

bool StartGnuplot(Child* child, std::string* error) {
  int in[2], out[2], err[2];  // [0] read end, [1] write end; none leaks into other children
  if (pipe2(in, O_CLOEXEC) != 0) return *error = std::string("cannot create a pipe: ") + std::strerror(errno), false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]);
    return *error = std::string("cannot create a pipe: ") + std::strerror(errno), false;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    return *error = std::string("cannot create a pipe: ") + std::strerror(errno), false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies on 0, 1 and 2 lose the close-on-exec flag and survive into gnuplot, while the
  // originals close there. Were our write end of its input inherited, gnuplot would hold its own
  // input open and not see the end.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  char name[] = "gnuplot";
  char* argv[] = {name, nullptr};
  pid_t pid = -1;
  int failed = posix_spawnp(&pid, "gnuplot", &actions, nullptr, argv, environ);
  child->process = pid;
  posix_spawn_file_actions_destroy(&actions);
  // Our copies of the child's ends must go, or ReadAll would wait forever: a pipe reports its end
  // only when the last write end is closed.
  close(in[0]), close(out[1]), close(err[1]);
  child->input = in[1];
  child->output = out[0];
  child->messages = err[0];
  if (failed != 0) {
    close(in[1]), close(out[0]), close(err[0]);
    *error = failed == ENOENT ? GnuplotNotFound() : std::string("cannot start gnuplot: ") + std::strerror(failed);
    return false;
  }
  return true;
}

void WriteAll(Pipe pipe, const std::string& text) {
  int fd = static_cast<int>(pipe);
  // If gnuplot stops reading, the write fails with EPIPE instead of the
  // signal ending this program; the signal is taken back before the
  // thread ends.
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  // The mask belongs to this thread alone, and SIGPIPE from a write goes to the writing thread.
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  size_t done = 0;
  bool broken = false;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      broken = errno == EPIPE;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (broken) {
    timespec none{0, 0};
    // Takes the pending signal without waiting. It must happen before the old mask returns, or the
    // signal would be delivered then.
    sigtimedwait(&pipeSignal, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void ReadAll(Pipe pipe, std::string* text) {
  int fd = static_cast<int>(pipe);
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text->append(buffer, static_cast<size_t>(n));
  }
}

void Close(Pipe pipe) { close(static_cast<int>(pipe)); }

struct Worker::Thread {
  std::thread thread;
};

Worker::Worker(std::function<void()> body) : thread_(new Thread) {
  try {
    // When no thread can be created the member stays empty, so Started is false and Join does
    // nothing.
    thread_->thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
  }
}

Worker::~Worker() { Join(); }

bool Worker::Started() const { return thread_->thread.joinable(); }

void Worker::Join() {
  // A joined thread is no longer joinable, so the destructor may call this again.
  if (thread_->thread.joinable()) thread_->thread.join();
}

// The exit status, or -1 when gnuplot ended by a signal.
int Wait(Child* child) {
  int status = 0;
  while (waitpid(static_cast<pid_t>(child->process), &status, 0) < 0)
    if (errno != EINTR) return -1;
  // An exit with 3 gives 3; a child killed by a signal gives -1, which RunGnuplot words as an
  // abnormal end.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
