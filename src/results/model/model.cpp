// Names of the model's enumerations, the meanings of error codes and of the
// feature mask's bits.
#include "results/model/model.h"
#include "results/model/run_format.h"

namespace marnoscope::results {

const char* KindName(RunKind kind) {
  // The switch has no default label, so a compiler that checks enum switches can report a kind
  // added without a name; kUnknown and values outside the enumeration both fall through to
  // "unknown".
  switch (kind) {
    case RunKind::kSpeed: return "speed";
    case RunKind::kMemspeed: return "memspeed";
    case RunKind::kCpuid: return "cpuid";
    case RunKind::kTimetest1: return "timetest1";
    case RunKind::kVomode: return "vomode";
    case RunKind::kUnknown: break;
  }
  return "unknown";
}

// NameView in model_json.cpp calls this once for each value from 0 to kCpuid and keeps views of
// the results, so what is returned must live as long as the program, as string literals do.
const char* SubsystemName(Subsystem subsystem) {
  switch (subsystem) {
    case Subsystem::kCpu: return "cpu";
    case Subsystem::kFile: return "file";
    case Subsystem::kMemory: return "memory";
    case Subsystem::kIo: return "io";
    case Subsystem::kTsc: return "tsc";
    case Subsystem::kCpuid: return "cpuid";
  }
  return "unknown";
}

const char* UnitName(Unit unit) {
  switch (unit) {
    case Unit::kMilliseconds: return "ms";
    case Unit::kCount: return "count";
    case Unit::kMegabytesPerSecond: return "MB/s";
    case Unit::kKilobytesPerSecond: return "kB/s";
    case Unit::kMillisecondsPerRead: return "ms/read";
    case Unit::kCounterTicks: return "ticks";
    case Unit::kIndex: return "index";
    case Unit::kMask: return "mask";
    case Unit::kMebibytesPerSecond: return "MiB/s";
    case Unit::kBlocksPerSecond: return "blocks/s";
    case Unit::kOperationsPerSecond: return "ops/s";
  }
  return "unknown";
}

// The Windows error codes that the probe's failure lines carry.
const char* GleMeaning(int64_t code) {
  switch (code) {
    case kErrorAccessDenied: return "access denied";
    case kErrorNotEnoughMemory: return "no memory";
    case kErrorInvalidDrive: return "no block device";
    case kErrorFilenameExcedRange: return "path too long";
  }
  return "";
}

// The position in kNames is the bit number, so the order of the entries must not change. A mask of
// 5 has bits 0 and 2 set and gives "MMX", "SSE"; a mask of 0 gives an empty list.
std::vector<std::string> CpuflagsNames(int64_t mask) {
  static const char* const kNames[] = {"MMX",    "CX8",    "SSE",           "SSE2",           "SSE3",      "SSE4.1",
                                       "SSE4.2", "POPCNT", "L2 line 64 bytes", "L2 line 128 bytes", "hypervisor"};
  std::vector<std::string> names;
  // The bound must equal the length of kNames. Bits from 11 up have no name and are passed over.
  for (int bit = 0; bit < 11; ++bit)
    if (mask & (int64_t(1) << bit)) names.push_back(kNames[bit]);
  return names;
}

}  // namespace marnoscope::results
