// Labels and numbers as the comparison's table, charts and page show them.
#include "results/model/label_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

}  // namespace

std::string LabelText(std::string_view text) {
  std::string shown;
  while (!text.empty()) {
    size_t n = Utf8Length(text);
    unsigned char c = static_cast<unsigned char>(text[0]);
    if (n == 0 || (n == 1 && (c < 0x20 || c == 0x7f))) {
      shown += '?';
      text.remove_prefix(1);
      continue;
    }
    shown.append(text.substr(0, n));
    text.remove_prefix(n);
  }
  return shown;
}

std::string FormatComparedValue(double value) {
  char buffer[64];
  double magnitude = std::fabs(value);
  int decimals = magnitude >= 100 ? 0 : magnitude >= 10 ? 1 : 2;
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string FormatRatio(double ratio) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", ratio);
  return buffer;
}

std::string FormatSpread(double median, double low, double high) {
  if (!(median > 0)) return "-";
  double reach = std::max(median - low, high - median) / median * 100;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, reach < 9.5 ? "%.1f%%" : "%.0f%%", reach);
  return buffer;
}

std::string FormatPValue(double p) {
  if (p < 0.001) return "<0.001";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", p);
  return buffer;
}

}  // namespace marnoscope::results
