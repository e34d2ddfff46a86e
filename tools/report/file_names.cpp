// The file calls of file_names.h: UTF-16 ones on Windows, the plain ones
// elsewhere.
#include "file_names.h"

#include <cerrno>
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#endif

#ifdef _WIN32

namespace {

// Opens, creates, renames and removes files by name, so that callers need no platform code. On
// Windows the names are taken as UTF-8 and converted to UTF-16 just before each call, and
// Utf8Arguments converts the command line the other way; elsewhere the bytes pass unchanged.
// Failures of creating and renaming are left in errno for the caller's message.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return L"";
  // The first call has no buffer and only returns the length needed; the second fills the string.
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
  return wide;
}

std::string Utf8(const wchar_t* wide) {
  // With length -1 the count includes the terminating zero: "abc" gives 4, an empty string 1 and a
  // failed conversion 0.
  int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return "";
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], size, nullptr, nullptr);
  text.pop_back();  // the terminating zero
  return text;
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(Utf8(argv[i]));
  return arguments;
}

std::FILE* OpenToRead(const std::string& name) { return _wfopen(Wide(name).c_str(), L"rb"); }

int CreateExclusive(const std::string& name) {
  return _wopen(Wide(name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

// Windows' rename does not replace an existing file.
bool RenameOver(const std::string& from, const std::string& to) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  // MoveFileExW does not report through errno, which callers read, so a fixed value is set
  // whatever the cause was.
  errno = EACCES;
  return false;
}

void RemoveFile(const std::string& name) { _wremove(Wide(name).c_str()); }

#else

std::FILE* OpenToRead(const std::string& name) { return std::fopen(name.c_str(), "rb"); }

// O_EXCL refuses a name that exists, even as a symbolic link, and O_CLOEXEC keeps the descriptor
// from programs started later.
int CreateExclusive(const std::string& name) { return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

bool RenameOver(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

void RemoveFile(const std::string& name) { std::remove(name.c_str()); }

#endif
