// The CPUID report on processors we do not have: whole reports of complete
// processors loaded from raw dumps, and tables of the decoding cases.
// Every expected text here and in data/ was written from the decoding
// rules, not captured from a run.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cpuid/cpuid_report.h"
#include "fakes/fake_cpu.h"
#include "support/test_support.h"

namespace {

const std::string kData = std::string(MARNOSCOPE_SOURCE_DIR) + "/tests/fake_cpu/data/";

void SetLeaf(uint32_t leaf, uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx) {
  FakeCpuSetLeaf(leaf, CpuidRegs{eax, ebx, ecx, edx});
}

// True when this process still holds a descriptor open on `name` in the
// current directory.
bool HoldsOpen(const std::string& name) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return false;
  std::string wanted = std::string(cwd) + "/" + name;
  DIR* fds = opendir("/proc/self/fd");
  bool found = false;
  while (dirent* entry = fds ? readdir(fds) : nullptr) {
    char target[4096];
    std::string link = std::string("/proc/self/fd/") + entry->d_name;
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, size_t(n)) == wanted) found = true;
  }
  if (fds) closedir(fds);
  return found;
}

std::string RunReport() {
  CpuIdReport();
  EXPECT_FALSE(HoldsOpen("Marnoscope.txt")) << "the report file was left open";
  return ReadWholeFile("Marnoscope.txt");
}

// The text after the line that begins with `prefix` (empty when it is the
// last line).
std::string After(const std::string& report, const std::string& prefix) {
  size_t at = report.find("\n" + prefix);
  if (at == std::string::npos) return "<no line " + prefix + ">";
  size_t end = report.find('\n', at + 1);
  return end == std::string::npos ? "" : report.substr(end + 1);
}

// The text from the line that begins with `from` up to the one that begins
// with `to`.
std::string Between(const std::string& report, const std::string& from, const std::string& to) {
  size_t begin = report.find("\n" + from);
  size_t end = report.find("\n" + to, begin + 1);
  if (begin == std::string::npos || end == std::string::npos) return "<no " + from + ">";
  return report.substr(begin + 1, end - begin);
}

bool Queried(uint32_t leaf) {
  const std::vector<uint32_t>& q = FakeCpuQueries();
  return std::find(q.begin(), q.end(), leaf) != q.end();
}

// A processor whose highest basic leaf is 2 and highest extended leaf
// 0x80000000: the report ends with the cache section, or with the
// " BrandIndex=" line when that section is left out.
void MinimalProcessor() {
  FakeCpuReset();
  SetLeaf(0, 2, 0x756e6547, 0x6c65746e, 0x49656e69);
  SetLeaf(0x80000000u, 0x80000000u, 0, 0, 0);
}

const char kEmptyCategories[] =
    "  Prefetch: \n"
    "  iTLB: \n"
    "  dTLB: \n"
    "  Data Cache L1: \n"
    "  Data Cache L2: \n"
    "  Data Cache L3: \n"
    "  I Cache L1: \n"
    "  I Cache L2: \n"
    "  I Cache L3: \n"
    "\n";

}  // namespace

class CpuidReportTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    FakeCpuReset();
  }
};

TEST_F(CpuidReportTest, CompleteProcessorsGiveTheirWholeReport) {
  const struct {
    const char* dump;
    const char* report;
  } kProcessors[] = {
      {"amd_epyc_kvm.dump", "amd_epyc_kvm.report"},                // the build machine
      {"pentium4_willamette.dump", "pentium4_willamette.report"},  // published values
      {"synthetic_guest.dump", "synthetic_guest.report"},          // many edge cases at once
  };
  for (const auto& p : kProcessors) {
    FakeCpuReset();
    ASSERT_GT(FakeCpuLoadDump(ReadWholeFile(kData + p.dump)), 0) << p.dump;
    // A longer report left by an earlier run is replaced, not overwritten in part.
    ASSERT_EQ(system("head -c 20000 /dev/zero | tr '\\0' x > Marnoscope.txt"), 0);
    EXPECT_EQ(RunReport(), ReadWholeFile(kData + p.report)) << p.dump;
  }
}

