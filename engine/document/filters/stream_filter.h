#pragma once
// The filters a stream dictionary names: /Filter (a name or an array of names,
// abbreviations expanded) paired with the entries of /DecodeParms (or /DP).

#include <string>
#include <vector>

#include "engine/document/object_resolver.h"

namespace QvExtract {

// One filter of a chain, with the decode parameters of its /DecodeParms entry.
struct QvStreamFilter {
  std::string name;  // without its slash, abbreviations expanded
  int predictor = 1;
  int colors = 1;
  int bits_per_component = 8;
  int columns = 1;
  int early_change = 1;
};

// The filters in chain order. Empty when /Filter is absent or no name can be read from it
// (an indirect reference, a number) and `objects` cannot resolve it. `objects` resolves an
// indirect /Filter and indirect /DecodeParms entries; without it these take the defaults, as
// do absent, null and unreadable entries.
std::vector<QvStreamFilter> read_stream_filters(const std::string& dict, QvObjectResolver* objects);

}  // namespace QvExtract
