#include "insert_text/measure_text.h"

#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include "engine/document/limits.h"
#include "engine/document/regular_file.h"
#include "insert_text/font_cache.h"
#include "insert_text/insert_limits.h"

namespace Quorvex {
namespace {

// Shapes the text up to its first zero byte; the summed advances in the font's units
// (the font is sized to one pixel per unit, so HarfBuzz gives them in 64ths of a unit).
double shaped_units(hb_font_t* font, const std::string& text) {
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.c_str(), -1, 0, -1);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  double sum = 0;
  for (unsigned i = 0; i < count; ++i) sum += positions[i].x_advance;
  hb_buffer_destroy(buffer);
  return sum / 64.0;
}

}  // namespace

float MeasureTextWidth(const std::string& text, const std::string& font_path, float size, bool /*bold*/,
                       bool /*italic*/) {
  if (text.empty() || font_path.empty()) return 0;
  if (!std::isfinite(size) || size <= 0 || size > QvExtract::kMaxMeasureFontSize) return 0;

  // Read here rather than opened by FreeType, which would wait on a FIFO.
  const std::optional<std::vector<uint8_t>> file = QvExtract::read_regular_file(font_path, QvExtract::kMaxFontFileBytes);
  if (!file) return 0;

  std::scoped_lock lock(font_cache().shaping_mutex);
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library)) return 0;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, file->data(), static_cast<FT_Long>(file->size()), 0, &face)) {
    FT_Done_FreeType(library);
    return 0;
  }
  // Measured once in font units and scaled: the width is proportional to the size at every
  // size, which FreeType's own sizes (at least 1 pt, in 64ths) would not give.
  const FT_UShort units = face->units_per_EM;
  hb_font_t* font = nullptr;
  if (units > 0 && FT_Set_Pixel_Sizes(face, units, units) == 0) font = hb_ft_font_create(face, nullptr);
  float width = 0;
  if (font) {
    width = static_cast<float>(shaped_units(font, text) * size / units);
    hb_font_destroy(font);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return width;
}

}  // namespace Quorvex
