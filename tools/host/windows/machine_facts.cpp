// The machine record on Windows, from Windows' own interfaces: the
// computer's name, the version that ntdll reports, the registry's product
// name and BIOS values, the processor and memory counts, the firmware's
// SMBIOS table (GetSystemFirmwareTable), the volume that holds the current
// directory (its file system, size, and the disk's model and seek penalty),
// and the processor as the DLL's CPUID report reads it. What cannot be
// read stays empty.
#include "host/windows/machine_facts.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "host/core/machine_command.h"
#include "host/core/smbios.h"
#include "host/core/whole_file.h"
#include "host/windows/child_run.h"
#include "host/windows/set_lock.h"
#include "host/windows/windows_platform.h"
#include "results/model/machine_folder.h"
#include "results/reading/parser.h"

using namespace marnoscope::results;

namespace {

// The type filter makes a value of another registry type fail like a missing one, and so does text
// that does not fit the 512 bytes. Trailing spaces are cut, and a value left empty by that counts
// as not there, so a caller gets either real text or nullopt.
std::optional<std::string> RegistryText(HKEY root, const char* key, const char* value) {
  char text[512];
  DWORD size = sizeof text;
  if (RegGetValueA(root, key, value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) return std::nullopt;
  std::string s(text);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (s.empty()) return std::nullopt;
  return s;
}

// RtlGetVersion is looked up at run time in ntdll, which is loaded in every Windows process, so no
// reference is taken or released. Unlike GetVersionEx, its answer does not depend on the program's
// manifest. Version 10, 0 and build 19045 become "Windows NT 10.0.19045".
std::optional<std::string> Kernel() {
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  auto get = ntdll ? reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                   : nullptr;
  OSVERSIONINFOW version{};
  // The call reads this size to know which structure it was given, so it must be set first.
  version.dwOSVersionInfoSize = sizeof version;
  if (!get || get(&version) != 0) return std::nullopt;
  return "Windows NT " + std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion) + "." +
         std::to_string(version.dwBuildNumber);
}

// The DLL's CPUID report, made by a child run in a private folder of its
// own, so that the Marnoscope.txt of the current directory stays as it is.
std::optional<CpuidReport> DllCpuidReport() {
  char base[MAX_PATH], here[MAX_PATH];
  // The temporary path ends in a backslash, so the folder's name is appended to it directly below.
  if (!GetTempPathA(sizeof base, base) || !GetCurrentDirectoryA(sizeof here, here)) return std::nullopt;
  std::string folder;
  // A name already taken, perhaps left by an earlier process with the same id, moves on to the
  // next number. Another error would come back for each name, so it ends the loop at once.
  for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
    std::string name = std::string(base) + "marnoscope-machine-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(attempt);
    if (CreateDirectoryA(name.c_str(), nullptr)) folder = name;
    else if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  if (folder.empty()) return std::nullopt;
  std::optional<CpuidReport> report;
  // Both handles must be inheritable: StartChild hands the event over as a number in an
  // environment variable, which means something in the child only if the handle was inherited.
  // Nothing here sets the event, so the child runs to its own end.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE stop = CreateEventA(&inherited, TRUE, FALSE, nullptr);
  // The DLL greets on standard output, which may carry the record.
  HANDLE quiet = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0,
                             nullptr);
  // The child starts in this process's current directory, which is how its Marnoscope.txt lands in
  // the private folder. The directory belongs to the whole process: until it is set back, relative
  // paths on other threads lead here too.
  if (stop && quiet != INVALID_HANDLE_VALUE && SetCurrentDirectoryA(folder.c_str())) {
    ChildStreams streams;
    streams.output = quiet;
    PROCESS_INFORMATION child{};
    DWORD error = 0;
    if (StartChild("cpuid", stop, streams, &child, &error)) {
      // The file is read only after the child has ended, when its lines are complete. The exit
      // status is not consulted; what counts is whether the parser finds a report.
      WaitForSingleObject(child.hProcess, INFINITE);
      CloseHandle(child.hThread);
      CloseHandle(child.hProcess);
      std::ifstream in("Marnoscope.txt", std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      // Windows does not delete a file that is still held open without delete sharing, so the
      // stream is closed before DeleteFileA.
      in.close();
      Run run = ParseText(text.str(), "Marnoscope.txt");
      if (run.cpuid && !run.cpuid->noCpuid) report = run.cpuid;
      DeleteFileA("Marnoscope.txt");
    }
    // This must come before RemoveDirectoryA below, since a folder that is a process's current
    // directory cannot be removed. It also has to happen whether or not the child started.
    SetCurrentDirectoryA(here);
  }
  if (quiet != INVALID_HANDLE_VALUE) CloseHandle(quiet);
  if (stop) CloseHandle(stop);
  RemoveDirectoryA(folder.c_str());
  return report;
}

// The CPUID report goes in first and the counts from Windows after it, so where Windows gives a
// count, that one stands. A count that cannot be had leaves its field as it was.
void AddProcessor(Machine& machine) {
  MachineProcessor& p = machine.processor;
  if (std::optional<CpuidReport> report = DllCpuidReport()) TakeCpuidReport(*report, &p);
  DWORD logical = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (logical > 0) p.logicalProcessors = logical;
  DWORD size = 0;
  // Asked without a buffer, the call fails but stores the number of bytes needed; the second call
  // fills a buffer of that size.
  GetLogicalProcessorInformationEx(RelationProcessorPackage, nullptr, &size);
  if (size > 0) {
    std::string buffer(size, '\0');
    auto* info = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(&buffer[0]);
    if (GetLogicalProcessorInformationEx(RelationProcessorPackage, info, &size)) {
      int64_t packages = 0;
      // The entries differ in length, so each one's own Size leads to the next. There is one entry
      // per package: two of them give sockets = 2.
      for (DWORD at = 0; at < size;) {
        auto* entry = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(&buffer[at]);
        // A Size of zero would keep `at` in place and the loop would not end.
        if (entry->Size == 0) break;
        if (entry->Relationship == RelationProcessorPackage) ++packages;
        at += entry->Size;
      }
      if (packages > 0) p.sockets = packages;
    }
  }
}

std::optional<std::vector<MemoryModule>> MemoryModules(bool withIds) {
  const DWORD kRsmb = 'R' << 24 | 'S' << 16 | 'M' << 8 | 'B';
  UINT size = GetSystemFirmwareTable(kRsmb, 0, nullptr, 0);
  // Zero means the call failed, and eight bytes or fewer hold the header with no table behind it.
  if (size <= 8) return std::nullopt;
  std::string raw(size, '\0');
  if (GetSystemFirmwareTable(kRsmb, 0, &raw[0], size) != size) return std::nullopt;
  // RawSMBIOSData: four version bytes and the table's length, then the table.
  return SmbiosMemoryModules(raw.substr(8), withIds);
}

// The disk's model and seek penalty, asked of the volume's device.
void AddDisk(MachineVolume& v, const std::string& device) {
  // Access 0 asks for neither reading nor writing, which is enough for these queries and needs no
  // administrator rights.
  HANDLE volume = CreateFileA(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (volume == INVALID_HANDLE_VALUE) return;
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  char buffer[1024] = {};
  DWORD got = 0;
  if (DeviceIoControl(volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer, sizeof buffer, &got,
                      nullptr) &&
      got >= sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
    auto* descriptor = reinterpret_cast<STORAGE_DEVICE_DESCRIPTOR*>(buffer);
    // The offset counts from the start of the buffer. Zero means that the device names no product,
    // and an offset at or past `got` would point beyond what was returned.
    if (descriptor->ProductIdOffset && descriptor->ProductIdOffset < got) {
      std::string model(buffer + descriptor->ProductIdOffset);
      while (!model.empty() && model.back() == ' ') model.pop_back();
      if (!model.empty()) v.model = model;
    }
  }
  // The same query is sent again with only the property changed. If the device does not answer it,
  // `rotational` stays unset, which is different from false.
  query.PropertyId = StorageDeviceSeekPenaltyProperty;
  DEVICE_SEEK_PENALTY_DESCRIPTOR penalty{};
  if (DeviceIoControl(volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &penalty, sizeof penalty, &got,
                      nullptr) &&
      got >= sizeof penalty)
    v.rotational = penalty.IncursSeekPenalty != FALSE;
  CloseHandle(volume);
}

void AddVolume(Machine& machine) {
  MachineVolume& v = machine.volume;
  char root[MAX_PATH];
  // This gives the root of the volume that holds the current directory, such as "C:\", with the
  // trailing backslash that GetVolumeInformationA requires.
  if (!GetVolumePathNameA(".", root, sizeof root)) return;
  char fileSystem[MAX_PATH + 1] = {};
  if (GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, fileSystem, sizeof fileSystem) &&
      fileSystem[0])
    v.fileSystem = fileSystem;
  ULARGE_INTEGER total{};
  // Where disk quotas apply, this total is the user's share and may be smaller than the volume.
  if (GetDiskFreeSpaceExA(root, nullptr, &total, nullptr)) v.sizeBytes = int64_t(total.QuadPart);
  // A drive letter's volume: \\.\C:
  std::string drive = root;
  // "C:\" becomes the device "\\.\C:". The trailing backslash is left out because with it the name
  // would mean the root folder, not the volume. A network root such as "\\server\share\" has no
  // colon in second place and gets no device.
  if (drive.size() >= 2 && drive[1] == ':') {
    v.device = "\\\\.\\" + drive.substr(0, 2);
    AddDisk(v, *v.device);
  }
}

}  // namespace

