// The CPUID report of this machine's processor against two peers: the raw
// registers that Debian's cpuid tool reads on the same core, decoded here
// on their own, and the kernel's flags in /proc/cpuinfo.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// Checks the host's cpuid report against registers read by another tool and against the kernel's
// flag list. RealProcessorTest's SetUp runs both programs and leaves the report in report_ and
// lines_ and the tool's registers in leaves_; its tests then compare the raw dump, the decoded
// lines and the feature names. The decoding tables are kept here, so a mistake in the program's
// own shows up as a mismatch. CpuidCommandTest covers how the command may be spelled and what
// happens when the report file cannot be created.
struct Regs {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Sub-leaf 0 of every leaf in `cpuid -1 -r` output.
std::map<uint32_t, Regs> ParseToolDump(const std::string& text) {
  std::map<uint32_t, Regs> leaves;
  for (const std::string& line : SplitLines(text)) {
    unsigned leaf, sub;
    Regs r;
    // Lines that do not yield all six numbers, such as headings, are passed over. The map is keyed
    // by leaf alone, so without the test for sub-leaf 0 a later sub-leaf of the same leaf would
    // overwrite it.
    if (sscanf(line.c_str(), " 0x%x 0x%x: eax=0x%x ebx=0x%x ecx=0x%x edx=0x%x", &leaf, &sub, &r.eax,
               &r.ebx, &r.ecx, &r.edx) == 6 &&
        sub == 0)
      leaves[leaf] = r;
  }
  return leaves;
}

// Unpacks each register from its lowest byte up, as CPUID stores text: 0x64636261 gives "abcd".
// The result ends at the first zero byte; without one, all of it is kept, as for a vendor name
// that fills its twelve bytes.
std::string Text(std::initializer_list<uint32_t> registers) {
  std::string text;
  for (uint32_t reg : registers)
    for (int shift = 0; shift < 32; shift += 8) text += char(reg >> shift);
  return text.substr(0, text.find('\0'));
}

// Feature names by bit, written from the report's rules; "" prints nothing.
const char* const kEdxNames[32] = {
    "FPU",  "VME", "DE",   "PSE",  "TSC",   "MSR", "PAE",  "MCE",  "CX8",  "APIC", "",
    "SEP",  "MTRR", "PGE", "MCA",  "CMOV",  "PAT", "PSE-36", "PSN", "CLFSH", "",   "DS",
    "ACPI", "MMX", "FXSR", "SSE",  "SSE2",  "SS",  "HTT",  "TM",   "",     "PBE"};
// The position in the table is the bit number, so an entry must not be inserted or dropped without
// keeping the other 31 in place. Bit 16 has no name.
const char* const kEcxNames[32] = {
    "SSE3",  "PCLMULQDQ", "DTES64", "MONITOR", "DS-CPL", "VMX",    "SMX",          "EIST",
    "TM2",   "SSSE3",     "CNXT-ID", "SDBG",   "FMA",    "CMPXCHG16B", "xTPR",     "PDCM",
    "",      "PCID",      "DCA",    "SSE4.1",  "SSE4.2", "x2APIC", "MOVBE",        "POPCNT",
    "TSC-Deadline", "AESNI", "XSAVE", "OSXSAVE", "AVX",  "F16C",   "RDRAND",       "HYPERVISOR"};
// The two extended tables belong to ECX and EDX of leaf 0x80000001. Bits without an entry are
// expected to print nothing.
const std::map<int, const char*> kExtendedEcxNames = {
    {0, "LAHF/SAHF[64bit]"}, {5, "LZCNT"}, {8, "PREFETCHCW"}};
const std::map<int, const char*> kExtendedEdxNames = {{11, "SYSCALL/SYSRET[64bit]"},
                                                      {20, "ExecuteDisable"},
                                                      {26, "1GbPages"},
                                                      {27, "RDTSC"},
                                                      {29, "Intel-64"}};

// Each name brings its own leading space, so the result can directly follow "Features(1):". With
// EDX 0x11, bits 0 and 4 give " FPU TSC"; with no named bit set the result is empty and the bare
// prefix is expected.
std::string Names(const char* const (&names)[32], uint32_t reg) {
  std::string text;
  for (int bit = 0; bit < 32; ++bit)
    if (((reg >> bit) & 1u) && names[bit][0]) text += std::string(" ") + names[bit];
  return text;
}

// The map iterates by ascending key, so the names come in bit order here too.
std::string Names(const std::map<int, const char*>& names, uint32_t reg) {
  std::string text;
  for (const auto& n : names)
    if ((reg >> n.first) & 1u) text += std::string(" ") + n.second;
  return text;
}

// A missing line gives a marker text instead of a failure, so the caller's comparison fails and
// shows the prefix. The marker is longer than the prefix, which keeps a caller's substr past the
// prefix within range.
std::string LineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) return line;
  return "<no line " + prefix + ">";
}

}  // namespace

