#include "engine/resources/glyph_name_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/resources/font_program.h"
#include "tests/cpp/resources/font_fixtures.h"

namespace QvExtract {
namespace {

struct OpenFace {
  FT_Face face = nullptr;
  ~OpenFace() {
    if (face) FT_Done_Face(face);
  }
};

// The index gives what FreeType's own lookup gives: every glyph's name (the first glyph of a
// name given twice), names no glyph has, the empty name and a name cut at a NUL byte.
void expect_same_as_freetype(FT_Face face) {
  ASSERT_TRUE(FT_HAS_GLYPH_NAMES(face));
  const QvGlyphNameIndex index(face);
  std::vector<std::string> names = {"", "notaglyph", ".notdef", std::string("A\0junk", 6), "a b"};
  for (FT_Long glyph = 0; glyph < face->num_glyphs; glyph += 1 + face->num_glyphs / 400) {
    char name[256] = {};
    if (FT_Get_Glyph_Name(face, static_cast<FT_UInt>(glyph), name, sizeof name) == 0) names.emplace_back(name);
  }
  for (const std::string& name : names) {
    EXPECT_EQ(index.find(name), FT_Get_Name_Index(face, name.c_str())) << name;
  }
}

TEST(GlyphNameIndexTest, FindsWhatFreeTypeFinds) {
  const struct {
    const char* format;
    const unsigned char* program;
    size_t size;
  } cases[] = {
      {"CFF", testing::kDrawnCff, sizeof testing::kDrawnCff},
      {"CFF in OpenType", testing::kDrawnOtf, sizeof testing::kDrawnOtf},
      {"Type 1", testing::kCustomEncodingType1, sizeof testing::kCustomEncodingType1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    OpenFace open;
    ASSERT_EQ(FT_New_Memory_Face(thread_freetype_library(), c.program, static_cast<FT_Long>(c.size), 0, &open.face), 0);
    expect_same_as_freetype(open.face);
  }
}

// Whole fonts, where names are many (installed by scripts/bootstrap.sh).
TEST(GlyphNameIndexTest, FindsWhatFreeTypeFindsInWholeFonts) {
  const char* const files[] = {
      "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",
      "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Bold.otf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
  };
  int tried = 0;
  for (const char* file : files) {
    if (!std::filesystem::exists(file)) continue;
    SCOPED_TRACE(file);
    OpenFace open;
    ASSERT_EQ(FT_New_Face(thread_freetype_library(), file, 0, &open.face), 0);
    expect_same_as_freetype(open.face);
    ++tried;
  }
  if (tried == 0) GTEST_SKIP() << "none of the system fonts is installed";
}

}  // namespace
}  // namespace QvExtract
