// The machine record on Linux: uname, /etc/os-release, sysfs and procfs,
// the firmware's SMBIOS tables (readable by root only), and the processor
// as the library's CPUID report reads it. What cannot be read stays empty.
#include "host/linux/machine_facts.h"
#include "host/linux/set_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "entry/win_start.h"
#include "host/core/machine_command.h"
#include "host/core/smbios.h"
#include "host/core/whole_file.h"
#include "platform/posix/volume_device.h"
#include "results/model/machine_folder.h"
#include "results/reading/parser.h"

using namespace marnoscope::results;

namespace {

// The first line of a small file, without its line end and surrounding
// blanks; none where it cannot be read or is empty.
std::optional<std::string> FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  // A file that opens but holds no line fails at getline, so an empty sysfs entry and a missing
  // one give the same answer.
  if (!in || !std::getline(in, line)) return std::nullopt;
  size_t start = line.find_first_not_of(" \t");
  size_t end = line.find_last_not_of(" \t\r");
  if (start == std::string::npos) return std::nullopt;
  return line.substr(start, end + 1 - start);
}

// Reads the leading decimal digits and ignores what follows them: "2400 kB" gives 2400. Text that
// does not start with a number gives none rather than 0, so a caller can tell "not known" from a
// real zero.
std::optional<int64_t> Number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  char* end = nullptr;
  long long value = strtoll(text->c_str(), &end, 10);
  if (end == text->c_str()) return std::nullopt;
  return value;
}

// The value of `key` in /proc/cpuinfo's first processor ("microcode").
std::optional<std::string> CpuinfoValue(const std::string& key) {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // A blank line ends the first processor's block, so a key that it lacks is not taken from a
    // later one.
    if (line.empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // The kernel pads keys with tabs before the colon. In "microcode\t: 0xf0" the colon is at 10,
    // the last character before it that is no blank at 8, and the name is the first 9 characters.
    std::string name = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
    // The value starts after the colon and one blank. The size test keeps substr from throwing on
    // a line that ends at its colon.
    if (name == key && colon + 2 <= line.size()) return line.substr(colon + 2);
  }
  return std::nullopt;
}

std::optional<std::string> OsName() {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string value = line.substr(12);
    // Drops the first and last characters as the pair of quotes; escapes inside the value stay as
    // written.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) value = value.substr(1, value.size() - 2);
    return value;
  }
  return std::nullopt;
}

// The names in `folder` that are PREFIX followed by digits only.
std::vector<std::string> Numbered(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // The size test refuses the bare prefix and the digit test refuses other entries: with "cpu",
    // "cpu12" passes, "cpufreq" and "cpuidle" do not.
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        name.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
      names.push_back(name);
  }
  closedir(dir);
  return names;
}

std::optional<int64_t> CountNumbered(const std::string& folder, const std::string& prefix) {
  size_t count = Numbered(folder, prefix).size();
  // A folder that cannot be read gives no names, so a count of zero is reported as unknown.
  return count > 0 ? std::optional<int64_t>(int64_t(count)) : std::nullopt;
}

// Counts distinct package ids over all processors: sixteen processors whose files say "0" or "1"
// make two sockets. A processor without a readable id adds nothing.
std::optional<int64_t> Sockets() {
  std::set<std::string> packages;
  for (const std::string& cpu : Numbered("/sys/devices/system/cpu", "cpu"))
    if (std::optional<std::string> id = FirstLine("/sys/devices/system/cpu/" + cpu + "/topology/physical_package_id"))
      packages.insert(*id);
  return packages.empty() ? std::nullopt : std::optional<int64_t>(int64_t(packages.size()));
}

// cpufreq states frequencies in kHz: 3600000 becomes 3600, and a remainder is cut off.
std::optional<int64_t> KhzAsMhz(const std::string& path) {
  std::optional<int64_t> khz = Number(FirstLine(path));
  return khz ? std::optional<int64_t>(*khz / 1000) : std::nullopt;
}

std::optional<int64_t> MemTotal() {
  std::ifstream in("/proc/meminfo");
  std::string name, unit;
  int64_t value = 0;
  while (in >> name >> value >> unit)
    if (name == "MemTotal:") return value * 1024;
  return std::nullopt;
}

