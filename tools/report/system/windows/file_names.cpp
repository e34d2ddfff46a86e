// The file calls of file_names.h on Windows: UTF-16 ones.
#include "system/file_names.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

// Each call turns its UTF-8 name into UTF-16 through Wide and uses the wide form of the C or
// Windows function, reporting failure through errno as callers expect.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return L"";
  // Given a length, the call counts no terminating zero: two bytes of "é" give size 1.
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
  return wide;
}

}  // namespace

std::FILE* OpenToRead(const std::string& name) { return _wfopen(Wide(name).c_str(), L"rb"); }

int CreateExclusive(const std::string& name) {
  // Without _O_BINARY each line feed would be written as CR LF.
  return _wopen(Wide(name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

long WriteSome(int fd, const char* data, size_t size) { return _write(fd, data, static_cast<unsigned>(size)); }

int CloseFile(int fd) { return _close(fd); }

// Windows' rename does not replace an existing file.
bool RenameOver(const std::string& from, const std::string& to) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  // MoveFileExW does not set errno, which WriteFileWhole reads for its message.
  errno = EACCES;
  return false;
}

void RemoveFile(const std::string& name) { _wremove(Wide(name).c_str()); }