TEST_F(CpuidReportTest, NoCpuidGivesTheSingleErrorLine) {
  FakeCpuSetPresent(false);
  SetLeaf(0, 13, 0, 0, 0);
  EXPECT_EQ(RunReport(), "ERROR.  Cpu does not support CPUID, must be very old\n");
  EXPECT_TRUE(FakeCpuQueries().empty());
}

TEST_F(CpuidReportTest, HighestBasicLeafDecidesTheDumpAndTheWarning) {
  const struct {
    uint32_t highest;
    const char* maxLine;
    int dumped;
    bool warning;
  } kCases[] = {
      {13, "MaxMask=13", 13, false}, {3, "MaxMask=3", 3, true},
      {4, "MaxMask=4", 4, false},    {1, "MaxMask=1", 1, true},
      {0, "MaxMask=0", 0, true},     {200, "MaxMask=200", 119, false},
      // Printed as signed; a negative count dumps nothing, and the warning
      // compares unsigned.
      {0xFFFFFFFFu, "MaxMask=-1", 0, false},
  };
  const std::string warning =
      "WARNING.  CPUID only returns first 3 leaves.  Either BIOS is blocking information or very "
      "old CPU";
  for (const auto& c : kCases) {
    FakeCpuReset();
    SetLeaf(0, c.highest, 0, 0, 0);
    for (uint32_t leaf = 1; leaf < 130; ++leaf) SetLeaf(leaf, leaf, 0x100 + leaf, 0, 0);
    std::vector<std::string> lines = SplitLines(RunReport());
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.maxLine);
    int dumped = 0;
    while (1 + dumped < int(lines.size()) && lines[1 + dumped][0] == '#') {
      char expected[80];
      int i = dumped + 1;
      snprintf(expected, sizeof expected, "#%d, EAX=%08x EBX=%08x ECX=00000000 EDX=00000000", i, i,
               0x100 + i);
      EXPECT_EQ(lines[1 + dumped], expected);
      ++dumped;
    }
    EXPECT_EQ(dumped, c.dumped) << c.maxLine;
    EXPECT_EQ(lines[1 + dumped] == warning, c.warning) << c.maxLine;
    EXPECT_EQ(lines[1 + dumped + (c.warning ? 1 : 0)], "MaxMaskE=0") << c.maxLine;
    EXPECT_FALSE(Queried(uint32_t(c.dumped + 1))) << c.maxLine;
  }
}

TEST_F(CpuidReportTest, ExtendedCountUsesTheLowFourteenBits) {
  const struct {
    uint32_t highest;
    const char* maxLine;
    uint32_t dumped;  // extended lines, entry 0 included
  } kCases[] = {
      {0x80000008u, "MaxMaskE=8", 9},
      {0x80004001u, "MaxMaskE=1", 2},  // bits 31 and 14 set, 1 in the low bits
      {0x80000000u, "MaxMaskE=0", 1},
      {0x00000000u, "MaxMaskE=0", 1},
      {0x8000FFFFu, "MaxMaskE=119", 120},
  };
  for (const auto& c : kCases) {
    MinimalProcessor();
    SetLeaf(0x80000000u, c.highest, 0x11, 0x22, 0x33);
    for (uint32_t j = 1; j < 130; ++j) SetLeaf(0x80000000u | j, j, 0, 0, 0x80000000u | j);
    std::string report = RunReport();
    std::vector<std::string> lines = SplitLines(report);
    auto at = std::find(lines.begin(), lines.end(), c.maxLine);
    ASSERT_NE(at, lines.end()) << c.maxLine << "\n" << report;
    for (uint32_t j = 0; j < c.dumped; ++j) {
      char expected[100];
      if (j == 0)
        snprintf(expected, sizeof expected,
                 "#80000000(0), EAX=%08x EBX=00000011 ECX=00000022 EDX=00000033", c.highest);
      else
        snprintf(expected, sizeof expected, "#%08x(%u), EAX=%08x EBX=00000000 ECX=00000000 EDX=%08x",
                 0x80000000u | j, j, j, 0x80000000u | j);
      ASSERT_LT(at + 1 + j, lines.end());
      EXPECT_EQ(*(at + 1 + j), expected) << c.maxLine;
    }
    EXPECT_EQ(*(at + 1 + c.dumped), "") << c.maxLine;  // the blank line before "CPU: "
    EXPECT_FALSE(Queried(0x80000000u | c.dumped)) << c.maxLine;
  }
}

