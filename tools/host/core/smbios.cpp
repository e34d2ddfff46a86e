// The memory modules of the firmware's SMBIOS structure table (smbios.h):
// each memory device (type 17) with a module in it, at the offsets that
// SMBIOS defines (size at 0x0C, extended size at 0x1C, type at 0x12, speed
// at 0x15, the serial number's string at 0x18).
#include "host/core/smbios.h"

using marnoscope::results::MemoryModule;

namespace {

// The memory device's (type 17) type codes, as SMBIOS numbers them.
const char* MemoryTypeName(unsigned code) {
  switch (code) {
    case 0x0f: return "SDRAM";
    case 0x12: return "DDR";
    case 0x13: return "DDR2";
    case 0x18: return "DDR3";
    case 0x1a: return "DDR4";
    case 0x1b: return "LPDDR";
    case 0x1c: return "LPDDR2";
    case 0x1d: return "LPDDR3";
    case 0x1e: return "LPDDR4";
    case 0x22: return "DDR5";
    case 0x23: return "LPDDR5";
    default: return nullptr;
  }
}

// The structures' strings: the n-th (from 1) after the formatted area.
std::optional<std::string> SmbiosString(const std::string& table, size_t strings, unsigned n) {
  if (n == 0) return std::nullopt;
  size_t at = strings;
  for (unsigned i = 1; at < table.size() && table[at]; ++i) {
    size_t end = table.find('\0', at);
    if (end == std::string::npos) return std::nullopt;
    if (i == n) return table.substr(at, end - at);
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::vector<MemoryModule> SmbiosMemoryModules(const std::string& table, bool withIds) {
  auto byte = [&](size_t at) { return unsigned(static_cast<unsigned char>(table[at])); };
  auto word = [&](size_t at) { return byte(at) | byte(at + 1) << 8; };
  std::vector<MemoryModule> modules;
  for (size_t at = 0; at + 4 <= table.size();) {
    unsigned type = byte(at), length = byte(at + 1);
    if (length < 4 || at + length > table.size()) break;
    // The strings end with two zero bytes.
    size_t next = table.find(std::string("\0\0", 2), at + length);
    if (next == std::string::npos) break;
    if (type == 17 && length >= 0x17) {
      unsigned size = word(at + 0x0c);
      if (size != 0) {  // 0: no module in this slot
        MemoryModule m;
        if (size == 0x7fff && length >= 0x20)
          m.sizeBytes = int64_t(word(at + 0x1c) | uint32_t(word(at + 0x1e)) << 16) << 20;
        else if (size != 0xffff)
          m.sizeBytes = int64_t(size & 0x7fff) << (size & 0x8000 ? 10 : 20);
        if (const char* name = MemoryTypeName(byte(at + 0x12))) m.type = name;
        unsigned speed = word(at + 0x15);
        if (speed != 0 && speed != 0xffff) m.speedMts = speed;
        if (withIds && length >= 0x19) m.serial = SmbiosString(table, at + length, byte(at + 0x18));
        modules.push_back(m);
      }
    }
    if (type == 127) break;  // the end of the table
    at = next + 2;
  }
  return modules;
}
