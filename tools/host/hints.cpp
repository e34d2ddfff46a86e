// The hints: the run's lines read back through the results library, and
// each failure or missing figure turned into one line that says why and
// what to do.
#include "hints.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/posix/volume_device.h"
#include "process_limits.h"
#include "results/parser.h"

namespace {

using marnoscope::results::Absence;
using marnoscope::results::Failure;
using marnoscope::results::Figure;
using marnoscope::results::Run;

// A relative name, so the checks below look for it in the current directory.
const char kReportName[] = "Marnoscope.txt";

// File systems that hold no block device, by their statfs magic number.
const struct {
  unsigned long magic;
  const char* name;
} kDevicelessFileSystems[] = {
    {0x01021994, "tmpfs"},  {0x794c7630, "overlay"}, {0x858458f6, "ramfs"}, {0x6969, "NFS"},
    {0xff534d42, "CIFS"},   {0xfe534d42, "SMB2"},    {0x65735546, "FUSE"},  {0x01021997, "9p"},
    {0x6a656a63, "virtiofs"}, {0x9fa0, "proc"},      {0x62656572, "sysfs"},
};

// Puts the program's name in front and the line end behind. FileChurnHint and FailureHint return
// bare text that their caller wraps with this; AbsenceHints and ReadErrorHints return finished
// lines, which must not be wrapped again.
std::string Line(const std::string& text) { return "marnoscope: " + text + "\n"; }

std::string CurrentDirectory() {
  std::string path(PATH_MAX + 1, '\0');
  if (!getcwd(&path[0], path.size())) return "";
  // getcwd ends the path with a zero byte inside the larger buffer; cutting there makes size() the
  // real length, which the hint for a too long path prints.
  path.resize(strlen(path.c_str()));
  return path;
}

// "(it is on tmpfs)" for a file system known to hold no device.
std::string DevicelessKind() {
  struct statfs fs {};
  if (statfs(".", &fs) != 0) return "";
  // The cast makes the comparison unsigned: a value such as 0xff534d42 has its top bit set and
  // would be negative in a signed 32-bit f_type.
  for (const auto& known : kDevicelessFileSystems)
    if (static_cast<unsigned long>(fs.f_type) == known.magic) return std::string(" (it is on ") + known.name + ")";
  return "";
}

// Why this user may not create files in `directory` ("is not writable by
// ..."), or "" when it may.
std::string WhyNotWritable(const char* directory) {
  // Creating a file needs both write and search permission on the directory. AT_EACCESS asks for
  // the effective ids, the ones that count when a file is opened; without it the real ids would be
  // checked.
  if (faccessat(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS) == 0) return "";
  if (errno == EROFS) return "is on a file system mounted read-only";
  return std::string("is not writable by this user (uid ") + std::to_string(geteuid()) + ": " + strerror(errno) +
         ")";
}

// `line` is the failure's own text, which opens the hint. The advice depends on who runs the
// program: root is told to use another disk, as sudo would change nothing, and other users are
// told how to gain read access.
std::string AccessDeniedHint(const std::string& line) {
  std::string device = VolumeDeviceOf(".");
  // The device's name is set off by a comma on both sides, so that either wording fits into the
  // sentences below.
  std::string named = device.empty() ? "the block device that holds the current directory"
                                     : device + ", the block device that holds the current directory,";
  if (geteuid() == 0)
    return line + ": " + named + " could not be opened even as root: this system (a container, a security " +
           "module) does not let it be read raw; run on a disk that it lets root read";
  std::string group;
  struct stat node {};
  if (!device.empty() && stat(device.c_str(), &node) == 0) {
    // getgrgid returns storage that a later call may overwrite, so the name is copied at once. A
    // group id without an entry leaves `group` empty, and the hint then names no group.
    if (const struct group* owner = getgrgid(node.st_gid)) group = owner->gr_name;
  }
  std::string target = device.empty() ? "the device" : device;
  return line + ": access to " + named + " was denied: raw reads need root or read access to " + target +
         (group.empty() || group == "root" ? "" : " (members of the group " + group + " have it)") +
         "; run it as root, for example with sudo";
}

// Turns the code of a failed volume open into its cause. Codes 5, 15 and 206 get advice of their
// own, any other code is reported with the parser's meaning, and a failure without a code gives no
// hint.
std::string VolumeOpenHint(const Failure& failure) {
  if (!failure.gle) return "";
  switch (*failure.gle) {
    case 5: return AccessDeniedHint(failure.text);
    case 15:
      return failure.text + ": no block device holds the current directory" + DevicelessKind() +
             ", so there is no volume to read raw; run from a directory on a disk";
    case 206: {
      std::string path = CurrentDirectory();
      std::string length = path.empty() ? "" : " (" + std::to_string(path.size()) + " bytes)";
      return failure.text + ": the path of the current directory is too long" + length +
             " for the volume reads, which take at most 259 bytes; run from a directory with a shorter path";
    }
  }
  return failure.text + ": the volume that holds the current directory could not be opened (" + failure.meaning +
         ")";
}

// With a known limit the text ends in that limit and the advice to raise it; with `limits` empty
// it ends in `otherwise`, which brings its own leading colon.
std::string WithLimits(const std::string& text, const std::string& limits, const std::string& otherwise) {
  return text + (limits.empty() ? otherwise : ": " + limits + "; raise it or run with more memory");
}

// The order of the tests matters, from the most specific to the most general: the name first, then
// the text, then code 8, then any code. A failure that matches none of them returns "", which the
// caller skips.
std::string FailureHint(const Failure& failure) {
  if (failure.name == "MEM")
    return WithLimits(failure.text + ": the 200 MiB buffer of the memory passes could not be allocated", MemoryLimits(),
                      ": the system had not enough free memory");
  if (failure.name == "IO.t1") return VolumeOpenHint(failure);
  // Tested before the codes, so that a thread that did not start is reported as such even when its
  // line also carries code 8, which would otherwise read as a missing read buffer.
  if (failure.text.find("worker thread not started") != std::string::npos) {
    std::string limits = ThreadLimits();
    return failure.text + ": the second thread of the parallel run could not be started, so that run has no " +
           "figures" + (limits.empty() ? "" : ": " + limits + "; raise it");
  }
  if (failure.gle && *failure.gle == 8)
    return WithLimits(failure.text + ": the test's read buffer could not be allocated", MemoryLimits(),
                      ": the system had not enough free memory");
  if (failure.gle)
    return failure.text + ": the test could not run (" + failure.meaning + "), so it has no figures";
  return "";
}

std::string JoinedNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// One hint for the file churn lines that counted no file.
std::string FileChurnHint(const Run& run) {
  std::vector<std::string> empty;
  for (const Figure& figure : run.figures) {
    if (figure.quantity != "files" || figure.value != 0) continue;
    // One test may have several figures with the value 0 in a row; comparing with the last name
    // kept lists it once. Zero counts for FILE.t1, FILE.t1 and FILE.t3 give the two names FILE.t1
    // and FILE.t3.
    if (empty.empty() || empty.back() != figure.name) empty.push_back(figure.name);
  }
  if (empty.empty()) return "";
  // An unwritable directory explains every empty test at once, so it is checked before the
  // narrower cause below.
  std::string why = WhyNotWritable(".");
  if (!why.empty())
    return JoinedNames(empty) + ": 0 files: no file could be created, as the current directory " + why +
           "; run from a writable directory";
  // Holds only when FILE.t3 is the sole empty test: the others did create files, so the directory
  // itself works and the way this test opens its files is left as the cause.
  if (empty.size() == 1 && empty[0] == "FILE.t3")
    return "FILE.t3: 0 files: the file system of the current directory refuses files opened past its cache " +
           std::string("(O_DIRECT); run from a directory on a disk");
  return JoinedNames(empty) + ": 0 files: no file could be created in the current directory";
}

// One hint for each random read test with failed reads.
std::vector<std::string> ReadErrorHints(const Run& run) {
  std::vector<std::string> out;
  for (const Figure& figure : run.figures) {
    if (figure.quantity != "errors" || figure.value == 0) continue;
    out.push_back(Line(figure.name + ": " + std::to_string(int64_t(figure.value)) + " of 500 reads failed or came up " +
                "short: the volume is smaller than the region read, or its device reports read errors"));
  }
  return out;
}

std::string VolumeSize() {
  struct statvfs fs {};
  if (statvfs(".", &fs) != 0) return "";
  // f_blocks counts units of f_frsize, not of f_bsize. Multiplying as doubles avoids integer
  // overflow: 2621440 blocks of 4096 bytes come out as 10.0 GiB.
  double gib = double(fs.f_blocks) * double(fs.f_frsize) / (1024.0 * 1024 * 1024);
  char text[64];
  snprintf(text, sizeof text, " (it holds %.1f GiB)", gib);
  return text;
}

// Tests left out because of the volume's size are gathered into a single hint, which follows the
// others; each other absence gets its own line with the memory limits, if there are any.
std::vector<std::string> AbsenceHints(const Run& run) {
  std::vector<std::string> out;
  std::vector<std::string> smallVolume;
  for (const Absence& absence : run.absent) {
    if (absence.reason.find("12 GiB") != std::string::npos) {
      smallVolume.push_back(absence.name);
      continue;
    }
    std::string what = absence.name == "MEM" ? "the memory passes" : absence.name == "IO" ? "the volume reads"
                       : absence.name == "FILE" ? "the file churn" : "the CPU loop";
    std::string limits = MemoryLimits();
    out.push_back(Line(absence.name + ": no line: " + what + " failed before its first line" +
                       (limits.empty() ? "" : "; " + limits)));
  }
  if (!smallVolume.empty())
    out.push_back(Line(JoinedNames(smallVolume) + ": missing: the volume that holds the current directory is " +
                       "smaller than 12 GiB" + VolumeSize() + "; these tests read far regions of a larger volume"));
  return out;
}

// The bytes of the regular file `name`, read without following it
// anywhere it could block; false where it is no such file.
bool ReadRegularFile(const std::string& name, std::string* text) {
  // O_NONBLOCK lets the open of a pipe without a writer return at once instead of hanging, and
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat node {};
  // Asked of the open descriptor rather than the name, so the answer holds for the very file that
  // is read, even if the name is replaced meanwhile.
  bool regular = fstat(fd, &node) == 0 && S_ISREG(node.st_mode);
  char buffer[8192];
  // The size is checked before each read, so reading stops after 128 full buffers (1 MiB); after
  // short reads the text may pass that by less than one buffer. Bytes are appended, so the caller
  // passes an empty string.
  while (regular && text->size() < (1 << 20)) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text->append(buffer, size_t(n));
  }
  close(fd);
  return regular;
}

