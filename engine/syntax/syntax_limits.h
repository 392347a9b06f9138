#pragma once
// Caps on the work and memory that one value may cause in the readers of PDF syntax. Each
// has its reason. Hitting a cap gives a shorter or empty result, never an error.

#include <cstddef>

namespace QvExtract {

// Nesting of arrays and dictionaries inside one value that the dictionary value reader
// skips: real colour-space and function values nest four or five levels; deeper input is
// a value that cannot be read, never a deep recursion or a large stack.
inline constexpr int kMaxPdfValueNesting = 64;

// Entries of one dictionary and elements of one array that the dictionary value reader
// returns (reading stops there): real colour-space and function dictionaries and arrays
// hold a few dozen, and each entry costs far more memory than its text.
inline constexpr size_t kMaxDictEntries = 4096;
inline constexpr size_t kMaxArrayElements = 4096;

}  // namespace QvExtract
