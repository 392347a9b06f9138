#pragma once
// Every cap the engine puts on hostile input, each with the reason it exists.

#include <cstddef>

namespace QvExtract {

// Nested object reads (an indirect /Length whose object sits in an object stream whose
// /Length is indirect, ...): well-formed files need three or four levels; chains and
// loops past this depth read as missing instead of exhausting the stack.
constexpr int kMaxObjectReadDepth = 8;

// LZW and RunLength output share the Flate output ceiling, so no filter can be turned
// into a decompression bomb.
constexpr size_t kMaxFilterOutputBytes = size_t{256} << 20;

}  // namespace QvExtract
