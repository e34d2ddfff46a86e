// An output file written all or nothing.
#include "output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <random>

#include "system/file_names.h"

bool WriteFileWhole(const std::string& path, const std::string& content) {
  // A fresh name beside the target, created exclusively (never an existing
  // file or link), so that the rename stays within one file system.
  std::random_device random;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = path + ".tmp" + std::to_string(random() % 1000000000);
    fd = CreateExclusive(temporary);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    std::cerr << "marnoscope-report: " << path << ": cannot create: " << std::strerror(errno) << '\n';
    return false;
  }
  size_t done = 0;
  int error = 0;
  while (done < content.size()) {
    long n = WriteSome(fd, content.data() + done, std::min<size_t>(content.size() - done, 1 << 20));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (CloseFile(fd) != 0 && error == 0) error = errno;
  if (error == 0 && !RenameOver(temporary, path)) error = errno;
  if (error == 0) return true;
  RemoveFile(temporary);
  std::cerr << "marnoscope-report: " << path << ": cannot write: " << std::strerror(error) << '\n';
  return false;
}