TEST_F(CpuidReportTest, FeatureLinesAndTheHypervisorVendor) {
  const struct {
    uint32_t edx, ecx;
    const char* lines;  // from "Features(1):" up to " Processor Type="
  } kCases[] = {
      {0, 0x00000001u, "Features(1):\nFeatures(2): SSE3\n"},
      // Reserved bits print nothing.
      {(1u << 10) | (1u << 20) | (1u << 30), 1u << 16, "Features(1):\nFeatures(2):\n"},
      {0x00800000u, 0x80000000u,
       "Features(1): MMX\nFeatures(2): HYPERVISOR\n Hypervisor Vendor: KVMKVMKVM\n"},
      {0xFFFFFFFFu, 0x7FFFFFFFu,
       "Features(1): FPU VME DE PSE TSC MSR PAE MCE CX8 APIC SEP MTRR PGE MCA CMOV PAT PSE-36 PSN "
       "CLFSH DS ACPI MMX FXSR SSE SSE2 SS HTT TM PBE\n"
       "Features(2): SSE3 PCLMULQDQ DTES64 MONITOR DS-CPL VMX SMX EIST TM2 SSSE3 CNXT-ID SDBG FMA "
       "CMPXCHG16B xTPR PDCM PCID DCA SSE4.1 SSE4.2 x2APIC MOVBE POPCNT TSC-Deadline AESNI XSAVE "
       "OSXSAVE AVX F16C RDRAND\n"},
  };
  for (const auto& c : kCases) {
    MinimalProcessor();
    SetLeaf(1, 0, 0, c.ecx, c.edx);
    SetLeaf(0x40000000u, 0x40000001u, 0x4b4d564b, 0x564b4d56, 0x0000004d);
    std::string report = RunReport();
    EXPECT_EQ(Between(report, "Features(1):", " Processor Type="), c.lines);
    EXPECT_EQ(Queried(0x40000000u), (c.ecx >> 31) != 0) << c.lines;
  }
}

TEST_F(CpuidReportTest, SignatureAndLeafOneEbxFields) {
  const struct {
    uint32_t eax, ebx;
    const char* lines;
  } kCases[] = {
      {0x000306A9u, 0x00000800u,
       " Processor Type=00 (Original OEM Processor) Family Id=06 Model=0a Stepping Id=09 Extended "
       "Family Id=00 Extended Model Id=03\n"
       " BrandIndex=00, CFlush Line Size=64, MaxAddressId=0, Initial APID Id=00\n"},
      {0x00001000u, 0x01020304u,
       " Processor Type=01 (Intel Overdrive Processor) Family Id=00 Model=00 Stepping Id=00 "
       "Extended Family Id=00 Extended Model Id=00\n"
       " BrandIndex=04, CFlush Line Size=24, MaxAddressId=2, Initial APID Id=01\n"},
      {0x00002F00u, 0u,
       " Processor Type=02 (Dual Processor) Family Id=0f Model=00 Stepping Id=00 Extended Family "
       "Id=00 Extended Model Id=00\n"
       " BrandIndex=00, CFlush Line Size=0, MaxAddressId=0, Initial APID Id=00\n"},
      // Bits 14-15 and 28-31 belong to no field.
      {0xFFFFFFFFu, 0xFFFFFFFFu,
       " Processor Type=03 (Reserved) Family Id=0f Model=0f Stepping Id=0f Extended Family Id=ff "
       "Extended Model Id=0f\n"
       " BrandIndex=ff, CFlush Line Size=2040, MaxAddressId=255, Initial APID Id=ff\n"},
  };
  for (const auto& c : kCases) {
    MinimalProcessor();
    SetLeaf(1, c.eax, c.ebx, 0, 0);
    EXPECT_EQ(After(RunReport(), "Features(2):"), c.lines);
  }
}

