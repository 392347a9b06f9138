#include "insert_text/measure_text.h"

#include <cmath>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include "engine/document/limits.h"
#include "insert_text/font_cache.h"

namespace Quorvex {
namespace {

// Shapes the text up to its first zero byte; the advances summed in single precision.
float shaped_width(hb_font_t* font, const std::string& text) {
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.c_str(), -1, 0, -1);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  float sum = 0;
  for (unsigned i = 0; i < count; ++i) sum += static_cast<float>(positions[i].x_advance);
  hb_buffer_destroy(buffer);
  return sum / 64.0f;
}

}  // namespace

float MeasureTextWidth(const std::string& text, const std::string& font_path, float size, bool /*bold*/,
                       bool /*italic*/) {
  if (text.empty() || font_path.empty()) return 0;
  // FreeType takes the size in 64ths of a point as an integer: a size that is no number,
  // no size, or too large for FreeType's pixel sizes measures nothing.
  if (!std::isfinite(size) || size <= 0 || size > QvExtract::kMaxMeasureFontSize) return 0;

  std::scoped_lock lock(font_cache().shaping_mutex);
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library)) return 0;
  FT_Face face = nullptr;
  if (FT_New_Face(library, font_path.c_str(), 0, &face)) {
    FT_Done_FreeType(library);
    return 0;
  }
  const auto char_size = static_cast<FT_F26Dot6>(size * 64.0f);
  FT_Set_Char_Size(face, char_size, char_size, 72, 72);
  hb_font_t* font = hb_ft_font_create(face, nullptr);
  float width = 0;
  if (font) {
    width = shaped_width(font, text);
    hb_font_destroy(font);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return width;
}

}  // namespace Quorvex
