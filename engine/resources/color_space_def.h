#pragma once
// One colour space as the content interpreter keeps it and colour evaluation reads it:
// only what turns operands into a packed 0xRRGGBB colour is kept (an Indexed palette as
// colours, no calibration dictionary, no profile beyond an RGB matrix with tone curves).
//
// Maps copy definitions (a form's map starts from its parent's entries; a value named by
// several entries is read once and copied into each), so the buffers that grow with the file
// (function samples, stitched functions, programs, palettes, tone-curve tables) are shared
// and immutable, and every other vector is short. The interpreter copies none: it points
// at a map's entry.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace QvExtract {

class QvCalculatorProgram;

// Colour-space families; evaluation and the default component counts depend on these numbers.
enum QvColorFamily : uint32_t {
  kColorFamilyUnknown = 0,
  kColorFamilyGray = 1,
  kColorFamilyRgb = 2,
  kColorFamilyCmyk = 3,
  kColorFamilyLab = 4,
  kColorFamilyIccBased = 5,
  kColorFamilySeparation = 6,
  kColorFamilyDeviceN = 7,
  kColorFamilyIndexed = 8,
  kColorFamilyPattern = 9,
};

// The tone curve of one channel of an ICC matrix profile.
struct QvToneCurve {
  int32_t kind = 0;  // 0 identity, 1 power law, 2 sampled table
  float gamma = 1.0f;
  std::shared_ptr<const std::vector<float>> table;  // values 0..1 at equal steps of the input; may be null
};

struct QvColorSpaceDef {
  uint32_t family = kColorFamilyUnknown;
  // Family and component count of the alternate (Separation, DeviceN), base (Indexed) or
  // underlying (Pattern) space; 0 when none.
  int32_t base_family = 0;
  int32_t base_components = 0;
  // Colour components; for Separation and DeviceN also the tint transform's inputs.
  int32_t components = 0;

  // The tint transform: a PDF function of type 0 (sampled), 2 (exponential), 3 (stitching)
  // or 4 (PostScript calculator).
  uint8_t has_function = 0;
  int32_t function_type = -1;
  int32_t function_inputs = 0;
  int32_t function_outputs = 0;
  float exponent = 1.0f;
  std::vector<float> domain;  // two values per input
  std::vector<float> range;   // two values per output
  std::vector<float> c0;
  std::vector<float> c1;
  std::vector<int32_t> size;
  int32_t bits_per_sample = 0;
  std::vector<float> encode;  // also the stitching function's, two values per function
  std::vector<float> decode;
  std::shared_ptr<const std::vector<uint8_t>> samples;  // most significant bit first; may be null
  // A stitching function's functions, each held in the function fields of its record, and
  // the bounds between their intervals.
  std::shared_ptr<const std::vector<QvColorSpaceDef>> stitched;
  std::vector<float> bounds;
  std::shared_ptr<const QvCalculatorProgram> calculator;  // a calculator function's program

  // An Indexed space's palette: the colour of each index through the base space.
  std::shared_ptr<const std::vector<uint32_t>> palette;

  std::array<float, 3> white_point{0.9642f, 1.0f, 0.8249f};  // CIE XYZ, D50 unless a Lab space names one

  // An RGB matrix/tone-curve ICC profile: X = m[0]·r + m[1]·g + m[2]·b, Y from m[3..5],
  // Z from m[6..8], applied to the curve-mapped channels.
  uint8_t has_icc_matrix = 0;
  std::array<float, 9> icc_matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
  QvToneCurve red_curve;
  QvToneCurve green_curve;
  QvToneCurve blue_curve;
};

// The default record of a family with that many components.
inline QvColorSpaceDef init_color_space_def(uint32_t family, int32_t components) {
  QvColorSpaceDef def;
  def.family = family;
  def.components = components;
  return def;
}

}  // namespace QvExtract