TEST_F(CpuidReportTest, CacheAndTlbDescriptors) {
  const struct {
    CpuidRegs leaf2;
    std::string section;  // everything after the " BrandIndex=" line
  } kCases[] = {
      // FF, FE and the count byte in EAX; F0 in EBX.
      {{0x00FEFF01u, 0x000000F0u, 0, 0},
       "Cache(1):   CPUID 2 not used. fe\n"
       "  Prefetch:  64Byte\n"
       "  iTLB: \n"
       "  dTLB: \n"
       "  Data Cache L1: \n"
       "  Data Cache L2: \n"
       "  Data Cache L3: \n"
       "  I Cache L1: \n"
       "  I Cache L2: \n"
       "  I Cache L3: \n"
       "\n"},
      // 2C and 30 keep their leading comma; 4F alone loses it.
      {{0x4F302C01u, 0, 0, 0},
       "Cache(1):  \n"
       "  Prefetch: \n"
       "  iTLB: 4K pages 32 entries\n"
       "  dTLB: \n"
       "  Data Cache L1: , 32K 8 way set associative 64 byte line size\n"
       "  Data Cache L2: \n"
       "  Data Cache L3: \n"
       "  I Cache L1: , 32K 8 way set associative 64 byte line size\n"
       "  I Cache L2: \n"
       "  I Cache L3: \n"
       "\n"},
      {{0x00000001u, 0x0000B1B0u, 0, 0},
       "Cache(1):  \n"
       "  Prefetch: \n"
       "  iTLB: 4K pages 4 way set associative 128 entries, 2M pages 4 way 8 entries OR 4M pages 4 "
       "way 4 entries\n"
       "  dTLB: \n"
       "  Data Cache L1: \n"
       "  Data Cache L2: \n"
       "  Data Cache L3: \n"
       "  I Cache L1: \n"
       "  I Cache L2: \n"
       "  I Cache L3: \n"
       "\n"},
      // Registers with bit 31 set hold no descriptors, whatever their bytes.
      {{0x82F05001u, 0x802C30F0u, 0xFFFFFFFFu, 0x80000040u}, "Cache(1):  \n" + std::string(kEmptyCategories)},
      // Bytes written on the first line, unknown bytes in hex, the two
      // lines that appear only when they have entries.
      {{0x00000001u, 0x0201CA40u, 0, 0x00597270u},
       "Cache(1):   Only L2 or L3 present Shared L2 TLB 4K pages 4way 512 entries 01 02\n"
       "  Prefetch: \n"
       "  iTLB: \n"
       "  dTLB: \n"
       "  dTLB0: 4K pages fully associative 16 entries\n"
       "  Data Cache L1: \n"
       "  Data Cache L2: \n"
       "  Data Cache L3: \n"
       "  I Cache L1: \n"
       "  I Cache L2: \n"
       "  I Cache L3: \n"
       "  Trace: 12K uOp 8 way set associative, 32K uOp 8 way set associative\n"
       "\n"},
      // The rest of the descriptor table, in the order met.
      {{0x0E050301u, 0x00767D80u, 0x00C0BAB2u, 0x000000F1u},
       "Cache(1):  \n"
       "  Prefetch:  128Byte\n"
       "  iTLB: 2M/4M pages fully associative 8 entries, 4K pages 4 way set associative 64 "
       "entries\n"
       "  dTLB: 4K pages 4 way set associative 64 entries, 4M pages 4 way set associative 32 "
       "entries, TLB1 4K pages 4 way set associative 64 entries, 4K and 4M pages 4 way set "
       "associative 8 entries\n"
       "  Data Cache L1: , 24K 6 way set associative 64 byte line size\n"
       "  Data Cache L2: , 512K 8 way set associative 64 byte line size, 2M 8 way set associative "
       "64 byte line size\n"
       "  Data Cache L3: \n"
       "  I Cache L1: \n"
       "  I Cache L2: \n"
       "  I Cache L3: \n"
       "\n"},
      // A count byte other than 1 leaves the whole section out.
      {{0x0000F000u, 0x0000002Cu, 0, 0}, ""},
      {{0x0000F002u, 0x0000002Cu, 0, 0}, ""},
  };
  for (const auto& c : kCases) {
    MinimalProcessor();
    FakeCpuSetLeaf(2, c.leaf2);
    EXPECT_EQ(After(RunReport(), " BrandIndex="), c.section) << std::hex << c.leaf2.eax;
  }
}

