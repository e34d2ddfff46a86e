// Names of the L2 associativity field, leaf 0x80000006 ECX bits 12-15.
#pragma once

inline constexpr const char* kL2AssociativityNames[16] = {
    "(Disabled)", "(Direct mapped)", "(2-way)",   "(Unknown)", "(4-way)",   "(Unknown)",
    "(8-way)",    "(Unknown)",       "(16-way)",  "(Unknown)", "(Unknown)", "(Unknown)",
    "(Unknown)",  "(Unknown)",       "(Unknown)", "(Fully associative)",
};
