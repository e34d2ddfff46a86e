// The CPUID report: every basic and extended leaf in hexadecimal, then the
// decoded sections, written line by line to an unbuffered "Marnoscope.txt"
// so that whatever was written before an abnormal end is in the file.
#include "cpuid/cpuid_report.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "cpuid/cache_descriptors.h"
#include "cpuid/cpuid_access.h"
#include "cpuid/feature_names.h"
#include "cpuid/l2_associativity.h"
#include "cpuid/processor_types.h"
#include "platform/own_files.h"

namespace {

const char kReportName[] = "Marnoscope.txt";

// Both leaf tables hold entries 0 to 119; larger counts are clamped to 119.
const int kLeafTableSize = 120;
const int kReportTextSize = 932;

const uint32_t kExtendedBase = 0x80000000u;
const uint32_t kHypervisorLeaf = 0x40000000u;

uint32_t Field(uint32_t value, int lowBit, int width) {
  return (value >> lowBit) & ((1u << width) - 1u);
}

// Clears the text, then copies the registers' bytes into it in memory order
// (least significant byte first); the zero bytes after them end the text.
void RegistersAsText(char (&text)[kReportTextSize], std::initializer_list<uint32_t> registers) {
  memset(text, 0, sizeof text);
  size_t at = 0;
  for (uint32_t reg : registers)
    for (int shift = 0; shift < 32; shift += 8) text[at++] = char(reg >> shift);
}

template <typename Names>
void AppendFeatureNames(std::string& line, const Names& names, uint32_t reg) {
  for (const FeatureName& name : names)
    if ((reg >> name.bit) & 1u) line += name.text;
}

const CacheDescriptor* FindCacheDescriptor(uint8_t value) {
  for (const CacheDescriptor& d : kCacheDescriptors)
    if (d.value == value) return &d;
  return nullptr;
}

// The descriptor bytes of leaf 2: known bytes are collected per category,
// the rest printed on the "Cache(1):" line as they are met.
void WriteCacheDescriptors(FILE* file, const CpuidRegs& leaf2) {
  fputs("Cache(1):  ", file);
  std::string categories[kCacheCategoryCount];
  // The low byte of EAX is the number of leaf 2 queries, not a descriptor.
  const uint32_t registers[] = {leaf2.eax & ~0xFFu, leaf2.ebx, leaf2.ecx, leaf2.edx};
  for (uint32_t reg : registers) {
    if (reg & 0x80000000u) continue;  // bit 31 set: the register holds no descriptors
    for (int shift = 0; shift < 32; shift += 8) {
      uint8_t value = uint8_t(reg >> shift);
      if (value == 0) continue;  // the null descriptor
      const CacheDescriptor* descriptor = FindCacheDescriptor(value);
      if (!descriptor)
        fprintf(file, " %2.2x", unsigned(value));
      else if (descriptor->category == kWriteAtOnce)
        fputs(descriptor->text, file);
      else
        categories[descriptor->category] += descriptor->text;
    }
  }
  fputs("\n", file);  // ends the "Cache(1):" line
  for (int c = 0; c < kCacheCategoryCount; ++c) {
    const CacheCategoryLine& line = kCacheCategoryLines[c];
    const std::string& text = categories[c];
    if (line.onlyWhenNotEmpty && text.empty()) continue;
    const char* value = text.c_str();
    if (line.dropsFirstSeparator) value = text.size() < 3 ? "" : value + 2;
    fprintf(file, "  %s: %s\n", line.label, value);
  }
  fputs("\n", file);
}

// MaxMask=, then a line per basic leaf (at most kLeafTableSize - 1), into
// `basic`; the warning of a processor with 3 or fewer. The highest leaf.
uint32_t WriteBasicLeaves(FILE* file, CpuidRegs* basic) {
  basic[0] = CpuidQuery(0, 0);
  const uint32_t highestBasic = basic[0].eax;
  fprintf(file, "MaxMask=%ld\n", long(int32_t(highestBasic)));
  int32_t basicCount = int32_t(highestBasic);
  if (basicCount >= kLeafTableSize) basicCount = kLeafTableSize - 1;
  for (int32_t i = 1; i <= basicCount; ++i) {
    basic[i] = CpuidQuery(uint32_t(i), 0);
    fprintf(file, "#%d, EAX=%8.8x EBX=%8.8x ECX=%8.8x EDX=%8.8x\n", int(i), basic[i].eax,
            basic[i].ebx, basic[i].ecx, basic[i].edx);
  }
  if (highestBasic <= 3)
    fputs("WARNING.  CPUID only returns first 3 leaves.  Either BIOS is blocking information or "
          "very old CPU\n",
          file);
  return highestBasic;
}

// MaxMaskE=, then a line per extended leaf, into `extended`. The highest
// extended leaf as returned.
uint32_t WriteExtendedLeaves(FILE* file, CpuidRegs* extended) {
  // The count ignores bits 14-31; the sections below test the value as returned.
  const uint32_t highestExtended = CpuidQuery(kExtendedBase, 0).eax;
  uint32_t extendedCount = highestExtended & 0x3FFFu;
  if (extendedCount >= uint32_t(kLeafTableSize)) extendedCount = kLeafTableSize - 1;
  fprintf(file, "MaxMaskE=%ld\n", long(extendedCount));
  for (uint32_t j = 0; j <= extendedCount; ++j) {
    uint32_t leaf = kExtendedBase | j;
    extended[j] = CpuidQuery(leaf, 0);
    fprintf(file, "#%8.8x(%ld), EAX=%8.8x EBX=%8.8x ECX=%8.8x EDX=%8.8x\n", leaf, long(j),
            extended[j].eax, extended[j].ebx, extended[j].ecx, extended[j].edx);
  }
  return highestExtended;
}

// The vendor, leaf 1's features (and the hypervisor's vendor under one),
// its signature fields and its EBX fields.
void WriteLeaf1(FILE* file, const CpuidRegs* basic, char (&reportText)[kReportTextSize]) {
  RegistersAsText(reportText, {basic[0].ebx, basic[0].edx, basic[0].ecx});
  fprintf(file, "\nCPU: %s\n", reportText);

  const CpuidRegs& leaf1 = basic[1];
  std::string line = "Features(1):";
  AppendFeatureNames(line, kLeaf1EdxNames, leaf1.edx);
  fputs(line.c_str(), file);
  line = "\nFeatures(2):";
  AppendFeatureNames(line, kLeaf1EcxNames, leaf1.ecx);
  fputs(line.c_str(), file);
  if (leaf1.ecx & 0x80000000u) {
    CpuidRegs hypervisor = CpuidQuery(kHypervisorLeaf, 0);
    RegistersAsText(reportText, {hypervisor.ebx, hypervisor.ecx, hypervisor.edx});
    fprintf(file, " Hypervisor Vendor: %s", reportText);
  }
  fputs("\n", file);

  // Each signature field as extracted; no display family or model is formed.
  const uint32_t signature = leaf1.eax;
  const uint32_t type = Field(signature, 12, 2);
  fprintf(file,
          " Processor Type=%2.2x%s Family Id=%2.2x Model=%2.2x Stepping Id=%2.2x"
          " Extended Family Id=%2.2x Extended Model Id=%2.2x",
          type, kProcessorTypeNames[type], Field(signature, 8, 4), Field(signature, 4, 4),
          Field(signature, 0, 4), Field(signature, 20, 8), Field(signature, 16, 4));
  fprintf(file,
          "\n BrandIndex=%2.2x, CFlush Line Size=%ld, MaxAddressId=%ld, Initial APID Id=%2.2x\n",
          Field(leaf1.ebx, 0, 8), long(Field(leaf1.ebx, 8, 8) * 8), long(Field(leaf1.ebx, 16, 8)),
          Field(leaf1.ebx, 24, 8));
}

// The extended features, the brand string and the L2 cache line, each
// where the highest extended leaf reaches it.
void WriteExtendedSections(FILE* file, uint32_t highestExtended, const CpuidRegs* extended,
                           char (&reportText)[kReportTextSize]) {
  if (highestExtended >= kExtendedBase + 1) {
    std::string line = "Features(3):";
    AppendFeatureNames(line, kExtendedEcxNames, extended[1].ecx);
    AppendFeatureNames(line, kExtendedEdxNames, extended[1].edx);
    line += "\n";
    fputs(line.c_str(), file);
  }
  if (highestExtended >= kExtendedBase + 4) {
    const CpuidRegs* b = &extended[2];
    RegistersAsText(reportText, {b[0].eax, b[0].ebx, b[0].ecx, b[0].edx, b[1].eax, b[1].ebx,
                                 b[1].ecx, b[1].edx, b[2].eax, b[2].ebx, b[2].ecx, b[2].edx});
    fprintf(file, "Brand String: %s\n", reportText);
  }
  if (highestExtended >= kExtendedBase + 6) {
    // No line end: the report ends with the associativity name.
    const uint32_t l2 = extended[6].ecx;
    const uint32_t associativity = Field(l2, 12, 4);
    fprintf(file, "CacheLineSize=%ld L2CacheSize=%ldK L2 Associativity=%2.2x %s",
            long(Field(l2, 0, 8)), long(Field(l2, 16, 16)), associativity,
            kL2AssociativityNames[associativity]);
  }
}

void WriteReport(FILE* file) {
  if (!HasCpuid()) {
    fputs("ERROR.  Cpu does not support CPUID, must be very old\n", file);
    return;
  }
  // Entries that the processor's highest leaves leave unqueried stay zero:
  // the decoded sections read entries 1, 2 and 6 whatever those leaves say.
  CpuidRegs basic[kLeafTableSize] = {};
  CpuidRegs extended[kLeafTableSize] = {};
  char reportText[kReportTextSize];
  WriteBasicLeaves(file, basic);
  const uint32_t highestExtended = WriteExtendedLeaves(file, extended);
  WriteLeaf1(file, basic, reportText);
  // Only a processor that needs a single leaf 2 query gets its descriptors decoded.
  if ((basic[2].eax & 0xFFu) == 1) WriteCacheDescriptors(file, basic[2]);
  WriteExtendedSections(file, highestExtended, extended, reportText);
}

}  // namespace

void WriteCpuIdReport(FILE* file) { WriteReport(file); }

void CpuIdReport() {
  FILE* file = CreateReportFile(kReportName);
  if (!file) {
    fprintf(stderr, "ERROR.  Cannot create %s: %s\n", kReportName, strerror(errno));
    return;
  }
  setvbuf(file, nullptr, _IONBF, 0);
  WriteReport(file);
  fclose(file);
}
