// The file calls of file_names.h on POSIX: the plain ones.
#include "system/file_names.h"

#include <fcntl.h>
#include <unistd.h>

// Thin wrappers over the system calls that leave errno as the call set it, for WriteFileWhole to
// read.
std::FILE* OpenToRead(const std::string& name) { return std::fopen(name.c_str(), "rb"); }

// A taken name fails with EEXIST, on which WriteFileWhole tries another; the umask trims 0666.
int CreateExclusive(const std::string& name) { return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

long WriteSome(int fd, const char* data, size_t size) { return static_cast<long>(write(fd, data, size)); }

int CloseFile(int fd) { return close(fd); }

bool RenameOver(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

void RemoveFile(const std::string& name) { std::remove(name.c_str()); }