// The report and the tool, both run pinned to one core, so that per-core
// values (APIC ids, topology leaves) come from the same processor.
class RealProcessorTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    std::string pin = PinnedToOneCore();
    CommandResult host = RunShell(pin + ShellQuote(MARNOSCOPE_HOST) + " cpuid");
    ASSERT_EQ(host.exitCode, 0) << host.err;
    // Standard output carries just the banner; the report itself goes to the file read below.
    EXPECT_EQ(host.out, "Marnoscope: cpuid\n");
    EXPECT_EQ(host.err, "");
    report_ = ReadWholeFile("Marnoscope.txt");
    lines_ = SplitLines(report_);
    // -r prints undecoded registers, the form ParseToolDump reads, and -1 limits the output to one
    // processor.
    CommandResult tool = RunShell(pin + "cpuid -1 -r");
    ASSERT_EQ(tool.exitCode, 0) << "Debian's cpuid tool is needed: " << tool.err;
    leaves_ = ParseToolDump(tool.out);
    // These two leaves hold the highest basic and extended leaf numbers, on which the loop bounds
    // and conditions of the tests rest. A failure here keeps the test body from running.
    ASSERT_TRUE(leaves_.count(0) && leaves_.count(0x80000000u)) << tool.out;
  }

  // A missing leaf is recorded as a failure, but the test goes on with zero registers. The lookup
  // inserts those zeros, so asking for the same leaf again reports nothing more.
  Regs Leaf(uint32_t leaf) {
    if (!leaves_.count(leaf)) ADD_FAILURE() << std::hex << "the tool shows no leaf 0x" << leaf;
    return leaves_[leaf];
  }

  std::string report_;
  std::vector<std::string> lines_;
  std::map<uint32_t, Regs> leaves_;
};

TEST_F(RealProcessorTest, DumpLinesEqualTheToolsRegisters) {
  // The report prints this number as signed, so a value from 0x80000000 up appears negative and is
  // followed by no basic leaf lines.
  int32_t highest = int32_t(Leaf(0).eax);
  // The dump stops at leaf 119 while the MaxMask line shows the full number: 22 gives 22 lines,
  // 200 gives 119. Leaf 0 has no line of its own.
  int basicCount = highest < 0 ? 0 : highest > 119 ? 119 : highest;
  // Covers the MaxMask line, the basic leaves, a possible warning line and the MaxMaskE line, so
  // that the indexing up to there stays in range.
  ASSERT_GT(lines_.size(), size_t(basicCount) + 2);
  EXPECT_EQ(lines_[0], "MaxMask=" + std::to_string(highest));
  size_t at = 1;
  char expected[120];
  for (int i = 1; i <= basicCount; ++i, ++at) {
    Regs r = Leaf(uint32_t(i));
    snprintf(expected, sizeof expected, "#%d, EAX=%08x EBX=%08x ECX=%08x EDX=%08x", i, r.eax, r.ebx,
             r.ecx, r.edx);
    EXPECT_EQ(lines_[at], expected);
  }
  // Compared as unsigned, so that a negative number counts as large and no warning is expected for
  // it.
  if (uint32_t(highest) <= 3) ++at;  // the WARNING line
  // The mask strips the 0x80000000 base: 0x80000008 gives 8. Unlike MaxMask, MaxMaskE is printed
  // after the cap at 119.
  uint32_t extendedCount = Leaf(0x80000000u).eax & 0x3FFF;
  if (extendedCount > 119) extendedCount = 119;
  ASSERT_GT(lines_.size(), at + extendedCount + 1);
  EXPECT_EQ(lines_[at++], "MaxMaskE=" + std::to_string(extendedCount));
  // Starts at 0 and includes the last, so a count of 8 means nine lines, from "#80000000(0)" to
  // "#80000008(8)".
  for (uint32_t j = 0; j <= extendedCount; ++j, ++at) {
    Regs r = Leaf(0x80000000u | j);
    snprintf(expected, sizeof expected, "#%08x(%u), EAX=%08x EBX=%08x ECX=%08x EDX=%08x",
             0x80000000u | j, j, r.eax, r.ebx, r.ecx, r.edx);
    EXPECT_EQ(lines_[at], expected);
  }
  EXPECT_EQ(lines_[at], "");
}