// AddProcessor changes the current directory for a while and AddVolume describes the volume of
// that directory, so the two must not overlap. Each fact is gathered on its own: one that fails
// leaves its field unset and the rest go on.
Machine WindowsMachine(bool withIds) {
  Machine machine;
  char name[256];
  DWORD size = sizeof name;
  // `size` goes in as the buffer's size and comes back as the name's length without the
  // terminator.
  if (GetComputerNameExA(ComputerNameDnsHostname, name, &size) && size > 0) machine.hostName = std::string(name, size);
  machine.osName = RegistryText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName");
  machine.kernel = Kernel();
  AddProcessor(machine);
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  if (GlobalMemoryStatusEx(&memory)) machine.memory.totalBytes = int64_t(memory.ullTotalPhys);
  ULONG highest = 0;
  // Nodes are numbered from 0, so a highest number of 0 means one node.
  if (GetNumaHighestNodeNumber(&highest)) machine.memory.numaNodes = int64_t(highest) + 1;
  machine.memory.modules = MemoryModules(withIds);
  AddVolume(machine);
  const char* bios = "HARDWARE\\DESCRIPTION\\System\\BIOS";
  machine.firmware.vendor = RegistryText(HKEY_LOCAL_MACHINE, bios, "BIOSVendor");
  machine.firmware.version = RegistryText(HKEY_LOCAL_MACHINE, bios, "BIOSVersion");
  machine.firmware.date = RegistryText(HKEY_LOCAL_MACHINE, bios, "BIOSReleaseDate");
  if (withIds) {
    MachineIds ids;
    ids.machineId = RegistryText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid");
    machine.ids = ids;
  }
  return machine;
}

