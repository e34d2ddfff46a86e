// Text from outside made fit to show (label_text.h).
#include "results/model/label_text.h"

#include <cstdint>

namespace marnoscope::results {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
size_t Utf8Length(std::string_view text) {
  unsigned char c = static_cast<unsigned char>(text[0]);
  size_t length;
  uint32_t lowest;
  if (c < 0x80) return 1;
  if (c >= 0xc2 && c <= 0xdf) length = 2, lowest = 0x80;
  else if (c >= 0xe0 && c <= 0xef) length = 3, lowest = 0x800;
  else if (c >= 0xf0 && c <= 0xf4) length = 4, lowest = 0x10000;
  else return 0;
  if (text.size() < length) return 0;
  uint32_t code = c & (0x7f >> length);
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[i]);
    if ((next & 0xc0) != 0x80) return 0;
    code = code << 6 | (next & 0x3f);
  }
  if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  if (code >= 0x80 && code < 0xa0) return 0;  // C1 control characters
  return length;
}

// `text` with each byte that is not printable UTF-8 replaced by what
// `replace` appends for it.
template <typename Replace>
std::string Printable(std::string_view text, Replace replace) {
  std::string shown;
  while (!text.empty()) {
    size_t n = Utf8Length(text);
    unsigned char c = static_cast<unsigned char>(text[0]);
    if (n == 0 || (n == 1 && (c < 0x20 || c == 0x7f))) {
      replace(c, &shown);
      text.remove_prefix(1);
      continue;
    }
    shown.append(text.substr(0, n));
    text.remove_prefix(n);
  }
  return shown;
}

}  // namespace

std::string LabelText(std::string_view text) {
  return Printable(text, [](unsigned char, std::string* shown) { *shown += '?'; });
}

std::string EscapedText(std::string_view text) {
  return Printable(text, [](unsigned char c, std::string* shown) {
    const char* digits = "0123456789abcdef";
    *shown += "\\x";
    *shown += digits[c >> 4];
    *shown += digits[c & 15];
  });
}

}  // namespace marnoscope::results
