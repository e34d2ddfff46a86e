// The hints: the run's lines read back through the results library, and
// each failure or missing figure turned into one line that says why and
// what to do.
#include "host/core/hints.h"

#include <algorithm>
#include <cstdio>

#include "results/model/run_format.h"
#include "results/reading/parser.h"

namespace {

using marnoscope::results::Absence;
using marnoscope::results::AbsenceCause;
using marnoscope::results::Failure;
using marnoscope::results::Figure;
using marnoscope::results::Run;
using namespace marnoscope::results;  // the run format's constants

const char kReportName[] = "Marnoscope.txt";

// The one place that adds the prefix and the line end. Helpers that return a bare sentence must be
// wrapped exactly once, and only after a test for "", since an empty text would still come out as
// a prefixed line.
std::string Line(const std::string& text) { return "marnoscope: " + text + "\n"; }

// "(it is on tmpfs)" for a file system known to hold no device.
std::string DevicelessKind(const HostPlatform& platform) {
  // The leading space belongs to the result, so callers append it straight after a word and a file
  // system with no known kind leaves no gap.
  std::string kind = platform.DevicelessKind();
  return kind.empty() ? "" : " (it is on " + kind + ")";
}

// The Linux wording for a refused open. An unknown device or group only drops its part of the
// sentence, so the hint still reads whole when the platform answers "".
std::string AccessDeniedHint(const std::string& line, const HostPlatform& platform) {
  std::string device = platform.VolumeOfCurrentDirectory();
  std::string named = device.empty() ? "the block device that holds the current directory"
                                     : device + ", the block device that holds the current directory,";
  // Tested first, because advice to use sudo is no help to a process that already has the rights.
  if (platform.Privileged())
    return line + ": " + named + " could not be opened even as root: this system (a container, a security " +
           "module) does not let it be read raw; run on a disk that it lets root read";
  std::string group = device.empty() ? "" : platform.VolumeReadersGroup(device);
  std::string target = device.empty() ? "the device" : device;
  return line + ": access to " + named + " was denied: raw reads need root or read access to " + target +
         (group.empty() ? "" : " (members of the group " + group + " have it)") +
         "; run it as root, for example with sudo";
}

// Windows opens the drive of the current directory as "\\.\C:"; the
// prompt's elevation stands for root.
std::string WindowsAccessDeniedHint(const std::string& line, const std::string& volume,
                                    const HostPlatform& platform) {
  std::string named = volume + ", the volume that holds the current directory,";
  if (platform.Privileged())
    return line + ": " + named + " could not be opened even from an elevated prompt: this system (a security " +
           "product, a virtual drive) does not let it be read raw; run from a directory on a local disk";
  return line + ": access to " + named + " was denied: raw volume reads need an elevated prompt; run it from a " +
         "prompt opened with \"Run as administrator\"";
}

// A current directory on no drive of this machine (a UNC path, a network
// drive) has no volume to open, whatever the error of the open.
std::string NoLocalDriveHint(const std::string& line, const HostPlatform& platform) {
  return line + ": no local drive holds the current directory" + DevicelessKind(platform) +
         ", so there is no volume to read raw; run from a directory on a local drive";
}

// Turns the error code of the volume's open into advice, or "" when the failure carries no code.
// On Windows the invalid drive and access denied codes are answered in the first block, so their
// cases in the switch serve the other system only; the path length case serves both.
std::string VolumeOpenHint(const Failure& failure, const HostPlatform& platform) {
  if (!failure.gle) return "";
  if (platform.System() == HostSystem::kWindows && *failure.gle != kErrorFilenameExcedRange) {
    std::string volume = platform.VolumeOfCurrentDirectory();
    // Comes before the access denied test: with no local volume behind the directory, an elevated
    // prompt would change nothing.
    if (volume.empty() || !platform.DevicelessKind().empty() || *failure.gle == kErrorInvalidDrive)
      return NoLocalDriveHint(failure.text, platform);
    if (*failure.gle == kErrorAccessDenied) return WindowsAccessDeniedHint(failure.text, volume, platform);
  }
  switch (*failure.gle) {
    case kErrorAccessDenied: return AccessDeniedHint(failure.text, platform);
    case kErrorInvalidDrive:
      return failure.text + ": no block device holds the current directory" + DevicelessKind(platform) +
             ", so there is no volume to read raw; run from a directory on a disk";
    case kErrorFilenameExcedRange: {
      std::string path = platform.CurrentDirectory();
      // The size counts bytes, the unit of the 259 limit in the same sentence: a path of 300 bytes
      // gives " (300 bytes)". An unknown path leaves the count out.
      std::string length = path.empty() ? "" : " (" + std::to_string(path.size()) + " bytes)";
      return failure.text + ": the path of the current directory is too long" + length +
             " for the volume reads, which take at most 259 bytes; run from a directory with a shorter path";
    }
  }
  // Codes without advice of their own end here, from either system, with the meaning that the
  // results library gives them.
  return failure.text + ": the volume that holds the current directory could not be opened (" + failure.meaning +
         ")";
}

// Known limits replace the general explanation. `otherwise` is appended as it stands, so it must
// bring its own ": ", while limits get theirs here.
std::string WithLimits(const std::string& text, const std::string& limits, const std::string& otherwise) {
  return text + (limits.empty() ? otherwise : ": " + limits + "; raise it or run with more memory");
}

// The first match wins, from the most specific to the least: the benchmark's name, then words in
// the line, then the error code. The order matters, as the last code test would take any failure
// that has a code. A failure that matches nothing gives "", which the caller drops.
std::string FailureHint(const Failure& failure, const HostPlatform& platform) {
  // A 32-bit process on Windows can also lack one free range of its 2 GiB
  // of addresses that large.
  const std::string noMemory = platform.System() == HostSystem::kWindows
                                   ? ": the system had not enough free memory, or this 32-bit process no free range of "
                                     "its address space that large; close other programs and run it again"
                                   : ": the system had not enough free memory";
  if (failure.name == "MEM")
    return WithLimits(failure.text + ": the " + std::to_string(kMemoryBufferMiB) +
                          " MiB buffer of the memory passes could not be allocated",
                      platform.MemoryLimits(), noMemory);
  if (failure.name == "IO.t1") return VolumeOpenHint(failure, platform);
  // Found by the text of the line, whatever the benchmark's name, and ahead of the code tests:
  // here only the parallel run lacks its figures, not the whole test.
  if (failure.text.find("worker thread not started") != std::string::npos) {
    std::string limits = platform.ThreadLimits();
    return failure.text + ": the second thread of the parallel run could not be started, so that run has no " +
           "figures" + (limits.empty() ? "" : ": " + limits + "; raise it");
  }
  if (failure.gle && *failure.gle == kErrorNotEnoughMemory)
    return WithLimits(failure.text + ": the test's read buffer could not be allocated", platform.MemoryLimits(),
                      noMemory);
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
std::string FileChurnHint(const Run& run, const HostPlatform& platform) {
  // Names whose file count is zero, in the order of the run. Only neighbours are compared, so
  // figures A, A, B give "A, B", but A, B, A would name A twice.
  std::vector<std::string> empty;
  for (const Figure& figure : run.figures) {
    if (figure.quantity != "files" || figure.value != 0) continue;
    if (empty.empty() || empty.back() != figure.name) empty.push_back(figure.name);
  }
  if (empty.empty()) return "";
  // An unwritable directory explains a zero in any of the tests, so it is asked about before the
  // narrower cause below.
  std::string why = platform.WhyNotWritable(".");
  if (!why.empty())
    return JoinedNames(empty) + ": 0 files: no file could be created, as the current directory " + why +
           "; run from a writable directory";
  // FILE.t3 as the only zero points at opening past the cache rather than at the directory. The
  // std::string around the choice is needed because two character pointers cannot be added.
  if (empty.size() == 1 && empty[0] == "FILE.t3")
    return "FILE.t3: 0 files: the file system of the current directory refuses files opened past its cache " +
           std::string(platform.System() == HostSystem::kWindows ? "(FILE_FLAG_NO_BUFFERING); run from a directory "
                                                                   "on a local disk"
                                                                 : "(O_DIRECT); run from a directory on a disk");
  return JoinedNames(empty) + ": 0 files: no file could be created in the current directory";
}

// One hint for each random read test with failed reads.
std::vector<std::string> ReadErrorHints(const Run& run) {
  std::vector<std::string> out;
  for (const Figure& figure : run.figures) {
    if (figure.quantity != "errors" || figure.value == 0) continue;
    // The cast prints a whole number, where a floating value would show decimals. The 500 is fixed
    // text, not read from the run, so it has to be kept equal to the number of reads the tests
    // make.
    out.push_back(Line(figure.name + ": " + std::to_string(int64_t(figure.value)) + " of 500 reads failed or came up " +
                "short: the volume is smaller than the region read, or its device reports read errors"));
  }
  return out;
}

// A negative size means that the platform does not know it, and the hint then goes without the
// parenthesis. A size of 0.94 gives " (it holds 0.9 GiB)".
std::string VolumeSize(const HostPlatform& platform) {
  double gib = platform.VolumeGiB();
  if (gib < 0) return "";
  char text[64];
  snprintf(text, sizeof text, " (it holds %.1f GiB)", gib);
  return text;
}

// Tests missing for the volume's size share one cause, so they are gathered into a single line,
// placed after the lines of the other absences, which get one each.
std::vector<std::string> AbsenceHints(const Run& run, const HostPlatform& platform) {
  std::vector<std::string> out;
  std::vector<std::string> smallVolume;
  for (const Absence& absence : run.absent) {
    if (absence.cause == AbsenceCause::kSmallVolume) {
      smallVolume.push_back(absence.name);
      continue;
    }
    // The first benchmark's description stands in when no name in the table matches. front() needs
    // the table to have at least one entry.
    std::string what = SpeedBenchmarks().front().what;
    for (const Benchmark& b : SpeedBenchmarks())
      if (absence.name == b.name) what = b.what;
    std::string limits = platform.MemoryLimits();
    out.push_back(Line(absence.name + ": no line: " + what + " failed before its first line" +
                       (limits.empty() ? "" : "; " + limits)));
  }
  if (!smallVolume.empty())
    out.push_back(Line(JoinedNames(smallVolume) + ": missing: the volume that holds the current directory is " +
                       "smaller than " + std::to_string(kFarReadsVolumeGiB) + " GiB" + VolumeSize(platform) + "; these tests read far regions of a larger volume"));
  return out;
}

// The hints of one run's lines, in the order of the benchmarks: the file
// churn, then each failure line as it came, then what is missing.
std::vector<std::string> RunHints(const std::string& text, const std::string& source, const HostPlatform& platform) {
  std::vector<std::string> out;
  Run run = marnoscope::results::ParseText(text, source);
  std::string churn = FileChurnHint(run, platform);
  if (!churn.empty()) out.push_back(Line(churn));
  for (const Failure& failure : run.failures) {
    std::string hint = FailureHint(failure, platform);
    if (!hint.empty()) out.push_back(Line(hint));
  }
  // These hints, and the read error hints after them, have already been through Line, so they are
  // added unwrapped, unlike the churn and failure hints above.
  for (const std::string& hint : AbsenceHints(run, platform)) out.push_back(hint);
  for (const std::string& hint : ReadErrorHints(run)) out.push_back(hint);
  if (run.cutShort) out.push_back(Line("the run was cut short: its last line is unfinished"));
  return out;
}

// Chooses the text that holds the result lines, cuts it into runs and gathers their hints. The
// text is standard output, unless an -o file was named and standard output stayed empty.
std::vector<std::string> ReportStreamHints(const FinishedRun& finished, const HostPlatform& platform) {
  std::vector<std::string> out;
  std::string text = finished.stdoutText;
  std::string source = "standard output";
  if (!finished.resultFile.empty()) {
    // With -o given, text on standard output is the sign that the file did not open. That text is
    // then the one parsed, under the source name "standard output".
    if (!text.empty()) {
      out.push_back(Line("-o " + finished.resultFile + ": the file could not be opened for writing (" +
                         platform.WhyNotOpened(finished.resultFile) +
                         "), so the result lines went to standard output"));
    } else {
      source = finished.resultFile;
      // A result file that cannot be read back as a regular file gives no hints at all; `out` is
      // still empty here.
      if (!platform.ReadRegularFile(finished.resultFile, &text)) return out;
    }
  }
  if (text.empty()) return out;
  // Each run of a set by itself; a hint that several give, once.
  std::vector<size_t> starts = finished.runStarts;
  // Makes the first piece begin at 0, so that no text before the first recorded start is lost.
  // Starts 120 and 300 in a text of 450 bytes give 0-120, 120-300 and 300-450; no starts give the
  // whole text as one run.
  if (starts.empty() || starts[0] != 0) starts.insert(starts.begin(), 0);
  for (size_t i = 0; i < starts.size(); ++i) {
    // Starts may lie past the end of the text, where substr would throw. With 200 bytes and starts
    // 0, 150 and 400, the second piece is 150-200 and the third is 200-200, which the next test
    // skips.
    size_t begin = std::min(starts[i], text.size());
    size_t end = i + 1 < starts.size() ? std::min(starts[i + 1], text.size()) : text.size();
    if (end <= begin) continue;
    // Whole lines are compared, so the same advice from several runs shows once, while read error
    // hints with different counts all stay.
    for (const std::string& hint : RunHints(text.substr(begin, end - begin), source, platform))
      if (std::find(out.begin(), out.end(), hint) == out.end()) out.push_back(hint);
  }
  return out;
}

// The report file of cpuid and timetest1: written by this run, or why not.
std::vector<std::string> ReportFileHints(const FinishedRun& finished, const HostPlatform& platform) {
  std::string owner;
  std::string why;
  // Each state either returns or fills `why` for the line at the end. There is no default, so a
  // new state needs a case here, or its hint would end without a reason.
  switch (platform.ReportFileAfter(kReportName, finished.startedNs, &owner)) {
    case ReportFileState::kWritten: return {};
    case ReportFileState::kMissing:
      why = platform.WhyNotWritable(".");
      // `why` holds the directory's reason first and is then rebuilt as the full explanation, with
      // a plain sentence when the directory gives none.
      why = why.empty() ? "it could not be created" : "the current directory " + why +
                          "; run from a writable directory";
      break;
    case ReportFileState::kDirectory: why = "a directory of that name is in the way; remove or rename it"; break;
    case ReportFileState::kLink:
      why = "a link of that name is in the way, and links are never followed; remove it";
      break;
    case ReportFileState::kNotAFile: why = "something other than a file has that name; remove or rename it"; break;
    // The owner and the directory's reason are independent, and each is added only when known.
    // Without both, the line says only that the file could not be replaced.
    case ReportFileState::kNotReplaced: {
      std::string notWritable = platform.WhyNotWritable(".");
      why = "the file of that name" + (owner.empty() ? "" : " (" + owner + ")") + " could not be replaced" +
            (notWritable.empty() ? "" : ", as the current directory " + notWritable);
      break;
    }
  }
  return {Line(std::string(kReportName) + " was not written: " + why)};
}

}  // namespace

// Speed commands are judged by the lines they wrote, the report commands by the state of their
// file. An empty command counts as a report command, and any other word gets no hints. The
// returned lines are complete, with prefix and line end.
std::vector<std::string> HintsAfter(const FinishedRun& run, const HostPlatform& platform) {
  if (run.command == "speed" || run.command == "memspeed") return ReportStreamHints(run, platform);
  if (run.command == "timetest1" || run.command == "cpuid" || run.command.empty())
    return ReportFileHints(run, platform);
  return {};
}
