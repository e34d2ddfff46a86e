// The platform questions answered on Windows. Only one of them leaves a
// trace while it runs: whether a folder takes new files is found by
// creating one that the system removes as its handle closes.
#include "host/windows/windows_platform.h"

#include <windows.h>

#include <cstdio>

namespace {

// The drive prefix of a path as the volume reads take it: the path up to
// its first backslash ("C:" of "C:\Users\ann"); "" for a path that starts
// with one (a UNC path, "\\server\share").
std::string DrivePrefix(const std::string& path) {
  size_t end = path.find('\\');
  return path.substr(0, end == std::string::npos ? path.size() : end);
}

std::string RootOf(const std::string& path) {
  std::string prefix = DrivePrefix(path);
  return prefix.empty() ? "" : prefix + "\\";
}

// 100-nanosecond intervals since 1601 to nanoseconds since 1970.
int64_t UnixNanoseconds(const FILETIME& time) {
  int64_t ticks = (int64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (ticks - 116444736000000000LL) * 100;
}

std::string WithCode(const char* what, unsigned long code) {
  return std::string(what) + " (error " + std::to_string(code) + ": " + SystemMessage(code) + ")";
}

}  // namespace

std::string SystemMessage(unsigned long code) {
  char text[256] = "";
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                           sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.'))
    text[--n] = '\0';
  std::string message = n > 0 ? std::string(text) : "error " + std::to_string(code);
  size_t insert = message.find("%1");  // some messages expect the file name
  if (insert != std::string::npos) message.replace(insert, 2, "this file");
  return message;
}

std::string WindowsPlatform::CurrentDirectory() const {
  char path[32768];
  DWORD length = GetCurrentDirectoryA(sizeof path, path);
  if (length == 0 || length >= sizeof path) return "";
  return std::string(path, length);
}

// As the volume reads name it: "\\.\" and the drive prefix.
std::string WindowsPlatform::VolumeOfCurrentDirectory() const {
  std::string prefix = DrivePrefix(CurrentDirectory());
  return prefix.empty() ? "" : "\\\\.\\" + prefix;
}

std::string WindowsPlatform::VolumeReadersGroup(const std::string&) const { return ""; }

bool WindowsPlatform::Privileged() const {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                  elevation.TokenIsElevated != 0;
  CloseHandle(token);
  return elevated;
}

// A network share holds no volume of this machine; so does a drive that
// maps one (a drive letter of "net use").
std::string WindowsPlatform::DevicelessKind() const {
  std::string directory = CurrentDirectory();
  if (directory.rfind("\\\\", 0) == 0) return "a network share";
  std::string root = RootOf(directory);
  if (!root.empty() && GetDriveTypeA(root.c_str()) == DRIVE_REMOTE) return "a network drive";
  return "";
}

double WindowsPlatform::VolumeGiB() const {
  std::string root = RootOf(CurrentDirectory());
  ULARGE_INTEGER available{}, total{}, free{};
  if (root.empty() || !GetDiskFreeSpaceExA(root.c_str(), &available, &total, &free)) return -1;
  return double(total.QuadPart) / (1024.0 * 1024 * 1024);
}

std::string WindowsPlatform::WhyNotWritable(const std::string& directory) const {
  DWORD attributes = GetFileAttributesA(directory.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return WithCode("cannot be looked at", GetLastError());
  // A name no run uses, created and gone again with its handle.
  char probe[64];
  snprintf(probe, sizeof probe, "\\Marnoscope_probe_%lu.delete", static_cast<unsigned long>(GetCurrentProcessId()));
  HANDLE file = CreateFileA((directory + probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return "";
  }
  DWORD error = GetLastError();
  if (error == ERROR_WRITE_PROTECT) return WithCode("is on a write-protected volume", error);
  if (error == ERROR_FILE_EXISTS) return "";
  return WithCode("is not writable by this user", error);
}

std::string WindowsPlatform::WhyNotOpened(const std::string& name) const {
  DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a folder";
    if (attributes & FILE_ATTRIBUTE_READONLY) return "it is read-only";
    return "it could not be opened";
  }
  DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
    return "error " + std::to_string(error) + ": " + SystemMessage(error);
  size_t slash = name.find_last_of("\\/");
  std::string folder = slash == std::string::npos ? "." : name.substr(0, slash == 0 ? 1 : slash);
  DWORD folderAttributes = GetFileAttributesA(folder.c_str());
  if (folderAttributes == INVALID_FILE_ATTRIBUTES) {
    DWORD folderError = GetLastError();
    if (folderError == ERROR_FILE_NOT_FOUND || folderError == ERROR_PATH_NOT_FOUND)
      return "its folder " + folder + " does not exist";
    return "its folder " + folder + ": error " + std::to_string(folderError) + ": " + SystemMessage(folderError);
  }
  std::string why = WhyNotWritable(folder);
  return why.empty() ? "it could not be created" : "its folder " + folder + " " + why;
}

// A job object can cap the memory of the processes in it.
std::string WindowsPlatform::MemoryLimits() const {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits, sizeof limits, nullptr))
    return "";
  DWORD flags = limits.BasicLimitInformation.LimitFlags;
  char text[128];
  if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) {
    snprintf(text, sizeof text, "the job of this process allows it %lu MiB",
             static_cast<unsigned long>(limits.ProcessMemoryLimit >> 20));
    return text;
  }
  if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY) {
    snprintf(text, sizeof text, "the job of this process allows its processes %lu MiB together",
             static_cast<unsigned long>(limits.JobMemoryLimit >> 20));
    return text;
  }
  return "";
}

std::string WindowsPlatform::ThreadLimits() const {
  JOBOBJECT_BASIC_LIMIT_INFORMATION limits{};
  if (!QueryInformationJobObject(nullptr, JobObjectBasicLimitInformation, &limits, sizeof limits, nullptr))
    return "";
  if (!(limits.LimitFlags & JOB_OBJECT_LIMIT_ACTIVE_PROCESS)) return "";
  return "the job of this process allows " + std::to_string(limits.ActiveProcessLimit) + " processes";
}

bool WindowsPlatform::ReadRegularFile(const std::string& name, std::string* text) const {
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  bool regular = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
                 !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  char buffer[8192];
  while (regular && text->size() < (1 << 20)) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr) || n == 0) break;
    text->append(buffer, n);
  }
  CloseHandle(file);
  return regular;
}

ReportFileState WindowsPlatform::ReportFileAfter(const std::string& name, int64_t startedNs,
                                                 std::string* owner) const {
  owner->clear();
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data)) return ReportFileState::kMissing;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return ReportFileState::kLink;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ReportFileState::kDirectory;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return ReportFileState::kNotAFile;
  // File times count in 100 ns, and some file systems keep them coarser
  // still (FAT: 2 s): a time within that of the start counts as this run's.
  if (UnixNanoseconds(data.ftLastWriteTime) + 2000000000LL < startedNs) return ReportFileState::kNotReplaced;
  return ReportFileState::kWritten;
}
