// Names of the processor type field, leaf 1 EAX bits 12-13.
#pragma once

inline constexpr const char* kProcessorTypeNames[4] = {
    " (Original OEM Processor)",
    " (Intel Overdrive Processor)",
    " (Dual Processor)",
    " (Reserved)",
};
