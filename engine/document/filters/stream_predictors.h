#pragma once
// The TIFF (2) and PNG (10 to 15) predictors undone after FlateDecode and LZWDecode.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/document/filters/stream_filter.h"

namespace QvExtract {

struct QvRowLayout {
  size_t row_len = 0;  // bytes of a row, without the PNG type byte
  size_t bpp = 0;      // bytes per pixel, at least 1
  size_t stride = 0;   // bytes a row takes in the predicted data; 0 when the data stays as it is
};

// The rows of the filter's predictor; nullopt when a row has no bits (counted in 32-bit
// arithmetic, as they wrap).
std::optional<QvRowLayout> row_layout(const QvStreamFilter& filter);

// Undoes the filter's predictor in place (nothing below 2 or for other values). False when
// the rows do not fit the data or a PNG row has an unknown type.
bool undo_predictor(std::vector<uint8_t>& data, const QvStreamFilter& filter);

}  // namespace QvExtract