TEST_F(CpuidReportTest, HighestExtendedLeafDecidesTheLastSections) {
  const std::string features =
      "Features(3): LAHF/SAHF[64bit] LZCNT PREFETCHCW SYSCALL/SYSRET[64bit] ExecuteDisable "
      "1GbPages RDTSC Intel-64\n";
  const std::string brand = "Brand String:  Brand of the fake\n";
  const std::string l2 = "CacheLineSize=64 L2CacheSize=512K L2 Associativity=06 (8-way)";
  const struct {
    uint32_t highest;
    std::string tail;  // after the " BrandIndex=" line
  } kCases[] = {
      {0x7FFFFFFFu, ""},
      {0x80000000u, ""},
      {0x80000001u, features},
      {0x80000003u, features},
      {0x80000004u, features + brand},
      {0x80000005u, features + brand},
      {0x80000006u, features + brand + l2},
      {0x80000008u, features + brand + l2},
  };
  for (const auto& c : kCases) {
    MinimalProcessor();
    SetLeaf(0x80000000u, c.highest, 0, 0, 0);
    SetLeaf(0x80000001u, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
    SetLeaf(0x80000002u, 0x61724220, 0x6f20646e, 0x68742066, 0x61662065);  // "  Brand of the fa"
    SetLeaf(0x80000003u, 0x0000656b, 0x41414141, 0, 0);                  // "ke\0AAAA"
    SetLeaf(0x80000004u, 0x41414141, 0x41414141, 0x41414141, 0x41414141);
    // 64-byte lines, bits 8-11 (not reported) 1, 8-way, 512 KB.
    SetLeaf(0x80000006u, 0, 0, 0x02006140u, 0);
    std::string report = RunReport();
    EXPECT_EQ(After(report, " BrandIndex="), c.tail) << std::hex << c.highest;
  }
}

TEST_F(CpuidReportTest, BrandStringAndL2Fields) {
  const struct {
    uint32_t brand[12];
    uint32_t l2;
    std::string tail;
  } kCases[] = {
      // 48 characters with no zero byte: the text ends after the last one.
      {{0x34333231, 0x38373635, 0x32313039, 0x36353433, 0x30393837, 0x34333231, 0x38373635,
        0x32313039, 0x36353433, 0x30393837, 0x34333231, 0x38373635},
       0x0000F080u,
       "Brand String: 123456789012345678901234567890123456789012345678\n"
       "CacheLineSize=128 L2CacheSize=0K L2 Associativity=0f (Fully associative)"},
      {{0}, 0xFFFF1020u, "Brand String: \nCacheLineSize=32 L2CacheSize=65535K L2 Associativity=01 (Direct mapped)"},
      {{0}, 0x01002040u, "Brand String: \nCacheLineSize=64 L2CacheSize=256K L2 Associativity=02 (2-way)"},
      {{0}, 0x0400F340u, "Brand String: \nCacheLineSize=64 L2CacheSize=1024K L2 Associativity=0f (Fully associative)"},
      {{0}, 0x00004040u, "Brand String: \nCacheLineSize=64 L2CacheSize=0K L2 Associativity=04 (4-way)"},
      {{0}, 0x00008040u, "Brand String: \nCacheLineSize=64 L2CacheSize=0K L2 Associativity=08 (16-way)"},
      {{0}, 0x00000000u, "Brand String: \nCacheLineSize=0 L2CacheSize=0K L2 Associativity=00 (Disabled)"},
      {{0}, 0x00003000u, "Brand String: \nCacheLineSize=0 L2CacheSize=0K L2 Associativity=03 (Unknown)"},
      {{0}, 0x00005000u, "Brand String: \nCacheLineSize=0 L2CacheSize=0K L2 Associativity=05 (Unknown)"},
      {{0}, 0x00007000u, "Brand String: \nCacheLineSize=0 L2CacheSize=0K L2 Associativity=07 (Unknown)"},
      {{0}, 0x00009000u, "Brand String: \nCacheLineSize=0 L2CacheSize=0K L2 Associativity=09 (Unknown)"},
      {{0}, 0x0000E000u, "Brand String: \nCacheLineSize=0 L2CacheSize=0K L2 Associativity=0e (Unknown)"},
  };
  for (const auto& c : kCases) {
    MinimalProcessor();
    SetLeaf(0x80000000u, 0x80000006u, 0, 0, 0);
    for (int k = 0; k < 3; ++k)
      SetLeaf(0x80000002u + uint32_t(k), c.brand[4 * k], c.brand[4 * k + 1], c.brand[4 * k + 2],
              c.brand[4 * k + 3]);
    SetLeaf(0x80000006u, 0, 0, c.l2, 0);
    EXPECT_EQ(After(RunReport(), "Features(3):"), c.tail) << std::hex << c.l2;
  }
}

// Entries beyond what the processor's highest leaves let the report query
// are decoded as zeros, never as leftovers or as a leaf the fake holds.
TEST_F(CpuidReportTest, EntriesNeverQueriedReadAsZero) {
  // Highest basic leaf 0: leaves 1 and 2 exist in the fake but are never asked for.
  MinimalProcessor();
  SetLeaf(0, 0, 0x756e6547, 0x6c65746e, 0x49656e69);
  SetLeaf(1, 0x000306A9u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
  SetLeaf(2, 0x00FEFF01u, 0xF0, 0, 0);
  std::string report = RunReport();
  EXPECT_EQ(After(report, "CPU: GenuineIntel"),
            "Features(1):\nFeatures(2):\n"
            " Processor Type=00 (Original OEM Processor) Family Id=00 Model=00 Stepping Id=00 "
            "Extended Family Id=00 Extended Model Id=00\n"
            " BrandIndex=00, CFlush Line Size=0, MaxAddressId=0, Initial APID Id=00\n");
  EXPECT_FALSE(Queried(1));
  EXPECT_FALSE(Queried(2));

  // Highest basic leaf 1: leaf 1 decoded, leaf 2 (with a count of 1) not.
  SetLeaf(0, 1, 0x756e6547, 0x6c65746e, 0x49656e69);
  report = RunReport();
  EXPECT_EQ(After(report, " BrandIndex="), "");
  EXPECT_NE(report.find("#1, EAX=000306a9"), std::string::npos) << report;
  EXPECT_NE(report.find(" Model=0a Stepping Id=09"), std::string::npos) << report;

  // An extended value with bits 14-30 set passes every section test but
  // lets only entries 0 and 1 be queried: brand and L2 read as zeros.
  MinimalProcessor();
  SetLeaf(0x80000000u, 0x80004001u, 0, 0, 0);
  SetLeaf(0x80000001u, 0, 0, 0x1, 0);
  SetLeaf(0x80000002u, 0x41414141, 0x41414141, 0, 0);
  SetLeaf(0x80000006u, 0, 0, 0x02006140u, 0);
  report = RunReport();
  EXPECT_EQ(After(report, " BrandIndex="),
            "Features(3): LAHF/SAHF[64bit]\n"
            "Brand String: \n"
            "CacheLineSize=0 L2CacheSize=0K L2 Associativity=00 (Disabled)");
  for (uint32_t leaf = 0x80000002u; leaf <= 0x80000006u; ++leaf) EXPECT_FALSE(Queried(leaf));
}