// Why the "-o" file `name` could not be opened for writing.
std::string WhyNotOpened(const std::string& name) {
  // The failed open happened earlier and its error is not at hand, so the cause is worked out from
  // what the name and its directory look like now.
  struct stat node {};
  if (stat(name.c_str(), &node) == 0) {
    if (S_ISDIR(node.st_mode)) return "it is a directory";
    if (faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) return strerror(errno);
    return "it could not be opened";
  }
  // Only a missing name leads on to the directory; other errors, such as a path component that is
  // no directory, already say what is wrong.
  if (errno != ENOENT) return strerror(errno);
  size_t slash = name.rfind('/');
  // The part before the last slash: "out.txt" gives ".", "/out.txt" gives "/", and "logs/out.txt"
  // gives "logs".
  std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  if (stat(directory.c_str(), &node) != 0) return "its directory " + directory + ": " + strerror(errno);
  std::string why = WhyNotWritable(directory.c_str());
  return why.empty() ? "it could not be created" : "its directory " + directory + " " + why;
}

std::vector<std::string> ReportStreamHints(const FinishedRun& finished) {
  std::vector<std::string> out;
  std::string text = finished.stdoutText;
  std::string source = "standard output";
  if (!finished.resultFile.empty()) {
    // With an -o file, text on standard output means that the lines fell back to it, so that text
    // is parsed in place of the file.
    if (!text.empty()) {
      out.push_back(Line("-o " + finished.resultFile + ": the file could not be opened for writing (" +
                         WhyNotOpened(finished.resultFile) + "), so the result lines went to standard output"));
    } else {
      source = finished.resultFile;
      // A name that is no regular file, such as a device or a pipe, cannot be read back, so the
      // run gets no hints.
      if (!ReadRegularFile(finished.resultFile, &text)) return out;
    }
  }
  if (text.empty()) return out;
  // In the order of the benchmarks: the file churn, then each failure
  // line as it came, then what is missing.
  Run run = marnoscope::results::ParseText(text, source);
  std::string churn = FileChurnHint(run);
  if (!churn.empty()) out.push_back(Line(churn));
  for (const Failure& failure : run.failures) {
    std::string hint = FailureHint(failure);
    if (!hint.empty()) out.push_back(Line(hint));
  }
  for (const std::string& hint : AbsenceHints(run)) out.push_back(hint);
  for (const std::string& hint : ReadErrorHints(run)) out.push_back(hint);
  if (run.cutShort) out.push_back(Line("the run was cut short: its last line is unfinished"));
  return out;
}