// Supplies the Windows calls, while WriteWholeFileWith decides when each is made. The lambdas are
// copied into `calls`, so the handle sits behind a shared pointer: create, write and close all see
// the same one.
bool WriteWholeFile(const std::string& path, const std::string& text, std::string* error) {
  auto file = std::make_shared<HANDLE>(INVALID_HANDLE_VALUE);
  NewFileCalls calls;
  calls.processId = long(GetCurrentProcessId());
  calls.create = [file](const std::string& name, bool* taken) {
    *file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    *taken = *file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS;
    return *file != INVALID_HANDLE_VALUE;
  };
  calls.write = [file](const char* data, size_t size) {
    DWORD written = 0;
    // A write that took only part of the bytes counts as failed.
    return WriteFile(*file, data, DWORD(size), &written, nullptr) && written == size;
  };
  calls.close = [file] { return CloseHandle(*file) != 0; };
  // MoveFileEx replaces a link itself, never what it points at.
  calls.replace = [](const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  };
  calls.remove = [](const std::string& name) { DeleteFileA(name.c_str()); };
  // This reads the thread's last error, so it has to be called before another system call replaces
  // the value.
  calls.lastError = [] { return SystemMessage(GetLastError()); };
  return WriteWholeFileWith(calls, path, text, error);
}

