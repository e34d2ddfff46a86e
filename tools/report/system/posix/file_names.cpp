// The file calls of file_names.h on POSIX: the plain ones.
#include "system/file_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::FILE* OpenToRead(const std::string& name) { return std::fopen(name.c_str(), "rb"); }

// O_EXCL makes an existing name fail with EEXIST, on which Output::Stream tries another. The umask
// narrows 0666.
int CreateExclusive(const std::string& name) { return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

long WriteSome(int fd, const char* data, size_t size) { return static_cast<long>(write(fd, data, size)); }

int CloseFile(int fd) { return close(fd); }

bool RenameOver(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

void RemoveFile(const std::string& name) { std::remove(name.c_str()); }

bool ListFolder(const std::string& name, std::vector<FolderEntry>* entries) {
  DIR* dir = opendir(name.c_str());
  if (!dir) return false;
  // readdir returns null both at the end and on failure; only errno tells them apart.
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
    FolderEntry e;
    e.name = entry->d_name;
    struct stat st;
    // stat follows links. Where it fails, as for a dangling link, the entry is still listed with
    // both flags false.
    if (stat((name + "/" + e.name).c_str(), &st) == 0) {
      e.folder = S_ISDIR(st.st_mode);
      e.file = S_ISREG(st.st_mode);
    }
    entries->push_back(std::move(e));
    // A failed stat leaves errno set, which would make a normal end look like a read error.
    errno = 0;
  }
  // Saved because closedir may change errno.
  int error = errno;
  closedir(dir);
  errno = error;
  return error == 0;
}

bool IsFolder(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