// Strict: equal times do not count as before. File times move in coarse steps, so a file written
// within the same step as the start still counts as written by this run.
bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The report file of cpuid and timetest1: written by this run, or why not.
std::vector<std::string> ReportFileHints(const FinishedRun& finished) {
  struct stat node {};
  std::string why;
  // lstat looks at the name itself; stat would follow a link and hide the case handled below.
  if (lstat(kReportName, &node) != 0) {
    why = WhyNotWritable(".");
    why = why.empty() ? "it could not be created" : "the current directory " + why +
                        "; run from a writable directory";
  } else if (S_ISDIR(node.st_mode)) {
    why = "a directory of that name is in the way; remove or rename it";
  } else if (S_ISLNK(node.st_mode)) {
    why = "a link of that name is in the way, and links are never followed; remove it";
  } else if (!S_ISREG(node.st_mode)) {
    why = "something other than a file has that name; remove or rename it";
  } else if (Before(node.st_ctim, finished.started)) {
    // Reached when the file's last status change lies before the start, so this run did not write
    // it. The change time is used because, unlike the modification time, a program cannot set it
    // to a chosen value.
    std::string notWritable = WhyNotWritable(".");
    why = "the file of that name (owner uid " + std::to_string(node.st_uid) + ") could not be replaced" +
          (notWritable.empty() ? "" : ", as the current directory " + notWritable);
  } else {
    // A regular file changed since the start is taken as this run's report, so there is nothing to
    // say.
    return {};
  }
  return {Line(std::string(kReportName) + " was not written: " + why)};
}

}  // namespace

std::vector<std::string> HintsAfter(const FinishedRun& run) {
  if (run.command == "speed" || run.command == "memspeed") return ReportStreamHints(run);
  // An empty command counts as cpuid, which is what the program runs when no command is given.
  // Commands named in neither test, such as machine, get no hints.
  if (run.command == "timetest1" || run.command == "cpuid" || run.command.empty()) return ReportFileHints(run);
  return {};
}