namespace {

// The names in a folder, "." and ".." left out; false where it is no folder.
bool ListFolderNames(const std::string& folder, std::vector<std::string>* names) {
  DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  // A folder without a single entry, as the root of an empty drive can be, is a success with no
  // names.
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    std::string name = found.cFileName;
    if (name != "." && name != "..") names->push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}

// Makes the folder, or finds it made meanwhile, by another set that
// started with this one.
bool MakeFolder(const std::string& folder, std::string* error) {
  if (CreateDirectoryA(folder.c_str(), nullptr)) return true;
  // Kept at once, because GetFileAttributesA below may overwrite it. A plain file of this name
  // also gives ERROR_ALREADY_EXISTS, hence the look at the attributes.
  DWORD failure = GetLastError();
  DWORD attributes = GetFileAttributesA(folder.c_str());
  if (failure == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return true;
  *error = SystemMessage(failure);
  return false;
}

// At most `limit` + 1 bytes of a regular file, never through a link.
bool ReadAtMost(const std::string& path, size_t limit, std::string* text) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return false;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  text->clear();
  char buffer[65536];
  DWORD n = 0;
  bool good = true;
  // The one byte over the limit lets a caller tell a file that is too long from one that just
  // fits: with a limit of 100, a file of 500 bytes yields 101 and one of 100 yields 100.
  while (text->size() <= limit && (good = ReadFile(file, buffer, sizeof buffer, &n, nullptr)) && n > 0)
    text->append(buffer, std::min(size_t(n), limit + 1 - text->size()));
  CloseHandle(file);
  return good;
}

// A run's file, made new: taken where the name is someone else's.
NewFile CreateRunFileNew(const std::string& path, std::string* error) {
  // CREATE_NEW checks for the name and makes the file in one step, so of two processes that try
  // the same name only one gets kMade.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // The handle is closed straight away; the empty file left behind is what holds the name.
  if (file != INVALID_HANDLE_VALUE) return CloseHandle(file), NewFile::kMade;
  DWORD failure = GetLastError();
  if (failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS) return NewFile::kTaken;
  *error = "cannot create: " + SystemMessage(failure);
  return NewFile::kFailed;
}

}  // namespace

// The two ways of making a file differ: `writeWhole` replaces what has the name, while `create`
// leaves it alone and reports it as taken.
RunFolderSystem WindowsRunFolderSystem() {
  RunFolderSystem system;
  system.facts = WindowsMachine;
  system.writeWhole = WriteWholeFile;
  system.list = ListFolderNames;
  system.make = MakeFolder;
  system.read = ReadAtMost;
  system.stamp = [] {
    SYSTEMTIME now{};
    // The stamp is made from UTC, so it does not jump with time zones or daylight saving.
    GetSystemTime(&now);
    return marnoscope::results::RunStamp(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
  };
  system.processId = [] { return long(GetCurrentProcessId()); };
  system.lock = TakeSetLock;
  system.unlock = ReleaseSetLock;
  system.create = CreateRunFileNew;
  return system;
}