// The library's CPUID report, made in a private folder of its own, so that
// the Marnoscope.txt of the current directory stays as it is.
std::optional<CpuidReport> LibraryCpuidReport() {
  const char* base = getenv("TMPDIR");
  // A relative TMPDIR is passed over for /tmp: the path is used again by rmdir after the current
  // directory has changed, so it must be absolute.
  std::string folder = std::string(base && *base == '/' ? base : "/tmp") + "/marnoscope-machine-XXXXXX";
  // The way back is held as a descriptor, so that fchdir needs no path to the starting directory.
  int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0 || !mkdtemp(&folder[0])) {
    if (here >= 0) close(here);
    return std::nullopt;
  }
  std::optional<CpuidReport> report;
  if (chdir(folder.c_str()) == 0) {
    // The library greets on standard output, which may carry the record:
    // it speaks to /dev/null meanwhile.
    char line[] = "cpuid";
    // Text already buffered must leave before descriptor 1 is redirected, or it would go to
    // /dev/null with the greeting.
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && quiet >= 0) dup2(quiet, STDOUT_FILENO);
    WinStart(nullptr, nullptr, line, 1);
    // The library's buffered text must be flushed while descriptor 1 is still /dev/null; after the
    // restore it would land in the record.
    fflush(stdout);
    if (saved >= 0) dup2(saved, STDOUT_FILENO);
    if (saved >= 0) close(saved);
    if (quiet >= 0) close(quiet);
    std::ifstream in("Marnoscope.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Run run = ParseText(text.str(), "Marnoscope.txt");
    if (run.cpuid && !run.cpuid->noCpuid) report = run.cpuid;
    // The report is removed while its folder is still the current directory, because the name is
    // relative and rmdir below takes only an empty folder.
    unlink("Marnoscope.txt");
    if (fchdir(here) != 0) {
      // The current directory is gone from under us; the record is made.
    }
  }
  close(here);
  rmdir(folder.c_str());
  return report;
}

void AddProcessor(Machine& machine) {
  MachineProcessor& p = machine.processor;
  if (std::optional<CpuidReport> report = LibraryCpuidReport()) TakeCpuidReport(*report, &p);
  p.microcode = CpuinfoValue("microcode");
  // This counts configured processors, including those offline. On failure the value from the
  // CPUID report, if there is one, stays.
  long online = sysconf(_SC_NPROCESSORS_CONF);
  if (online > 0) p.logicalProcessors = online;
  p.sockets = Sockets();
  p.baseMhz = KhzAsMhz("/sys/devices/system/cpu/cpu0/cpufreq/base_frequency");
  p.maxMhz = KhzAsMhz("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
}

std::optional<std::vector<MemoryModule>> MemoryModules(bool withIds) {
  std::ifstream in("/sys/firmware/dmi/tables/DMI", std::ios::binary);
  // An unreadable table gives none, which differs from a table that was read and lists no modules.
  if (!in) return std::nullopt;
  std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return SmbiosMemoryModules(table, withIds);
}

// The file system that holds the current directory: the mount in
// /proc/self/mountinfo with the longest mount point above it.
std::optional<std::string> FileSystemHere() {
  char here[PATH_MAX];
  // With links resolved, the path can be compared with the mount points as plain text.
  if (!realpath(".", here)) return std::nullopt;
  std::string path = here;
  std::ifstream in("/proc/self/mountinfo");
  std::string line, best, type;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point, options, field;
    fields >> id >> parent >> device >> root >> point >> options;
    // A mountinfo line has a varying number of optional fields after the options, ended by "-";
    // the file system type is the field after that mark.
    while (fields >> field && field != "-") {
    }
    std::string fsType;
    fields >> fsType;
    // The added slash keeps the match to whole path components: "/home" is above "/home/data" but
    // not above "/homes".
    bool above = point == "/" || path == point || path.rfind(point + "/", 0) == 0;
    // On equal length the later line wins, since a later mount on the same point covers the
    // earlier one.
    if (above && point.size() >= best.size()) best = point, type = fsType;
  }
  return type.empty() ? std::nullopt : std::optional<std::string>(type);
}

void AddVolume(Machine& machine) {
  MachineVolume& v = machine.volume;
  v.fileSystem = FileSystemHere();
  std::string device = VolumeDeviceOf(".");
  if (device.empty()) return;
  v.device = device;
  // "/dev/sda1" becomes "sda1"; a name without a slash stays whole, because npos + 1 is 0.
  std::string name = device.substr(device.rfind('/') + 1);
  std::string block = "/sys/class/block/" + name;
  // sysfs gives the size in units of 512 bytes whatever the device's own sector size: 2048 means
  // 1048576 bytes.
  if (std::optional<int64_t> sectors = Number(FirstLine(block + "/size"))) v.sizeBytes = *sectors * 512;
  // A partition's disk is the folder above it.
  char resolved[PATH_MAX];
  std::string disk = block;
  // Only a partition has the "partition" file. Its resolved path ends in a form like
  // ".../sda/sda1", and cutting the last part leaves the disk, where the model and queue entries
  // are.
  if (access((block + "/partition").c_str(), F_OK) == 0 && realpath(block.c_str(), resolved))
    disk = std::string(resolved).substr(0, std::string(resolved).rfind('/'));
  v.model = FirstLine(disk + "/device/model");
  if (std::optional<int64_t> rotational = Number(FirstLine(disk + "/queue/rotational"))) v.rotational = *rotational != 0;
}

}  // namespace

