#pragma once
// The engine's own Flate decoder.

#include <cstdint>
#include <vector>

namespace QvExtract {

class QvInflate {
 public:
  // The inflated bytes, or a copy of `data` when it does not inflate.
  static std::vector<unsigned char> decompress(const std::vector<unsigned char>& data);
};

}  // namespace QvExtract