TEST_F(RealProcessorTest, DecodedLinesAgreeWithTheToolsRegisters) {
  Regs leaf0 = Leaf(0), leaf1 = Leaf(1);
  // The vendor text runs EBX, EDX, ECX in leaf 0, but EBX, ECX, EDX in the hypervisor leaf below.
  EXPECT_EQ(LineStarting(lines_, "CPU: "), "CPU: " + Text({leaf0.ebx, leaf0.edx, leaf0.ecx}));
  EXPECT_EQ(LineStarting(lines_, "Features(1):"), "Features(1):" + Names(kEdxNames, leaf1.edx));
  EXPECT_EQ(LineStarting(lines_, "Features(2):"), "Features(2):" + Names(kEcxNames, leaf1.ecx));
  // Bit 31 of ECX says that a hypervisor is present; without it leaf 0x40000000 has no defined
  // meaning, so the vendor line is not checked.
  if (leaf1.ecx >> 31) {
    Regs hv = Leaf(0x40000000u);
    EXPECT_EQ(LineStarting(lines_, " Hypervisor Vendor: "),
              " Hypervisor Vendor: " + Text({hv.ebx, hv.ecx, hv.edx}));
  }

  // This is the full number with its 0x80000000 base, not the masked count, so it can be compared
  // with whole leaf numbers.
  uint32_t highest = Leaf(0x80000000u).eax;
  if (highest >= 0x80000001u) {
    Regs e1 = Leaf(0x80000001u);
    EXPECT_EQ(LineStarting(lines_, "Features(3):"),
              "Features(3):" + Names(kExtendedEcxNames, e1.ecx) + Names(kExtendedEdxNames, e1.edx));
  }
  if (highest >= 0x80000004u) {
    // Three leaves of sixteen bytes each make up the 48-byte brand string, in the order EAX, EBX,
    // ECX, EDX.
    Regs b0 = Leaf(0x80000002u), b1 = Leaf(0x80000003u), b2 = Leaf(0x80000004u);
    EXPECT_EQ(LineStarting(lines_, "Brand String: "),
              "Brand String: " + Text({b0.eax, b0.ebx, b0.ecx, b0.edx, b1.eax, b1.ebx, b1.ecx,
                                       b1.edx, b2.eax, b2.ebx, b2.ecx, b2.edx}));
  }
  // On a processor without this leaf the report must leave the cache line out altogether, and
  // nothing remains to compare.
  if (highest < 0x80000006u) {
    EXPECT_EQ(report_.find("CacheLineSize="), std::string::npos);
    return;
  }
  // ECX packs the line size in bits 0 to 7, an associativity code in bits 12 to 15 and the size in
  // KiB from bit 16. For 0x01006040 that is 64 bytes, code 6 and 256K; the code is an index into
  // the names below, where 6 stands for "8-way", not a number of ways.
  uint32_t l2 = Leaf(0x80000006u).ecx;
  const char* ways[16] = {"Disabled", "Direct mapped", "2-way",   "Unknown", "4-way",   "Unknown",
                          "8-way",    "Unknown",       "16-way",  "Unknown", "Unknown", "Unknown",
                          "Unknown",  "Unknown",       "Unknown", "Fully associative"};
  char expected[120];
  snprintf(expected, sizeof expected, "CacheLineSize=%u L2CacheSize=%uK L2 Associativity=%02x (%s)",
           l2 & 0xFF, l2 >> 16, (l2 >> 12) & 0xF, ways[(l2 >> 12) & 0xF]);
  // The L2 line ends the report, without a line end.
  ASSERT_GE(report_.size(), strlen(expected));
  // The length check before this keeps the unsigned subtraction from wrapping, which would make
  // substr throw.
  EXPECT_EQ(report_.substr(report_.size() - strlen(expected)), expected);
}

