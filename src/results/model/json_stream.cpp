#include "results/model/json_stream.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

namespace marnoscope::results {
namespace {

// The bytes that need no escape: printable ASCII but the quote and
// backslash.
constexpr std::array<bool, 256> kPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7f; ++c) plain[size_t(c)] = c != '"' && c != '\\';
  return plain;
}();

}  // namespace

JsonStream::JsonStream(std::string* out, int indent, int depth)
    : out_(out), used_(out->size()), indent_(indent), depth_(depth) {}

JsonStream::~JsonStream() { Finish(); }

void JsonStream::Finish() {
  if (finished_) return;
  finished_ = true;
  out_->resize(used_);
}

void JsonStream::Drain(std::ostream& stream) {
  stream.write(out_->data(), std::streamsize(used_));
  used_ = 0;
}

void JsonStream::Grow(size_t bytes) { out_->resize(std::max(out_->size() * 2, used_ + bytes + 4096)); }





JsonStream& JsonStream::Key(std::string_view key) {
  BeforeValue();
  Quoted(key);
  Put(indent_ >= 0 ? std::string_view(": ") : std::string_view(":"));
  afterKey_ = true;
  return *this;
}

JsonStream& JsonStream::String(std::string_view text) {
  BeforeValue();
  Quoted(text);
  return *this;
}

void JsonStream::Quoted(std::string_view text) {
  // Copied and checked in one pass; most text needs no escape.
  char* to = Room(text.size() + 2);
  char* at = to;
  *at++ = '"';
  for (char c : text) {
    if (!kPlainBytes[static_cast<unsigned char>(c)]) {
      // Escapes and bytes beyond ASCII (checked and, where not UTF-8,
      // replaced) as nlohmann writes them: rare, so its serializer does it.
      Put(nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      return;
    }
    *at++ = c;
  }
  *at++ = '"';
  used_ += size_t(at - to);
}

JsonStream& JsonStream::Double(double value) {
  BeforeValue();
  if (!std::isfinite(value)) {
    Put("null");
    return *this;
  }
  char* to = Room(64);
  used_ += size_t(nlohmann::detail::to_chars(to, to + 64, value) - to);
  return *this;
}

JsonStream& JsonStream::Integer(int64_t value) {
  BeforeValue();
  char* to = Room(24);
  used_ += size_t(std::to_chars(to, to + 24, value).ptr - to);
  return *this;
}

JsonStream& JsonStream::Unsigned(uint64_t value) {
  BeforeValue();
  char* to = Room(24);
  used_ += size_t(std::to_chars(to, to + 24, value).ptr - to);
  return *this;
}

JsonStream& JsonStream::Bool(bool value) {
  BeforeValue();
  Put(value ? std::string_view("true") : std::string_view("false"));
  return *this;
}

JsonStream& JsonStream::Null() {
  BeforeValue();
  Put("null");
  return *this;
}

JsonStream& JsonStream::Raw(std::string_view json) {
  BeforeValue();
  Put(json);
  return *this;
}

}  // namespace marnoscope::results
