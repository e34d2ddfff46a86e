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

// Whether none of the eight bytes of `word` needs an escape: no byte below
// 0x20, from 0x7f, nor a quote or backslash (each "any byte below n" test
// exact, as a whole, for n up to 0x80).
bool PlainWord(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  auto below = [&](uint64_t w, uint64_t n) { return (w - kOnes * n) & ~w & kHigh; };
  const uint64_t quote = word ^ (kOnes * '"'), backslash = word ^ (kOnes * '\\'), del = word ^ (kOnes * 0x7f);
  return !((word & kHigh) | below(word, 0x20) | below(quote, 1) | below(backslash, 1) | below(del, 1));
}

// A number read from a result, like 1234.56 or 0.075, written without the
// shortest-digits search: the decimal of at most six places and fifteen
// digits that lies within an eighth of a unit in the last place of `value`.
// Decimals of fewer digits are at least a tenth of its last place away,
// many units, so it is the one shortest form, and well inside the interval
// that nlohmann's Grisu2 searches: the same digits, in the same fixed form
// (which nlohmann uses from 1e-4 up to 1e15). Null where there is no such
// decimal; the caller then searches.
char* ShortDecimal(char* to, double value) {
  const double a = std::fabs(value);
  if (!(a >= 1e-3 && a < 1e9)) return nullptr;
  uint64_t bits;
  std::memcpy(&bits, &a, 8);
  ++bits;
  double above;
  std::memcpy(&above, &bits, 8);
  // In millionths, one test for every number of places: the exact
  // a * 10^6 - whole, rounded once. Most numbers that are not such decimals
  // are far from one, and the rounded product tells without it (its error
  // is at most half its unit, within two of a's units times 10^6).
  const double unit = (above - a) * 1e6, scaled = a * 1e6;
  const double whole = double(int64_t(scaled + 0.5));  // near enough: the test is exact
  if (std::fabs(scaled - whole) > 2 * unit) return nullptr;
  if (std::fabs(std::fma(a, 1e6, -whole)) > unit / 8) return nullptr;
  int64_t digits = int64_t(whole);
  int places = 6;
  while (digits % 10 == 0) {
    digits /= 10;
    if (--places == 0) return nullptr;  // a whole number's neighbour: the search decides
  }
  if (value < 0) *to++ = '-';
  int64_t scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  to = std::to_chars(to, to + 24, digits / scale).ptr;
  *to++ = '.';
  int64_t fraction = digits % scale;
  for (int i = places - 1; i >= 0; --i, fraction /= 10) to[i] = char('0' + fraction % 10);
  return to + places;
}

}  // namespace

JsonStream::JsonStream(std::string* out, int indent, int depth, Buffer buffer)
    : out_(out), used_(buffer == Buffer::kReuse ? 0 : out->size()), indent_(indent), depth_(depth),
      reuse_(buffer == Buffer::kReuse) {
  levels_.reserve(16);
}

JsonStream::~JsonStream() { Finish(); }

void JsonStream::Finish() {
  if (finished_ || reuse_) return;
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
  // Copied and checked in one pass, eight bytes at a time; most text needs
  // no escape.
  const size_t n = text.size();
  char* to = Room(n + 2);
  *to = '"';
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (!PlainWord(word)) return Escaped(text);
    std::memcpy(to + 1 + i, &word, 8);
  }
  for (; i < n; ++i) {
    if (!kPlainBytes[static_cast<unsigned char>(text[i])]) return Escaped(text);
    to[1 + i] = text[i];
  }
  to[n + 1] = '"';
  used_ += n + 2;
}

// Escapes and bytes beyond ASCII (checked and, where not UTF-8, replaced)
// as nlohmann writes them: rare, so its serializer does it.
void JsonStream::Escaped(std::string_view text) {
  Put(nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

JsonStream& JsonStream::Double(double value) {
  BeforeValue();
  if (!std::isfinite(value)) {
    Put("null");
    return *this;
  }
  char* to = Room(64);
  // A whole number of at most 15 digits is its own shortest form, which
  // nlohmann writes with ".0": the common case, without the search.
  if (std::fabs(value) < 1e15 && double(int64_t(value)) == value && !(value == 0 && std::signbit(value))) {
    char* end = std::to_chars(to, to + 24, int64_t(value)).ptr;
    std::memcpy(end, ".0", 2);
    used_ += size_t(end + 2 - to);
    return *this;
  }
  if (char* end = ShortDecimal(to, value)) {
    used_ += size_t(end - to);
    return *this;
  }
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
