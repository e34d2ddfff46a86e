// The table of every result line: the report stream of speed and memspeed,
// the CPUID report, timetest1, vomode and the banner.
#include "results/reading/line_forms.h"

#include <iterator>

#include "results/model/memory_families.h"

namespace marnoscope::results {

namespace {

// Each constant pairs a figure's quantity with its unit; a form lists them in the order of its
// pattern's conversions, because the parser pairs the two by position.
constexpr Quantity kTime{"time", Unit::kMilliseconds};
constexpr Quantity kWorkerTime{"worker_time", Unit::kMilliseconds};
constexpr Quantity kBlocks{"blocks", Unit::kCount};
constexpr Quantity kFiles{"files", Unit::kCount};
constexpr Quantity kPerRead{"per_read", Unit::kMillisecondsPerRead};
constexpr Quantity kMBRate{"rate", Unit::kMegabytesPerSecond};
constexpr Quantity kKBRate{"rate", Unit::kKilobytesPerSecond};
constexpr Quantity kErrors{"errors", Unit::kCount};
constexpr Quantity kRegion{"region", Unit::kIndex};

constexpr LineFamily kStream = LineFamily::kReportStream;

}  // namespace

namespace {

// The lines of the CPU loop, the file churn and the memory benchmark's
// clear pass; those of its families (memory_families.h); then the volume's.
const FigureForm kLeadingForms[] = {
    {"CPU.t1 %d", "CPU.t1", Subsystem::kCpu, kStream, {kTime}, 1},
    {"CPU.t2 %d %d", "CPU.t2", Subsystem::kCpu, kStream, {kTime, kBlocks}, 2},
    {"FILE.t1 %d %d", "FILE.t1", Subsystem::kFile, kStream, {kTime, kFiles}, 2},
    {"FILE.t2 %d %d", "FILE.t2", Subsystem::kFile, kStream, {kTime, kFiles}, 2},
    {"FILE.t3 %d %d", "FILE.t3", Subsystem::kFile, kStream, {kTime, kFiles}, 2},
    {"MEM.AllocClear %d (%d MB/sec)", "MEM.AllocClear", Subsystem::kMemory, kStream, {kTime, kMBRate}, 2},
};
// As an example, "IO.SeqBigWait 1200 (4.69mS) (213 MB/sec)" yields time 1200, per_read 4.69 and
// rate 213. The last number of each form is its count of conversions and has to change with the
// pattern: a smaller one drops the later values. The blank after IO.SeqBigWait keeps that form
// from matching an IO.SeqBigWaitGap line.
const FigureForm kVolumeForms[] = {
    {"IO.RandomShortSmallWait %d (%fmS) (%d kB/sec) (Error %d)", "IO.RandomShortSmallWait", Subsystem::kIo,
     kStream, {kTime, kPerRead, kKBRate, kErrors}, 4},
    {"IO.SeqBigWait %d (%fmS) (%d MB/sec)", "IO.SeqBigWait", Subsystem::kIo, kStream,
     {kTime, kPerRead, kMBRate}, 3},
    {"IO.SeqBigWaitGap %d (%fmS) (%d MB/sec)", "IO.SeqBigWaitGap", Subsystem::kIo, kStream,
     {kTime, kPerRead, kMBRate}, 3},
    {"IO.RandomLongSmallWait %d (%fmS) (%d kB/sec) (Error %d)", "IO.RandomLongSmallWait", Subsystem::kIo,
     kStream, {kTime, kPerRead, kKBRate, kErrors}, 4},
    {"IO.SeqBigQueue %d (%fmS) (%d MB/sec) [%d]", "IO.SeqBigQueue", Subsystem::kIo, kStream,
     {kTime, kPerRead, kMBRate, kRegion}, 4},
};

}  // namespace

// The table is joined on the first call and then kept for the program's life, so the reference
// stays good. The parser tries the forms in this order and takes the first that matches a whole
// line.
const std::vector<FigureForm>& FigureForms() {
  static const std::vector<FigureForm> forms = [] {
    std::vector<FigureForm> all(std::begin(kLeadingForms), std::end(kLeadingForms));
    for (size_t f = 0; f < kMemoryFamilyCount; ++f) {
      const MemoryFamily& family = kMemoryFamilies[f];
      for (size_t p = 0; p < family.passCount; ++p) {
        // A pass starts with one figure, its time; the unused places of quantities stay zeroed and
        // count keeps them from being read.
        FigureForm form{family.passes[p].pattern, family.passes[p].figure, Subsystem::kMemory, kStream, {kTime}, 1};
        // A parallel family's line has a second number, the worker's time. The comma operator puts
        // both assignments under the if; raising count without filling the quantity would give a
        // figure with a null quantity name.
        if (family.parallel) form.quantities[1] = kWorkerTime, form.count = 2;
        all.push_back(form);
      }
    }
    all.insert(all.end(), std::begin(kVolumeForms), std::end(kVolumeForms));
    return all;
  }();
  return forms;
}

const FailureForm kFailureForms[] = {
    {"IO.t1 FAIL gle=%d", "IO.t1", Subsystem::kIo, kStream, "the volume could not be opened"},
    {"IO.RandomShortSmallWait failed gle=%d", "IO.RandomShortSmallWait", Subsystem::kIo, kStream,
     "the test could not run"},
    {"IO.SeqBigWait failed gle=%d", "IO.SeqBigWait", Subsystem::kIo, kStream, "the test could not run"},
    {"IO.SeqBigWaitGap failed gle=%d", "IO.SeqBigWaitGap", Subsystem::kIo, kStream, "the test could not run"},
    {"IO.RandomLongSmallWait failed gle=%d", "IO.RandomLongSmallWait", Subsystem::kIo, kStream,
     "the test could not run"},
    {"IO.SeqBigQueue failed gle=%d", "IO.SeqBigQueue", Subsystem::kIo, kStream, "the test could not run"},
    {"MEM.ParaSep64.4A FAIL worker thread not started", "MEM.ParaSep64.4A", Subsystem::kMemory, kStream,
     "worker thread not started"},
    {"MEM.Para64.4B FAIL worker thread not started", "MEM.Para64.4B", Subsystem::kMemory, kStream,
     "worker thread not started"},
    {"ERROR.  No cpuid", "CPUID", Subsystem::kCpuid, LineFamily::kVomode, "the processor has no CPUID"},
    {"ERROR.  Cpu does not support CPUID, must be very old", "CPUID", Subsystem::kCpuid, LineFamily::kCpuid,
     "the processor has no CPUID"},
};
// Computed here because the header declares the array without its size, so sizeof cannot work
// elsewhere.
const size_t kFailureFormCount = sizeof kFailureForms / sizeof kFailureForms[0];

// No order is needed between the two leaf forms: "#80000001(1), EAX=..." stops matching "#%d," at
// the parenthesis, and "#1, EAX=..." has too few digits for %x. The blanks that begin some
// patterns are part of the line. A cache category's label is copied to the result and also picks
// how its text is split: Prefetch at blanks, the others at a comma and blank.
const TextForm kTextForms[] = {
    {"Marnoscope: %s", TextLine::kBanner, LineFamily::kAny, nullptr},
    {"MaxMask=%d", TextLine::kMaxMask, LineFamily::kCpuid, nullptr},
    {"#%d, EAX=%x EBX=%x ECX=%x EDX=%x", TextLine::kBasicLeaf, LineFamily::kCpuid, nullptr},
    {"WARNING.  CPUID only returns first 3 leaves.  Either BIOS is blocking information or very old CPU",
     TextLine::kFewLeavesWarning, LineFamily::kCpuid, nullptr},
    {"MaxMaskE=%d", TextLine::kMaxMaskE, LineFamily::kCpuid, nullptr},
    {"#%x(%d), EAX=%x EBX=%x ECX=%x EDX=%x", TextLine::kExtendedLeaf, LineFamily::kCpuid, nullptr},
    {"CPU: %s", TextLine::kVendor, LineFamily::kCpuid, nullptr},
    {"Features(1):%s", TextLine::kFeatures1, LineFamily::kCpuid, nullptr},
    {"Features(2):%s", TextLine::kFeatures2, LineFamily::kCpuid, nullptr},
    {" Hypervisor Vendor: %s", TextLine::kHypervisorVendor, LineFamily::kCpuid, nullptr},
    {" Processor Type=%h (%s) Family Id=%h Model=%h Stepping Id=%h Extended Family Id=%h Extended Model Id=%h",
     TextLine::kSignature, LineFamily::kCpuid, nullptr},
    {" BrandIndex=%h, CFlush Line Size=%d, MaxAddressId=%d, Initial APID Id=%h", TextLine::kBrandIndex,
     LineFamily::kCpuid, nullptr},
    {"Cache(1):  %s", TextLine::kCacheHeading, LineFamily::kCpuid, nullptr},
    {"  Prefetch: %s", TextLine::kCacheCategory, LineFamily::kCpuid, "Prefetch"},
    {"  iTLB: %s", TextLine::kCacheCategory, LineFamily::kCpuid, "iTLB"},
    {"  dTLB: %s", TextLine::kCacheCategory, LineFamily::kCpuid, "dTLB"},
    {"  dTLB0: %s", TextLine::kCacheCategory, LineFamily::kCpuid, "dTLB0"},
    {"  Data Cache L1: %s", TextLine::kCacheCategory, LineFamily::kCpuid, "Data Cache L1"},
    {"  Data Cache L2: %s", TextLine::kCacheCategory, LineFamily::kCpuid, "Data Cache L2"},
    {"  Data Cache L3: %s", TextLine::kCacheCategory, LineFamily::kCpuid, "Data Cache L3"},
    {"  I Cache L1: %s", TextLine::kCacheCategory, LineFamily::kCpuid, "I Cache L1"},
    {"  I Cache L2: %s", TextLine::kCacheCategory, LineFamily::kCpuid, "I Cache L2"},
    {"  I Cache L3: %s", TextLine::kCacheCategory, LineFamily::kCpuid, "I Cache L3"},
    {"  Trace: %s", TextLine::kCacheCategory, LineFamily::kCpuid, "Trace"},
    {"Features(3):%s", TextLine::kFeatures3, LineFamily::kCpuid, nullptr},
    {"Brand String: %s", TextLine::kBrandString, LineFamily::kCpuid, nullptr},
    // The report's last line has no line end.
    {"CacheLineSize=%d L2CacheSize=%dK L2 Associativity=%h (%s)", TextLine::kL2Cache, LineFamily::kCpuid,
     nullptr},
    {"Pass #%d, Elap1=%d  Elap2=%d", TextLine::kTimetestPass, LineFamily::kTimetest1, nullptr},
    {"cpuflags=%d", TextLine::kCpuflags, LineFamily::kVomode, nullptr},
};
const size_t kTextFormCount = sizeof kTextForms / sizeof kTextForms[0];

// The suite's order: the CPU loop (CPU.t1 and CPU.t2 in turn, four of each),
// the file churn, the memory benchmark (the clear line, its families of four
// repetitions each, the two parallel runs) and the volume reads. The memory
// benchmark alone prints the same memory lines in the same order.
namespace {

// The steps before the memory benchmark's families, and after them (their
// stages counted on from the last family's).
const StreamStep kLeadingSteps[] = {
    {"CPU.t1", 0, 4, true},
    {"CPU.t2", 0, 4, false},
    {"FILE.t1", 1, 4, true},
    {"FILE.t2", 2, 4, false},
    {"FILE.t3", 3, 4, false},
    {"MEM.AllocClear", 4, 1, true},
};
// Stages count from 0 here and are shifted by StreamSteps. Two steps may open a run, since the
// first line of this benchmark is either the failure to open the volume, under IO.t1, or the first
// test's line.
const StreamStep kVolumeSteps[] = {
    {"IO.t1", 0, 1, true},
    {"IO.RandomShortSmallWait", 1, 1, true},
    {"IO.SeqBigWait", 2, 1, false},
    {"IO.SeqBigWaitGap", 3, 1, false},
    {"IO.RandomLongSmallWait", 4, 1, false},
    {"IO.SeqBigQueue", 5, 1, false},
};

}  // namespace

// The parser indexes its per-step counters by a step's offset in this vector, so the vector must
// not change once built.
const std::vector<StreamStep>& StreamSteps() {
  static const std::vector<StreamStep> steps = [] {
    std::vector<StreamStep> all(std::begin(kLeadingSteps), std::end(kLeadingSteps));
    int stage = all.back().stage;
    for (size_t f = 0; f < kMemoryFamilyCount; ++f) {
      // One stage for a whole family lets its passes come in any order among themselves, while a
      // line of an earlier family no longer fits.
      ++stage;
      for (size_t p = 0; p < kMemoryFamilies[f].passCount; ++p)
        all.push_back({kMemoryFamilies[f].passes[p].figure, stage, kMemoryRepetitions, false});
    }
    for (StreamStep step : kVolumeSteps) {
      // The step is a copy, so the table keeps its own numbers. If there were 10 families, stage
      // would be 14 here, IO.t1 would get 15 and IO.SeqBigQueue 20.
      step.stage += stage + 1;
      all.push_back(step);
    }
    return all;
  }();
  return steps;
}

// Compares whole names. The pointer refers into the lasting vector, so a caller may subtract its
// data() to get an index. Names outside the stream, such as CPUID, give null.
const StreamStep* FindStreamStep(std::string_view name) {
  for (const StreamStep& step : StreamSteps())
    if (name == step.name) return &step;
  return nullptr;
}

}  // namespace marnoscope::results
