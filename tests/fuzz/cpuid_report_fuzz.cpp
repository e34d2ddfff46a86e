// Fuzzes the CPUID report with processors that report anything: the input
// is a table of leaves behind the fake processor, and every report is
// checked, line by line and in order, against what its leaves allow: the
// dump has exactly the lines that the clamped leaf counts give, each line
// is one of the report's kinds, and the vendor, hypervisor and brand texts
// hold the bytes of their registers up to the first zero. The report is
// written into memory; one input in 64 also runs the command itself, whose
// "Marnoscope.txt" (in a directory of our own, replacing the file the last
// time left) must hold the same report.
//
// Input: records of 17 bytes (a shorter last record is padded with zeros),
// each a selector byte and EAX, EBX, ECX, EDX (little-endian). Selector
// 0x00-0x7F is basic leaf 0-127, 0x80-0xFD extended leaf 0x80000000 +
// 0-125, 0xFE the hypervisor leaf 0x40000000, and 0xFF a processor without
// CPUID. A later record of a leaf replaces an earlier one; leaves that no
// record names read as zeros.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "cpuid/cache_descriptors.h"
#include "cpuid/cpuid_report.h"
#include "cpuid/feature_names.h"
#include "cpuid/l2_associativity.h"
#include "cpuid/processor_types.h"
#include "fakes/fake_cpu.h"

// The checks carry no coverage of their own: only the report's code
// guides the fuzzer, and the checks cost less.
#define NO_COVERAGE __attribute__((no_sanitize("coverage")))

namespace {

const uint32_t kExtendedBase = 0x80000000u;
const uint32_t kHypervisorLeaf = 0x40000000u;
const int kRecordSize = 17;
const char kReportName[] = "Marnoscope.txt";
// One input in this many also runs the report into its file.
const unsigned long kFileRunEvery = 64;

std::string workDir;

void RemoveWorkDir() {
  if (workDir.empty()) return;
  unlink((workDir + "/" + kReportName).c_str());
  rmdir(workDir.c_str());
}

// The processor that one input describes.
struct Processor {
  bool present = true;
  std::map<uint32_t, CpuidRegs> leaves;