// Works in both directions: a name without its kernel flag fails, and so does a flag without its
// name. Report names that are not in the table, such as OSXSAVE, are not compared.
TEST_F(RealProcessorTest, FeatureNamesAgreeWithProcCpuinfo) {
  // Report name and kernel flag for the features that both name.
  const std::map<std::string, std::string> kBoth = {
      {"FPU", "fpu"}, {"VME", "vme"}, {"DE", "de"}, {"PSE", "pse"}, {"TSC", "tsc"},
      {"MSR", "msr"}, {"PAE", "pae"}, {"MCE", "mce"}, {"CX8", "cx8"}, {"APIC", "apic"},
      {"SEP", "sep"}, {"MTRR", "mtrr"}, {"PGE", "pge"}, {"MCA", "mca"}, {"CMOV", "cmov"},
      {"PAT", "pat"}, {"PSE-36", "pse36"}, {"PSN", "pn"}, {"CLFSH", "clflush"}, {"DS", "dts"},
      {"ACPI", "acpi"}, {"MMX", "mmx"}, {"FXSR", "fxsr"}, {"SSE", "sse"}, {"SSE2", "sse2"},
      {"SS", "ss"}, {"HTT", "ht"}, {"TM", "tm"}, {"PBE", "pbe"},
      {"SSE3", "pni"}, {"PCLMULQDQ", "pclmulqdq"}, {"DTES64", "dtes64"}, {"MONITOR", "monitor"},
      {"DS-CPL", "ds_cpl"}, {"VMX", "vmx"}, {"SMX", "smx"}, {"EIST", "est"}, {"TM2", "tm2"},
      {"SSSE3", "ssse3"}, {"CNXT-ID", "cid"}, {"SDBG", "sdbg"}, {"FMA", "fma"},
      {"CMPXCHG16B", "cx16"}, {"xTPR", "xtpr"}, {"PDCM", "pdcm"}, {"PCID", "pcid"},
      {"DCA", "dca"}, {"SSE4.1", "sse4_1"}, {"SSE4.2", "sse4_2"}, {"x2APIC", "x2apic"},
      {"MOVBE", "movbe"}, {"POPCNT", "popcnt"}, {"TSC-Deadline", "tsc_deadline_timer"},
      {"AESNI", "aes"}, {"XSAVE", "xsave"}, {"AVX", "avx"}, {"F16C", "f16c"},
      {"RDRAND", "rdrand"}, {"HYPERVISOR", "hypervisor"},
      {"LAHF/SAHF[64bit]", "lahf_lm"}, {"LZCNT", "abm"}, {"PREFETCHCW", "3dnowprefetch"},
      {"SYSCALL/SYSRET[64bit]", "syscall"}, {"ExecuteDisable", "nx"}, {"1GbPages", "pdpe1gb"},
      {"RDTSC", "rdtscp"}, {"Intel-64", "lm"},
  };
  // The names of all three lines go into one set, because the kernel lists its flags together
  // without saying which register they come from.
  std::set<std::string> reported;
  for (const char* prefix : {"Features(1):", "Features(2):", "Features(3):"}) {
    std::istringstream words(LineStarting(lines_, prefix).substr(strlen(prefix)));
    std::string word;
    while (words >> word) reported.insert(word);
  }
  std::set<std::string> kernel;
  for (const std::string& line : SplitLines(ReadWholeFile("/proc/cpuinfo"))) {
    // The word must stand at the start of the line. The first such line is enough, since the file
    // repeats it for each processor.
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::string word;
    while (words >> word) kernel.insert(word);
    break;
  }
  ASSERT_FALSE(kernel.empty());
  for (const auto& both : kBoth)
    EXPECT_EQ(reported.count(both.first), kernel.count(both.second))
        << both.first << " / " << both.second;
}

