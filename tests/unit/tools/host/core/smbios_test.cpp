// The memory modules of an SMBIOS structure table: a fixture of memory
// devices (type 17) in the layouts that the firmware writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/smbios.h"

namespace {

// A memory device of `length` bytes (0x28 for SMBIOS 3.x) with its strings.
std::string MemoryDevice(unsigned size, unsigned extendedMb, unsigned type, unsigned speed,
                         const std::vector<std::string>& strings, unsigned serialIndex) {
  std::string s(0x28, '\0');
  s[0] = 17;
  s[1] = 0x28;
  s[0x0c] = char(size & 0xff), s[0x0d] = char(size >> 8);
  s[0x12] = char(type);
  s[0x15] = char(speed & 0xff), s[0x16] = char(speed >> 8);
  s[0x18] = char(serialIndex);
  for (int i = 0; i < 4; ++i) s[0x1c + i] = char(extendedMb >> (8 * i));
  for (const std::string& text : strings) s += text + '\0';
  if (strings.empty()) s += '\0';
  return s + '\0';
}

}  // namespace

TEST(Smbios, EachInstalledModuleWithItsSizeTypeAndSpeedAndItsSerialOnlyWithTheIds) {
  std::string table;
  table += std::string("\x00\x18\x00\x00", 4) + std::string(0x14, '\0') + "BIOS vendor" + '\0' + '\0';  // type 0
  table += MemoryDevice(0x4000, 0, 0x1a, 3200, {"DIMM_A1", "S123"}, 2);   // 16 GiB DDR4-3200
  table += MemoryDevice(0, 0, 0x1a, 0, {}, 0);                            // an empty slot
  table += MemoryDevice(0x7fff, 65536, 0x22, 4800, {"DIMM_B1"}, 0);       // 64 GiB DDR5, extended size
  table += MemoryDevice(0x8000 | 512, 0, 0x02, 0xffff, {}, 0);            // 512 KiB, unknown type and speed
  table += std::string("\x7f\x04\x00\x00", 4) + std::string(2, '\0');    // the end
  table += MemoryDevice(0x4000, 0, 0x1a, 3200, {}, 0);                    // after the end: not read

  std::vector<marnoscope::results::MemoryModule> modules = SmbiosMemoryModules(table, true);
  ASSERT_EQ(modules.size(), 3u);
  EXPECT_EQ(modules[0].sizeBytes, int64_t(16) << 30);
  EXPECT_EQ(modules[0].type, "DDR4");
  EXPECT_EQ(modules[0].speedMts, 3200);
  EXPECT_EQ(modules[0].serial, "S123");
  EXPECT_EQ(modules[1].sizeBytes, int64_t(64) << 30);
  EXPECT_EQ(modules[1].type, "DDR5");
  EXPECT_EQ(modules[1].speedMts, 4800);
  EXPECT_FALSE(modules[1].serial);  // no string given for it
  EXPECT_EQ(modules[2].sizeBytes, int64_t(512) << 10);
  EXPECT_FALSE(modules[2].type);
  EXPECT_FALSE(modules[2].speedMts);
  // Without the ids, no serial number.
  EXPECT_FALSE(SmbiosMemoryModules(table, false)[0].serial);
  // A table cut short gives what it holds whole.
  EXPECT_EQ(SmbiosMemoryModules(table.substr(0, 140), false).size(), 1u);
}
