// The file calls of file_names.h on Windows: UTF-16 ones.
#include "system/file_names.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

std::string Narrow(const wchar_t* wide) {
  // The length -1 makes the count include the terminating zero, so 1 means an empty name and 0 a
  // failure.
  int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return "";
  std::string text(static_cast<size_t>(size - 1), '\0');
  // For "ab" size is 3 and text holds 2, so the third byte written is the zero on the string's own
  // terminator.
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], size, nullptr, nullptr);
  return text;
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return L"";
  // With an explicit length no terminator is counted, so size fits the string exactly.
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
  return wide;
}

}  // namespace

std::FILE* OpenToRead(const std::string& name) { return _wfopen(Wide(name).c_str(), L"rb"); }

int CreateExclusive(const std::string& name) {
  // _O_EXCL makes the call fail if the name already exists, and _O_BINARY keeps "\n" from becoming
  // CRLF.
  return _wopen(Wide(name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

long WriteSome(int fd, const char* data, size_t size) { return _write(fd, data, static_cast<unsigned>(size)); }

int CloseFile(int fd) { return _close(fd); }

// Windows' rename does not replace an existing file.
bool RenameOver(const std::string& from, const std::string& to) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  // MoveFileExW leaves errno alone, so every failure is reported as EACCES.
  errno = EACCES;
  return false;
}

void RemoveFile(const std::string& name) { _wremove(Wide(name).c_str()); }

bool ListFolder(const std::string& name, std::vector<FolderEntry>* entries) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((Wide(name) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // No match counts as an empty listing and returns true; other errors become ENOENT and false.
    errno = GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : ENOENT;
    return errno == 0;
  }
  // FindFirstFileW has already filled in the first entry, and continue still runs the
  // FindNextFileW condition.
  do {
    std::string entry = Narrow(found.cFileName);
    if (entry == "." || entry == "..") continue;
    FolderEntry e;
    e.name = entry;
    e.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    e.file = !e.folder && !(found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
    entries->push_back(std::move(e));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

bool IsFolder(const std::string& name) {
  DWORD attributes = GetFileAttributesW(Wide(name).c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so the folder bit alone would accept a missing name.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
