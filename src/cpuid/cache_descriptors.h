// Leaf 2 cache and TLB descriptor bytes: the category line each known byte
// adds its text to (or the "Cache(1):" line itself), and the category lines.
#pragma once

#include <cstdint>

// The category lines, in the order they are written.
enum CacheCategory {
  kPrefetch,
  kInstructionTlb,
  kDataTlb,
  kDataTlb0,
  kDataCacheL1,
  kDataCacheL2,
  kDataCacheL3,
  kInstructionCacheL1,
  kInstructionCacheL2,
  kInstructionCacheL3,
  kTrace,
  kCacheCategoryCount,
  kWriteAtOnce,  // not a category: the text goes on the "Cache(1):" line when met
};

struct CacheDescriptor {
  uint8_t value;
  CacheCategory category;
  const char* text;
};

// Every category text but the prefetch ones starts with ", ", so several
// descriptors of one category read as a comma-separated list. Texts are
// kept exactly as the report has always printed them (two blanks in 0x50,
// "4way" in 0xCA). Bytes not listed here are printed as their hex value.
inline constexpr CacheDescriptor kCacheDescriptors[] = {
    {0x03, kDataTlb, ", 4K pages 4 way set associative 64 entries"},
    {0x05, kDataTlb, ", 4M pages 4 way set associative 32 entries"},
    {0x0E, kDataCacheL1, ", 24K 6 way set associative 64 byte line size"},
    {0x2C, kDataCacheL1, ", 32K 8 way set associative 64 byte line size"},
    {0x30, kInstructionCacheL1, ", 32K 8 way set associative 64 byte line size"},
    {0x40, kWriteAtOnce, " Only L2 or L3 present"},
    {0x4F, kInstructionTlb, ", 4K pages 32 entries"},
    {0x50, kInstructionTlb, ", 4K pages and 2M or 4M  64 entries"},
    {0x59, kDataTlb0, ", 4K pages fully associative 16 entries"},
    {0x5A, kDataTlb0, ", 2M or 4M pages 4 way set associative 32 entries"},
    {0x5B, kDataTlb, ", 4K and 4M pages 64 entries"},
    {0x66, kDataCacheL1, ", 8K 4 way set associative 64 byte line size"},
    {0x70, kTrace, ", 12K uOp 8 way set associative"},
    {0x71, kTrace, ", 16K uOp 8 way set associative"},
    {0x72, kTrace, ", 32K uOp 8 way set associative"},
    {0x76, kInstructionTlb, ", 2M/4M pages fully associative 8 entries"},
    {0x7A, kDataCacheL2, ", 256K 8 way set associative 64 byte line size 2 lines/sector"},
    {0x7D, kDataCacheL2, ", 2M 8 way set associative 64 byte line size"},
    {0x80, kDataCacheL2, ", 512K 8 way set associative 64 byte line size"},
    {0xB0, kInstructionTlb, ", 4K pages 4 way set associative 128 entries"},
    {0xB1, kInstructionTlb, ", 2M pages 4 way 8 entries OR 4M pages 4 way 4 entries"},
    {0xB2, kInstructionTlb, ", 4K pages 4 way set associative 64 entries"},
    {0xBA, kDataTlb, ", TLB1 4K pages 4 way set associative 64 entries"},
    {0xC0, kDataTlb, ", 4K and 4M pages 4 way set associative 8 entries"},
    {0xCA, kWriteAtOnce, " Shared L2 TLB 4K pages 4way 512 entries"},
    {0xF0, kPrefetch, " 64Byte"},
    {0xF1, kPrefetch, " 128Byte"},
    {0xFF, kWriteAtOnce, " CPUID 2 not used."},
};

struct CacheCategoryLine {
  const char* label;
  bool dropsFirstSeparator;  // the value starts at the text's third character
  bool onlyWhenNotEmpty;
};

inline constexpr CacheCategoryLine kCacheCategoryLines[kCacheCategoryCount] = {
    {"Prefetch", false, false},      {"iTLB", true, false},
    {"dTLB", true, false},           {"dTLB0", true, true},
    {"Data Cache L1", false, false}, {"Data Cache L2", false, false},
    {"Data Cache L3", false, false}, {"I Cache L1", false, false},
    {"I Cache L2", false, false},    {"I Cache L3", false, false},
    {"Trace", true, true},
};
