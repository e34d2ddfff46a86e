// Loop-device volumes for the tests, with a guard process that cleans up
// after a test process that dies.
#include "support/loop_volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/test_support.h"

namespace {

// Unmount, detach every loop device that backs this image (and only
// those: a device number may already belong to someone else), delete.
std::string CleanupScript(const LoopVolume& volume) {
  std::string mnt = ShellQuote(volume.mountPoint);
  std::string image = ShellQuote(volume.image);
  return "cd /; "
         "if mountpoint -q " + mnt + "; then umount " + mnt + " 2>/dev/null || umount -l " + mnt + "; fi; "
         "for d in $(losetup -n -O NAME -j " + image + "); do losetup -d \"$d\"; done; "
         "rm -rf " + ShellQuote(volume.dir);
}

// A shell that waits for end-of-file on its standard input, which comes
// when the write end closes: on RemoveLoopVolume, or when the test process
// ends in any way. Then it cleans up.
bool StartGuard(LoopVolume* volume, std::string* why) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    *why = std::string("pipe: ") + strerror(errno);
    return false;
  }
  std::string script = "while read -r _; do :; done; " + CleanupScript(*volume);
  pid_t pid = fork();
  if (pid < 0) {
    *why = std::string("fork: ") + strerror(errno);
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  if (pid == 0) {
    dup2(ends[0], STDIN_FILENO);
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    setsid();  // not killed with the test's process group
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[0]);
  volume->guardPid = pid;
  volume->guardPipe = ends[1];
  return true;
}

bool Says(const CommandResult& result, const char* text) {
  return (result.err + result.out).find(text) != std::string::npos;
}

// A step that failed: kUnavailable only where what it needs is not on this
// machine (the program itself, a free loop device, the kernel's file
// system); anything else (a wrong option, a permission error, a full disk)
// is a failure, with the step's status and message.
VolumeOutcome Fail(LoopVolume* volume, std::string* why, const std::string& step,
                   const CommandResult& result, const std::string& package = "") {
  VolumeOutcome outcome = VolumeOutcome::kFailed;
  if (result.exitCode == 127 && !package.empty()) {
    *why = "needs " + step + " (" + package + "): " + result.err;
    outcome = VolumeOutcome::kUnavailable;
  } else if (step == "losetup" && Says(result, "cannot find an unused loop device")) {
    *why = "no free loop device: " + result.err;
    outcome = VolumeOutcome::kUnavailable;
  } else if (step == "mount" && Says(result, "unknown filesystem type")) {
    *why = "the kernel has no such file system: " + result.err;
    outcome = VolumeOutcome::kUnavailable;
  } else {
    *why = step + " failed (status " + std::to_string(result.exitCode) + "): " + result.err + result.out;
  }
  RemoveLoopVolume(volume);
  return outcome;
}

}  // namespace

VolumeOutcome MakeLoopVolume(LoopVolume* volume, const LoopVolumeOptions& options, std::string* why) {
  if (geteuid() != 0) {
    *why = "loop-device volumes need root";
    return VolumeOutcome::kUnavailable;
  }
  static int made = 0;
  volume->dir = std::string(MARNOSCOPE_BUILD_DIR) + "/volumes";
  mkdir(volume->dir.c_str(), 0755);
  volume->dir += "/" + std::to_string(getpid()) + "-" + std::to_string(made++);
  // 0755 all the way down: an unprivileged user must reach the mount point.
  if (mkdir(volume->dir.c_str(), 0755) != 0) {
    *why = "mkdir " + volume->dir + ": " + strerror(errno);
    return VolumeOutcome::kFailed;
  }
  volume->image = volume->dir + "/image";
  volume->mountPoint = volume->dir + "/mnt";
  mkdir(volume->mountPoint.c_str(), 0755);
  if (!StartGuard(volume, why)) {
    RunShell("rm -rf " + ShellQuote(volume->dir));
    return VolumeOutcome::kFailed;
  }

  const std::string image = ShellQuote(volume->image);
  CommandResult step = RunShell("truncate -s " + std::to_string(options.bytes) + " " + image);
  if (step.exitCode != 0) return Fail(volume, why, "truncate", step);
  for (const ByteRange& range : options.written) {
    step = RunShell("dd if=/dev/zero of=" + image +
                    " bs=4M conv=notrunc iflag=count_bytes oflag=direct,seek_bytes status=none" +
                    " seek=" + std::to_string(range.offset) + " count=" + std::to_string(range.length));
    if (step.exitCode != 0) return Fail(volume, why, "dd", step);
  }

  step = RunShell("losetup -f --show --direct-io=on " + image);
  if (step.exitCode != 0) return Fail(volume, why, "losetup", step, "util-linux");
  volume->device = step.out.substr(0, step.out.find('\n'));

  // No discard (it would punch the written stretches out of the image) and,
  // on ext4, no lazy initialisation writing inode tables behind the tests'
  // backs.
  const std::string device = ShellQuote(volume->device);
  std::string mkfs, mountOptions, package;
  if (options.fileSystem == "ext4") {
    mkfs = "mkfs.ext4 -q -F -E lazy_itable_init=1,lazy_journal_init=1,nodiscard " + device;
    mountOptions = "-o noinit_itable ";
    package = "e2fsprogs";
  } else if (options.fileSystem == "btrfs") {
    mkfs = "mkfs.btrfs -q -f --nodiscard " + device;
    package = "btrfs-progs";
  } else if (options.fileSystem == "xfs") {
    mkfs = "mkfs.xfs -q -f -K " + device;
    package = "xfsprogs";
  } else {
    *why = "no such file system for a loop volume: " + options.fileSystem;
    RemoveLoopVolume(volume);
    return VolumeOutcome::kFailed;
  }
  step = RunShell(mkfs);
  if (step.exitCode != 0) return Fail(volume, why, "mkfs." + options.fileSystem, step, package);
  step = RunShell("mount " + mountOptions + device + " " + ShellQuote(volume->mountPoint));
  if (step.exitCode != 0) return Fail(volume, why, "mount", step);
  return VolumeOutcome::kMade;
}

void RemoveLoopVolume(LoopVolume* volume) {
  if (volume->guardPipe < 0) return;
  // A test that still stands inside the volume would keep it busy.
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) && std::string(cwd).rfind(volume->mountPoint, 0) == 0) {
    EXPECT_EQ(chdir("/"), 0) << strerror(errno);
  }
  close(volume->guardPipe);
  volume->guardPipe = -1;
  int status;
  while (waitpid(volume->guardPid, &status, 0) < 0 && errno == EINTR) {
  }
  volume->guardPid = -1;
}

LoopVolume::~LoopVolume() { RemoveLoopVolume(this); }
