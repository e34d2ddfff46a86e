// What the hosts' shared code asks of the system it runs on. Each host
// program has one implementation (tools/host/linux/, tools/host/windows/);
// the tests of the hint rules have a fake that can answer as either system.
// Every question only looks: nothing is created, changed or removed (but
// for Windows' test of a folder, a file that the system removes as its
// handle closes).
#pragma once

#include <cstdint>
#include <string>

enum class HostSystem { kLinux, kWindows };

// What stands under the report file's name (Marnoscope.txt) after a run.
enum class ReportFileState {
  kWritten,     // a file that this run wrote
  kMissing,     // nothing of that name
  kDirectory,   // a directory of that name
  kLink,        // a link of that name (links are never followed)
  kNotAFile,    // something else: a device, a pipe
  kNotReplaced  // a file older than the run, which the run did not replace
};

class HostPlatform {
 public:
  virtual ~HostPlatform() = default;

  // Which system's words the hints use.
  virtual HostSystem System() const = 0;

  // The current directory as the system names it ("" where it cannot be
  // told): "/home/ann/runs", "C:\Users\ann", "\\server\share\runs".
  virtual std::string CurrentDirectory() const = 0;

  // The volume that the raw reads open for the current directory:
  // "/dev/sda1" or "\\.\C:"; "" where none holds it.
  virtual std::string VolumeOfCurrentDirectory() const = 0;

  // The group (other than root's) whose members may read `volume` raw, ""
  // for none or where the system has no such group.
  virtual std::string VolumeReadersGroup(const std::string& volume) const = 0;

  // Whether this process has the most rights the system gives: root, or
  // an elevated prompt ("Run as administrator").
  virtual bool Privileged() const = 0;

  // The kind of file system of the current directory when it is one known
  // to hold no volume ("tmpfs", "NFS"), else "".
  virtual std::string DevicelessKind() const = 0;

  // The size of the file system of the current directory in GiB, or a
  // negative number where it cannot be told.
  virtual double VolumeGiB() const = 0;

  // Why this user may not create files in `directory` ("is not writable by
  // this user (uid 1000: Permission denied)"), or "" when it may.
  virtual std::string WhyNotWritable(const std::string& directory) const = 0;

  // Why the file `name` could not be opened for writing ("it is a
  // directory", "its directory nodir: No such file or directory").
  virtual std::string WhyNotOpened(const std::string& name) const = 0;

  // What limits the memory of this process ("the address-space limit
  // (ulimit -v) is 100000 kB"), and the threads it may start; "" for none.
  virtual std::string MemoryLimits() const = 0;
  virtual std::string ThreadLimits() const = 0;

  // The bytes of the regular file `name` (at most 1 MiB of them), read
  // without following it anywhere it could block; false where it is no
  // such file.
  virtual bool ReadRegularFile(const std::string& name, std::string* text) const = 0;

  // What stands under `name` after a run that started at `startedNs`
  // (nanoseconds since 1970, as file times go); for kNotReplaced, who owns
  // the file, in *owner ("owner uid 1000"; "" where not known).
  virtual ReportFileState ReportFileAfter(const std::string& name, int64_t startedNs,
                                          std::string* owner) const = 0;
};