  CpuidRegs Leaf(uint32_t leaf) const {
    auto it = leaves.find(leaf);
    return it == leaves.end() ? CpuidRegs{0, 0, 0, 0} : it->second;
  }
};

uint32_t Word(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

Processor Decode(const uint8_t* data, size_t size) {
  Processor cpu;
  for (size_t at = 0; at < size; at += kRecordSize) {
    uint8_t record[kRecordSize] = {};
    memcpy(record, data + at, size - at < kRecordSize ? size - at : kRecordSize);
    uint8_t selector = record[0];
    CpuidRegs regs{Word(record + 1), Word(record + 5), Word(record + 9), Word(record + 13)};
    if (selector == 0xFF)
      cpu.present = false;
    else if (selector == 0xFE)
      cpu.leaves[kHypervisorLeaf] = regs;
    else if (selector >= 0x80)
      cpu.leaves[kExtendedBase + (selector - 0x80u)] = regs;
    else
      cpu.leaves[selector] = regs;
  }
  return cpu;
}

void PlayProcessor(const Processor& cpu) {
  FakeCpuReset();
  FakeCpuSetPresent(cpu.present);
  for (const auto& leaf : cpu.leaves) FakeCpuSetLeaf(leaf.first, leaf.second);
}

// A leftover regular file of that name, which the report replaces.
void LeaveStaleReport() {
  int fd = open(kReportName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t put = write(fd, "stale\n", 6);
  (void)put;
  close(fd);
}

std::string ReadReport() {
  std::string text;
  int fd = open(kReportName, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[8192];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
  close(fd);
  return text;
}

// Reads a report from the front and stops the run, showing where, at the
// first byte that breaks the report's form.
struct Reader {
  const std::string& text;
  size_t at = 0;

  [[noreturn]] NO_COVERAGE void Fail(const char* what) const {
    fprintf(stderr, "report broken at byte %zu (%s); the report:\n%s\n<end of report>\n", at,
            what, text.c_str());
    abort();
  }
  NO_COVERAGE void Require(bool condition, const char* what) const {
    if (!condition) Fail(what);
  }
  NO_COVERAGE bool Take(const std::string& literal) {
    if (text.compare(at, literal.size(), literal) != 0) return false;
    at += literal.size();
    return true;
  }
  NO_COVERAGE void Expect(const std::string& literal) {
    if (!Take(literal)) Fail(("expected \"" + literal + "\"").c_str());
  }
  NO_COVERAGE bool AtEnd() const { return at == text.size(); }
  NO_COVERAGE char Peek() const { return at < text.size() ? text[at] : '\0'; }
  // Exactly `digits` lower-case hexadecimal digits.
  NO_COVERAGE uint32_t Hex(int digits) {
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i, ++at) {
      char c = Peek();
      bool digit = c >= '0' && c <= '9', letter = c >= 'a' && c <= 'f';
      Require(digit || letter, "expected a lower-case hexadecimal digit");
      value = value * 16 + uint32_t(digit ? c - '0' : c - 'a' + 10);
    }
    return value;
  }
  // A signed decimal number without leading zeros.
  NO_COVERAGE long long Decimal() {
    bool negative = Take("-");
    Require(Peek() >= '0' && Peek() <= '9', "expected a decimal digit");
    Require(!(Peek() == '0' && at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9'),
            "a number with a leading zero");
    long long value = 0;
    int digits = 0;
    while (Peek() >= '0' && Peek() <= '9') {
      Require(++digits <= 11, "a number too long for its field");
      value = value * 10 + (text[at++] - '0');
    }
    return negative ? -value : value;
  }
  NO_COVERAGE void ExpectHex(int digits, uint32_t value, const char* what) {
    Require(Hex(digits) == value, what);
  }
  NO_COVERAGE void ExpectDecimal(long long value, const char* what) { Require(Decimal() == value, what); }
  // The rest of the current line; its line end is consumed.
  NO_COVERAGE std::string Line() {
    size_t end = text.find('\n', at);
    Require(end != std::string::npos, "a line without its line end");
    std::string line = text.substr(at, end - at);
    at = end + 1;
    return line;
  }
};

// A register's bytes form text in memory order, least significant byte
// first; the text ends at the first zero byte.
NO_COVERAGE std::string TextOf(std::initializer_list<uint32_t> registers) {
  std::string text;
  for (uint32_t reg : registers)
    for (int shift = 0; shift < 32; shift += 8) {
      char c = char(reg >> shift);
      if (c == '\0') return text;
      text += c;
    }
  return text;
}

template <typename Names>
NO_COVERAGE std::string NamesOf(const Names& names, uint32_t reg) {
  std::string text;
  for (const FeatureName& name : names)
    if ((reg >> name.bit) & 1u) text += name.text;
  return text;
}

NO_COVERAGE uint32_t Field(uint32_t value, int lowBit, int width) {
  return (value >> lowBit) & ((1u << width) - 1u);
}

NO_COVERAGE void ExpectRegisters(Reader& in, const CpuidRegs& regs) {
  in.Expect("EAX=");
  in.ExpectHex(8, regs.eax, "EAX of a dump line");
  in.Expect(" EBX=");
  in.ExpectHex(8, regs.ebx, "EBX of a dump line");
  in.Expect(" ECX=");
  in.ExpectHex(8, regs.ecx, "ECX of a dump line");
  in.Expect(" EDX=");
  in.ExpectHex(8, regs.edx, "EDX of a dump line");
  in.Expect("\n");
}

NO_COVERAGE const CacheDescriptor* FindDescriptor(uint8_t value) {
  for (const CacheDescriptor& d : kCacheDescriptors)
    if (d.value == value) return &d;
  return nullptr;
}

// Splits a category line's value into texts of that category; -1 when some
// part of it is no such text. The first text of a line that drops the
// separator stands without its leading ", ".
NO_COVERAGE int CountCategoryTexts(const std::string& value, int category, bool dropsFirstSeparator) {
  int count = 0;
  size_t at = 0;
  while (at < value.size()) {
    size_t matched = 0;
    for (const CacheDescriptor& d : kCacheDescriptors) {
      if (d.category != category) continue;
      const char* text = d.text + (count == 0 && dropsFirstSeparator ? 2 : 0);
      size_t length = strlen(text);
      if (value.compare(at, length, text) == 0 && length > matched) matched = length;
    }
    if (matched == 0) return -1;
    at += matched;
    ++count;
  }
  return count;
}

// The cache and TLB section: every non-zero descriptor byte of a register
// without bit 31 appears exactly once, as an unknown byte or a text on the
// first line, or as a text of its category.
NO_COVERAGE void ExpectCacheSection(Reader& in, const CpuidRegs& leaf2) {
  int descriptors = 0;
  for (uint32_t reg : {leaf2.eax & ~0xFFu, leaf2.ebx, leaf2.ecx, leaf2.edx}) {
    if (reg & 0x80000000u) continue;
    for (int shift = 0; shift < 32; shift += 8) descriptors += ((reg >> shift) & 0xFFu) != 0;
  }
  int found = 0;
  in.Expect("Cache(1):  ");
  while (!in.Take("\n")) {
    bool atOnce = false;
    for (const CacheDescriptor& d : kCacheDescriptors)
      if (d.category == kWriteAtOnce && in.Take(d.text)) {
        atOnce = true;
        break;
      }
    if (!atOnce) {
      in.Expect(" ");
      uint8_t value = uint8_t(in.Hex(2));
      in.Require(value != 0, "the null descriptor printed");
      in.Require(!FindDescriptor(value), "a known descriptor printed as its value");
    }
    ++found;
  }
  for (int c = 0; c < kCacheCategoryCount; ++c) {
    const CacheCategoryLine& line = kCacheCategoryLines[c];
    if (!in.Take(std::string("  ") + line.label + ": ")) {
      in.Require(line.onlyWhenNotEmpty, "a category line missing");
      continue;
    }
    std::string value = in.Line();
    int texts = CountCategoryTexts(value, c, line.dropsFirstSeparator);
    in.Require(texts >= 0, "a category line holding a text of another kind");
    in.Require(!(line.onlyWhenNotEmpty && texts == 0), "an empty category line that is left out");
    found += texts;
  }
  in.Expect("\n");
  in.Require(found == descriptors, "descriptor bytes lost or invented");
}

// Walks the whole report that `cpu` must give.
NO_COVERAGE void CheckReport(const std::string& report, const Processor& cpu) {
  Reader in{report};
  if (!cpu.present) {
    in.Expect("ERROR.  Cpu does not support CPUID, must be very old\n");
    in.Require(in.AtEnd(), "lines after the error line");
    in.Require(FakeCpuQueries().empty(), "a leaf queried without CPUID");
    return;
  }
  // The entries that the dump queried; the others stay zero.
  std::vector<uint32_t> queries;
  CpuidRegs basic[3] = {};
  CpuidRegs extended[7] = {};

  const CpuidRegs leaf0 = cpu.Leaf(0);
  basic[0] = leaf0;
  queries.push_back(0);
  in.Expect("MaxMask=");
  in.ExpectDecimal(int32_t(leaf0.eax), "MaxMask is not the highest basic leaf");
  in.Expect("\n");
  int32_t basicCount = int32_t(leaf0.eax);
  if (basicCount > 119) basicCount = 119;
  for (int32_t i = 1; i <= basicCount; ++i) {
    CpuidRegs regs = cpu.Leaf(uint32_t(i));
    if (i < 3) basic[i] = regs;
    queries.push_back(uint32_t(i));
    in.Expect("#" + std::to_string(i) + ", ");
    ExpectRegisters(in, regs);
  }
  if (leaf0.eax <= 3)
    in.Expect("WARNING.  CPUID only returns first 3 leaves.  Either BIOS is blocking "
              "information or very old CPU\n");

  const uint32_t highestExtended = cpu.Leaf(kExtendedBase).eax;
  queries.push_back(kExtendedBase);
  uint32_t extendedCount = highestExtended & 0x3FFFu;
  if (extendedCount > 119) extendedCount = 119;
  in.Expect("MaxMaskE=");
  in.ExpectDecimal(extendedCount, "MaxMaskE is not the clamped extended count");
  in.Expect("\n");
  for (uint32_t j = 0; j <= extendedCount; ++j) {
    CpuidRegs regs = cpu.Leaf(kExtendedBase | j);
    if (j < 7) extended[j] = regs;
    queries.push_back(kExtendedBase | j);
    in.Expect("#");
    in.ExpectHex(8, kExtendedBase | j, "the leaf of an extended dump line");
    in.Expect("(" + std::to_string(j) + "), ");
    ExpectRegisters(in, regs);
  }

  in.Expect("\nCPU: " + TextOf({leaf0.ebx, leaf0.edx, leaf0.ecx}) + "\n");

  const CpuidRegs& leaf1 = basic[1];
  in.Expect("Features(1):" + NamesOf(kLeaf1EdxNames, leaf1.edx));
  in.Expect("\nFeatures(2):" + NamesOf(kLeaf1EcxNames, leaf1.ecx));
  if (leaf1.ecx & 0x80000000u) {
    CpuidRegs hypervisor = cpu.Leaf(kHypervisorLeaf);
    queries.push_back(kHypervisorLeaf);
    in.Expect(" Hypervisor Vendor: " + TextOf({hypervisor.ebx, hypervisor.ecx, hypervisor.edx}));
  }
  in.Expect("\n");

  const uint32_t signature = leaf1.eax;
  const uint32_t type = Field(signature, 12, 2);
  in.Expect(" Processor Type=");
  in.ExpectHex(2, type, "processor type");
  in.Expect(std::string(kProcessorTypeNames[type]) + " Family Id=");
  in.ExpectHex(2, Field(signature, 8, 4), "family");
  in.Expect(" Model=");
  in.ExpectHex(2, Field(signature, 4, 4), "model");
  in.Expect(" Stepping Id=");
  in.ExpectHex(2, Field(signature, 0, 4), "stepping");
  in.Expect(" Extended Family Id=");
  in.ExpectHex(2, Field(signature, 20, 8), "extended family");
  in.Expect(" Extended Model Id=");
  in.ExpectHex(2, Field(signature, 16, 4), "extended model");
  in.Expect("\n BrandIndex=");
  in.ExpectHex(2, Field(leaf1.ebx, 0, 8), "brand index");
  in.Expect(", CFlush Line Size=");
  in.ExpectDecimal(Field(leaf1.ebx, 8, 8) * 8, "line size");
  in.Expect(", MaxAddressId=");
  in.ExpectDecimal(Field(leaf1.ebx, 16, 8), "address ids");
  in.Expect(", Initial APID Id=");
  in.ExpectHex(2, Field(leaf1.ebx, 24, 8), "initial APIC id");
  in.Expect("\n");

  if ((basic[2].eax & 0xFFu) == 1) ExpectCacheSection(in, basic[2]);
  if (highestExtended >= kExtendedBase + 1)
    in.Expect("Features(3):" + NamesOf(kExtendedEcxNames, extended[1].ecx) +
              NamesOf(kExtendedEdxNames, extended[1].edx) + "\n");
  if (highestExtended >= kExtendedBase + 4) {
    const CpuidRegs* b = &extended[2];
    in.Expect("Brand String: " +
              TextOf({b[0].eax, b[0].ebx, b[0].ecx, b[0].edx, b[1].eax, b[1].ebx, b[1].ecx,
                      b[1].edx, b[2].eax, b[2].ebx, b[2].ecx, b[2].edx}) +
              "\n");
  }
  if (highestExtended >= kExtendedBase + 6) {
    const uint32_t l2 = extended[6].ecx;
    in.Expect("CacheLineSize=");
    in.ExpectDecimal(Field(l2, 0, 8), "L2 line size");
    in.Expect(" L2CacheSize=");
    in.ExpectDecimal(Field(l2, 16, 16), "L2 size");
    in.Expect("K L2 Associativity=");
    in.ExpectHex(2, Field(l2, 12, 4), "L2 associativity");
    in.Expect(std::string(" ") + kL2AssociativityNames[Field(l2, 12, 4)]);
  }
  in.Require(in.AtEnd(), "more after the last section");
  in.Require(FakeCpuQueries() == queries, "leaves queried other than the report's");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The report's file goes to a directory of our own, removed at the end.
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cpuid_report_fuzz.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    perror("cpuid_report_fuzz: work directory");
    exit(1);
  }
  workDir = name.data();
  atexit(RemoveWorkDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static unsigned long runs = 0;
  Processor cpu = Decode(data, size);
  PlayProcessor(cpu);

  // The report into memory: a file of its own costs a write per line.
  char* text = nullptr;
  size_t length = 0;
  FILE* stream = open_memstream(&text, &length);
  if (!stream) abort();
  WriteCpuIdReport(stream);
  fclose(stream);
  const std::string report(text, length);
  free(text);
  CheckReport(report, cpu);

  // Now and then the whole command.
  if (runs++ % kFileRunEvery == 0) {
    PlayProcessor(cpu);
    // Only for this call: libFuzzer writes its findings to the current
    // directory.
    int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home < 0 || chdir(workDir.c_str()) != 0) abort();
    LeaveStaleReport();
    CpuIdReport();
    std::string written = ReadReport();
    if (fchdir(home) != 0) abort();
    close(home);
    if (written != report) {
      fprintf(stderr, "Marnoscope.txt differs from the report:\n%s\n<end>\n", written.c_str());
      abort();
    }
  }
  FakeCpuReset();
  return 0;
}
