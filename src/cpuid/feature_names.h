// Names of the feature bits that the report lists: leaf 1 EDX and ECX, and
// leaf 0x80000001 ECX and EDX. Each table is in ascending bit order; a bit
// that is not listed prints nothing when set.
#pragma once

struct FeatureName {
  int bit;
  const char* text;
};

// Bits 10, 20 and 30 are reserved and print nothing.
inline constexpr FeatureName kLeaf1EdxNames[] = {
    {0, " FPU"},    {1, " VME"},     {2, " DE"},    {3, " PSE"},    {4, " TSC"},   {5, " MSR"},
    {6, " PAE"},    {7, " MCE"},     {8, " CX8"},   {9, " APIC"},   {11, " SEP"},  {12, " MTRR"},
    {13, " PGE"},   {14, " MCA"},    {15, " CMOV"}, {16, " PAT"},   {17, " PSE-36"},
    {18, " PSN"},   {19, " CLFSH"},  {21, " DS"},   {22, " ACPI"},  {23, " MMX"},  {24, " FXSR"},
    {25, " SSE"},   {26, " SSE2"},   {27, " SS"},   {28, " HTT"},   {29, " TM"},   {31, " PBE"},
};

// Bit 16 is reserved. Bit 31 (running under a hypervisor) ends the line: the
// hypervisor's vendor follows on a line of its own.
inline constexpr FeatureName kLeaf1EcxNames[] = {
    {0, " SSE3"},        {1, " PCLMULQDQ"},     {2, " DTES64"},   {3, " MONITOR"},
    {4, " DS-CPL"},      {5, " VMX"},           {6, " SMX"},      {7, " EIST"},
    {8, " TM2"},         {9, " SSSE3"},         {10, " CNXT-ID"}, {11, " SDBG"},
    {12, " FMA"},        {13, " CMPXCHG16B"},   {14, " xTPR"},    {15, " PDCM"},
    {17, " PCID"},       {18, " DCA"},          {19, " SSE4.1"},  {20, " SSE4.2"},
    {21, " x2APIC"},     {22, " MOVBE"},        {23, " POPCNT"},  {24, " TSC-Deadline"},
    {25, " AESNI"},      {26, " XSAVE"},        {27, " OSXSAVE"}, {28, " AVX"},
    {29, " F16C"},       {30, " RDRAND"},       {31, " HYPERVISOR\n"},
};

inline constexpr FeatureName kExtendedEcxNames[] = {
    {0, " LAHF/SAHF[64bit]"},
    {5, " LZCNT"},
    {8, " PREFETCHCW"},
};

inline constexpr FeatureName kExtendedEdxNames[] = {
    {11, " SYSCALL/SYSRET[64bit]"}, {20, " ExecuteDisable"}, {26, " 1GbPages"},
    {27, " RDTSC"},                 {29, " Intel-64"},
};
