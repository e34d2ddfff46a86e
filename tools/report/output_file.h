// Where a subcommand's output goes: standard output, or (-o FILE) a file
// written all or nothing, streamed through a new name beside it that then
// replaces it, so that a failure leaves no half-written file.
#pragma once

#include <memory>
#include <ostream>
#include <string>

class Output {
 public:
  // "" is standard output.
  explicit Output(std::string path);
  // A file begun and not finished is removed.
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The stream to write to; for a file, the new name is made at the first
  // call (a failure to make it is said then, and Finish fails).
  std::ostream& Stream();
  // The file moved over its name. False, with one message on standard
  // error, where it could not be written.
  bool Finish();

 private:
  class FileBuffer;
  std::string path_, temporary_;
  std::unique_ptr<FileBuffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
  bool failed_ = false, finished_ = false;
};

// `content` written whole to `path` (Output). False, with one message on
// standard error, on failure.
bool WriteFileWhole(const std::string& path, const std::string& content);