class CpuidCommandTest : public TempDirTest {};

// The command word is matched without regard to case or surrounding blanks, but as a whole:
// "cpuid1" gets the banner and exit code 0, yet no report. The banner repeats the arguments
// exactly, blanks included.
TEST_F(CpuidCommandTest, EmptyWordAndCpuidWriteTheReport) {
  const struct {
    const char* args;
    const char* out;
    bool report;
  } kCases[] = {
      {"", "Marnoscope: \n", true},
      {"'  CPUID\t'", "Marnoscope:   CPUID\t\n", true},
      {"cpuid -o other.txt", "Marnoscope: cpuid -o other.txt\n", true},
      {"cpuid1", "Marnoscope: cpuid1\n", false},
  };
  for (const auto& c : kCases) {
    // Without this the report of an earlier case would still be there when "cpuid1" is checked for
    // writing none.
    unlink("Marnoscope.txt");
    CommandResult r = RunHost(c.args);
    EXPECT_EQ(r.exitCode, 0) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_EQ(FileExists("Marnoscope.txt"), c.report) << c.args;
    if (c.report) {
      EXPECT_EQ(ReadWholeFile("Marnoscope.txt").rfind("MaxMask=", 0), 0u) << c.args;
    }
  }
  EXPECT_EQ(ReadWholeFile("other.txt"), "");  // the report goes to its own file only
}

// When "Marnoscope.txt" cannot be created the banner is still printed, one
// line on standard error says why, and nothing is written anywhere else.
TEST_F(CpuidCommandTest, ReportFileThatCannotBeCreated) {
  // A directory of that name: refused even to root.
  ASSERT_EQ(mkdir("Marnoscope.txt", 0755), 0);
  ASSERT_EQ(mkdir("ro", 0555), 0);
  // Opens the test's directory to other users, since the second case may run as uid 65534 inside
  // it.
  ASSERT_EQ(chmod(".", 0755), 0);
  // A read-only directory: root writes anywhere, so run as nobody there.
  std::string asUser = getuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  // The hint names the user the host runs as: 65534 when the tests run as root, otherwise the
  // tests' own uid.
  const std::string user = std::to_string(getuid() == 0 ? 65534 : getuid());
  const struct {
    std::string command;
    const char* listing;
    std::string hint;  // the host's hint after the library's line
  } kCases[] = {
      {ShellQuote(MARNOSCOPE_HOST) + " cpuid", "Marnoscope.txt\nro\n",
       "marnoscope: Marnoscope.txt was not written: a directory of that name is in the way; remove or rename it"},
      {"cd ro && " + asUser + ShellQuote(MARNOSCOPE_HOST) + " cpuid", "",
       "marnoscope: Marnoscope.txt was not written: the current directory is not writable by this user (uid " + user +
           ": Permission denied); run from a writable directory"},
  };
  for (const auto& c : kCases) {
    CommandResult r = RunShell(c.command);
    // A report that cannot be written does not change the exit code; the two lines on standard
    // error are the sign of it.
    EXPECT_EQ(r.exitCode, 0) << c.command << "\n" << r.err;
    EXPECT_EQ(r.out, "Marnoscope: cpuid\n") << c.command;
    std::vector<std::string> errLines = SplitLines(r.err);
    ASSERT_EQ(errLines.size(), 2u) << c.command << "\n" << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    // The system's reason after the colon differs between the two cases, so just the fixed start
    // is compared.
    EXPECT_EQ(errLines[0].rfind("ERROR.  Cannot create Marnoscope.txt: ", 0), 0u) << r.err;
    EXPECT_EQ(errLines[1], c.hint);
    // An expected listing that starts with "M" belongs to the test's directory. The other one is
    // empty, its first character is the terminating zero, and so "ro" is listed. -A also shows
    // hidden files left behind.
    CommandResult listing = RunShell(c.listing[0] == 'M' ? "ls -A" : "ls -A ro");
    EXPECT_EQ(listing.out, c.listing) << c.command;
  }
  // The directory that stood in the way must still be empty, so nothing was written inside it
  // either.
  EXPECT_EQ(RunShell("ls -A Marnoscope.txt").out, "");
}
