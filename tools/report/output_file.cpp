// An output file written all or nothing.
#include "output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <random>
#include <streambuf>
#include <vector>

#include "system/file_names.h"

// A stream buffer over a descriptor: a megabyte at a time, the first error
// kept.
class Output::FileBuffer : public std::streambuf {
 public:
  // The put area spans the whole buffer, so small writes only copy into memory until 1048576 bytes
  // wait; then the stream calls overflow.
  explicit FileBuffer(int fd) : fd_(fd), buffer_(1 << 20) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  int error() const { return error_; }
  // Flushed and closed: the first error, or 0.
  int Close() {
    // Draining comes first because bytes still in the buffer need the open descriptor. A close
    // error is kept only if no write failed before it.
    Drain();
    if (CloseFile(fd_) != 0 && error_ == 0) error_ = errno;
    // Marks the descriptor as gone, so the destructor does not close it a second time.
    fd_ = -1;
    return error_;
  }
  ~FileBuffer() override {
    if (fd_ >= 0) CloseFile(fd_);
  }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    // An eof argument asks for a flush alone; any other character goes into the room Drain has
    // just made.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    const char* at = pbase();
    while (error_ == 0 && at < pptr()) {
      long n = WriteSome(fd_, at, size_t(pptr() - at));
      if (n < 0 && errno == EINTR) continue;
      // A write of 0 bytes sets no errno, so it counts as EIO; otherwise the loop would never
      // advance.
      if (n <= 0) error_ = n < 0 ? errno : EIO;
      else at += n;
    }
    // The buffer is emptied even after an error. Since error_ stays set, later calls write nothing
    // and return false.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
  }

  int fd_;
  std::vector<char> buffer_;
  int error_ = 0;
};

Output::Output(std::string path) : path_(std::move(path)) {}

Output::~Output() {
  if (buffer_ && !finished_) {
    buffer_->Close();
    RemoveFile(temporary_);
  }
}

std::ostream& Output::Stream() {
  if (path_.empty()) return std::cout;
  if (stream_) return *stream_;
  // A fresh name beside the target, created exclusively (never an existing
  // file or link), so that the rename stays within one file system.
  std::random_device random;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary_ = path_ + ".tmp" + std::to_string(random() % 1000000000);
    fd = CreateExclusive(temporary_);
    // Only a name already taken is worth another try.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    std::cerr << "marnoscope-report: " << path_ << ": cannot create: " << std::strerror(errno) << '\n';
    failed_ = true;
    stream_ = std::make_unique<std::ostream>(nullptr);  // writes nowhere
    return *stream_;
  }
  buffer_ = std::make_unique<FileBuffer>(fd);
  stream_ = std::make_unique<std::ostream>(buffer_.get());
  return *stream_;
}

bool Output::Finish() {
  if (path_.empty()) return true;
  // Creates the file even if nothing was written, so an empty result still replaces the target.
  Stream();
  if (failed_) return false;
  int error = buffer_->Close();
  // The rename waits for a flush and close without error; until then the old target is untouched.
  if (error == 0 && !RenameOver(temporary_, path_)) error = errno;
  finished_ = true;
  if (error == 0) return true;
  RemoveFile(temporary_);
  std::cerr << "marnoscope-report: " << path_ << ": cannot write: " << std::strerror(error) << '\n';
  return false;
}

bool WriteFileWhole(const std::string& path, const std::string& content) {
  Output output(path);
  output.Stream().write(content.data(), std::streamsize(content.size()));
  return output.Finish();
}
