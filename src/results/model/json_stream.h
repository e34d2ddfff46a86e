// A JSON writer that appends straight to a string, for the documents whose
// members stand in a fixed order (runs, JSON Lines rows, fleet documents):
// no tree is built and torn down. Its bytes are those of nlohmann-json's
// dump of the same tree (an indent of 2, or none; bytes that are not UTF-8
// replaced; numbers in its shortest round-trip form; NaN and infinities as
// null), so a document may be written either way.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace marnoscope::results {

class JsonStream {
 public:
  // indent < 0: one line, no spaces (JSON Lines); else pretty, by `indent`.
  // `depth` is where the first value stands (a document written into a
  // larger one at that depth).
  // What is written is appended to *out, whose text is whole once the
  // stream has ended (Finish, or its end of life): till then *out may hold
  // room beyond it. Nothing may be written to *out but by the stream before
  // Finish.
  //
  // With kReuse, *out is a buffer kept from one document to the next (a
  // thread's, say): writing starts at its front, its size is never cut, so
  // that it is not made and zeroed anew for each; the text is Text().
  enum class Buffer { kAppend, kReuse };
  JsonStream(std::string* out, int indent, int depth = 0, Buffer buffer = Buffer::kAppend);
  ~JsonStream();
  JsonStream(const JsonStream&) = delete;
  JsonStream& operator=(const JsonStream&) = delete;
  void Finish();
  // Writes what *out holds to `stream` and empties it; the stream goes on
  // where it stood (a long document written a piece at a time).
  void Drain(std::ostream& stream);
  // What *out holds up to where the stream stands.
  std::string_view Text() const { return std::string_view(out_->data(), used_); }

  [[gnu::always_inline]] JsonStream& Object() { return Open('{'); }
  [[gnu::always_inline]] JsonStream& Array() { return Open('['); }
  // Closes the innermost object or array.
  [[gnu::always_inline]] JsonStream& End() {
    Level level = levels_.back();
    levels_.pop_back();
    if (!level.empty) NewLine(depth_ + int(levels_.size()));
    Put(level.close);
    return *this;
  }
  JsonStream& Key(std::string_view key);
  // A key written in the code, which is plain ASCII (no quote, backslash or
  // control character) and so is written as it stands.
  template <size_t N>
  [[gnu::always_inline]] JsonStream& Key(const char (&key)[N]) {
    BeforeValue();
    char* to = Room(N + 3);
    *to = '"';
    std::memcpy(to + 1, key, N - 1);  // of a size known here: no call
    std::memcpy(to + N, "\": ", 3);
    used_ += indent_ >= 0 ? N + 3 : N + 2;
    afterKey_ = true;
    return *this;
  }

  JsonStream& String(std::string_view text);
  // Text known to need no escape (the names of the model's subsystems and
  // units, printable ASCII), copied as it stands.
  [[gnu::always_inline]] JsonStream& PlainString(std::string_view text) {
    BeforeValue();
    char* to = Room(text.size() + 2);
    to[0] = '"';
    std::memcpy(to + 1, text.data(), text.size());
    to[text.size() + 1] = '"';
    used_ += text.size() + 2;
    return *this;
  }
  JsonStream& Double(double value);
  JsonStream& Integer(int64_t value);
  JsonStream& Unsigned(uint64_t value);
  JsonStream& Bool(bool value);
  JsonStream& Null();
  // A value already written as JSON (say, a record dumped once for many
  // rows): as it stands, without its indentation changed.
  JsonStream& Raw(std::string_view json);

  // Any value by its C++ type: text, a number (integral or not), a bool,
  // an optional (null where empty), a vector of such as an array.
  JsonStream& Value(const std::string& text) { return String(text); }
  JsonStream& Value(std::string_view text) { return String(text); }
  JsonStream& Value(const char* text) { return String(text); }
  JsonStream& Value(bool value) { return Bool(value); }
  template <typename T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, int> = 0>
  JsonStream& Value(T value) {
    if constexpr (std::is_floating_point_v<T>) return Double(value);
    else if constexpr (std::is_signed_v<T>) return Integer(value);
    else return Unsigned(value);
  }
  template <typename T>
  JsonStream& Value(const std::optional<T>& value) {
    return value ? Value(*value) : Null();
  }
  template <typename T>
  JsonStream& Value(const std::vector<T>& values) {
    Array();
    for (const T& v : values) Value(v);
    return End();
  }

  // Key(key).Value(value).
  template <typename K, typename T>
  JsonStream& Member(const K& key, const T& value) {
    Key(key);
    return Value(value);
  }

 private:
  [[gnu::always_inline]] JsonStream& Open(char bracket) {
    BeforeValue();
    Put(bracket);
    levels_.push_back({bracket == '{' ? '}' : ']'});
    return *this;
  }
  // Room for `bytes` more at the cursor. The string is kept longer than
  // what is written (Finish cuts it), so that short pieces are copied in
  // without a call per piece.
  [[gnu::always_inline]] char* Room(size_t bytes) {
    finished_ = false;
    if (used_ + bytes > out_->size()) Grow(bytes);
    return out_->data() + used_;
  }
  void Grow(size_t bytes);
  // The separator and indentation before a value: none after a key, else
  // that of an array's next element.
  [[gnu::always_inline]] void BeforeValue() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (!levels_.empty()) NextElement();
  }
  [[gnu::always_inline]] void NextElement() {
    Level& level = levels_.back();
    if (!level.empty) Put(',');
    level.empty = false;
    NewLine(depth_ + int(levels_.size()));
  }
  void Quoted(std::string_view text);
  void Escaped(std::string_view text);
  [[gnu::always_inline]] void Put(char c) {
    *Room(1) = c;
    ++used_;
  }
  [[gnu::always_inline]] void Put(std::string_view text) {
    std::memcpy(Room(text.size()), text.data(), text.size());
    used_ += text.size();
  }
  [[gnu::always_inline]] void NewLine(int depth) {
    if (indent_ < 0) return;
    size_t spaces = size_t(depth) * size_t(indent_);
    char* to = Room(spaces + 1);
    *to = '\n';
    std::memset(to + 1, ' ', spaces);
    used_ += spaces + 1;
  }

  struct Level {
    char close;
    bool empty = true;
  };
  std::string* out_;
  size_t used_;
  int indent_;
  int depth_;
  bool afterKey_ = false;
  bool finished_ = false;
  bool reuse_ = false;
  std::vector<Level> levels_;
};

}  // namespace marnoscope::results