Machine LinuxMachine(bool withIds) {
  Machine machine;
  utsname names{};
  if (uname(&names) == 0) {
    machine.hostName = names.nodename;
    machine.kernel = std::string(names.sysname) + " " + names.release;
  }
  machine.osName = OsName();
  AddProcessor(machine);
  machine.memory.totalBytes = MemTotal();
  machine.memory.numaNodes = CountNumbered("/sys/devices/system/node", "node");
  machine.memory.modules = MemoryModules(withIds);
  AddVolume(machine);
  const std::string dmi = "/sys/class/dmi/id/";
  machine.firmware.vendor = FirstLine(dmi + "bios_vendor");
  machine.firmware.version = FirstLine(dmi + "bios_version");
  machine.firmware.date = FirstLine(dmi + "bios_date");
  // Without `withIds` the identifiers stay unset, and the memory modules are asked for without
  // theirs; the host name is recorded either way.
  if (withIds) {
    MachineIds ids;
    ids.machineId = FirstLine("/etc/machine-id");
    ids.productSerial = FirstLine(dmi + "product_serial");
    ids.boardSerial = FirstLine(dmi + "board_serial");
    machine.ids = ids;
  }
  return machine;
}

bool WriteWholeFile(const std::string& path, const std::string& text, std::string* error) {
  // The callbacks share this descriptor: create sets it, write and close use it, so create must
  // have succeeded before either is called.
  auto fd = std::make_shared<int>(-1);
  NewFileCalls calls;
  calls.processId = long(getpid());
  // O_EXCL means an existing file is never opened or cut short here. `taken` separates a name
  // already in use from other failures.
  calls.create = [fd](const std::string& name, bool* taken) {
    *fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    *taken = *fd < 0 && errno == EEXIST;
    return *fd >= 0;
  };
  calls.write = [fd](const char* data, size_t size) {
    // write may take fewer bytes than asked, so the loop goes on from `done`; a call broken off by
    // a signal is repeated.
    for (size_t done = 0; done < size;) {
      ssize_t n = write(*fd, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      // A write of zero bytes sets no errno, so one is set for lastError to report.
      if (n == 0) errno = EIO;
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  };
  calls.close = [fd] { return close(*fd) == 0; };
  calls.replace = [](const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; };
  calls.remove = [](const std::string& name) { unlink(name.c_str()); };
  // Reads errno as it stands, so it must be called before another call can change it.
  calls.lastError = [] { return std::string(strerror(errno)); };
  return WriteWholeFileWith(calls, path, text, error);
}

RunFolderSystem LinuxRunFolderSystem() {
  RunFolderSystem system;
  system.facts = LinuxMachine;
  system.writeWhole = WriteWholeFile;
  system.list = [](const std::string& folder, std::vector<std::string>* names) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names->push_back(name);
    }
    closedir(dir);
    return true;
  };
  system.make = [](const std::string& folder, std::string* error) {
    if (mkdir(folder.c_str(), 0755) == 0) return true;
    // Kept at once, because the stat below may overwrite errno.
    int failure = errno;
    // Made meanwhile, by another set that started with this one.
    struct stat st {};
    if (failure == EEXIST && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    *error = strerror(failure);
    return false;
  };
  system.read = [](const std::string& path, size_t limit, std::string* text) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the fstat check then
    // refuses whatever is not a regular file.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool good = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    text->clear();
    char buffer[65536];
    while (good && text->size() <= limit) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) good = false;
      if (n <= 0) break;
      // Keeps at most one byte beyond the limit: with a limit of 100, a longer file gives 101
      // bytes, so the caller can tell it from one of exactly 100. Being too long is still a
      // successful read.
      text->append(buffer, std::min(size_t(n), limit + 1 - text->size()));
    }
    close(fd);
    return good;
  };
  system.stamp = [] {
    time_t now = time(nullptr);
    tm utc{};
    gmtime_r(&now, &utc);
    // tm counts years from 1900 and months from 0, so 124 and 2 become 2024 and 3. The time is
    // UTC.
    return marnoscope::results::RunStamp(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                                         utc.tm_sec);
  };
  system.processId = [] { return long(getpid()); };
  system.lock = TakeSetLock;
  system.unlock = ReleaseSetLock;
  system.create = [](const std::string& path, std::string* error) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // The descriptor is closed at once: what is left is an empty file that holds the name.
    if (fd >= 0) return close(fd), NewFile::kMade;
    if (errno == EEXIST) return NewFile::kTaken;
    *error = std::string("cannot create: ") + strerror(errno);
    return NewFile::kFailed;
  };
  return system;
}
