/*
 * Checks FaceProgram, which returns the font file to embed for one loaded face. A single-face
 * TrueType file comes back byte for byte. The second face of a collection comes back as a
 * standalone file with the OTTO tag, which FreeType opens as one face with the same family and
 * glyph count.
 */
#include "insert_text/font_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_fonts.h"

namespace Quorvex {
namespace {

using test::read_bytes;
using test::test_font;

TEST(FaceProgram, IsAFontFileOfItsOwn) {
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  {
    const std::vector<uint8_t> plain = read_bytes(test_font("layout.ttf"));
    const std::vector<FontSlot> slots = LoadFontSlots(library, plain, "layout.ttf", 8);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(FaceProgram(slots[0]), plain);

    // The second face of a collection: its tables copied out, a CFF font file of one face.
    const std::vector<FontSlot> faces = LoadFontSlots(library, read_bytes(test_font("collection.ttc")), "c.ttc", 8);
    ASSERT_EQ(faces.size(), 2u);
    const std::vector<uint8_t> program = FaceProgram(faces[1]);
    ASSERT_GT(program.size(), 4u);
    EXPECT_EQ(std::string(program.begin(), program.begin() + 4), "OTTO");
    FT_Face face = nullptr;
    // FreeType reads a memory face from the caller's buffer, so program must outlive face.
    // FT_Done_Face runs before program leaves scope.
    ASSERT_EQ(FT_New_Memory_Face(library, program.data(), static_cast<FT_Long>(program.size()), 0, &face), 0);
    EXPECT_EQ(face->num_faces, 1);
    EXPECT_STREQ(face->family_name, "Coll Two");
    EXPECT_EQ(face->num_glyphs, faces[1].face->num_glyphs);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
}

}  // namespace
}  // namespace Quorvex
