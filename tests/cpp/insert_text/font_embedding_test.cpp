/*
 * Checks the PDF objects WriteEmbeddedFontObjects writes for one font against exact expected text:
 * the deflated font program, the font descriptor, the CID font with its /W width array, the
 * ToUnicode CMap stream and the Type0 font that ties them together. FontFile reads a test font and
 * opens a FreeType face over those bytes. embed hands both to the writer with a first object
 * number of 10, so the five objects land at 10 through 14, and by default it passes every glyph of
 * the face as shown. DeflateBytes is checked on its own by inflating what it returns.
 */
#include "insert_text/font_embedding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "pdf_text.h"
#include "test_fonts.h"

namespace Quorvex {
namespace {

using test::inflate;
using test::inflated_stream;
using test::read_bytes;
using test::stream_data;
using test::test_font;
using GlyphTexts = std::map<uint32_t, std::vector<uint32_t>>;

// A font file and its FreeType face.
class FontFile {
 public:
  // bytes_ is declared first, so it is filled before the face is opened. FreeType reads a memory
  // face from the caller's buffer, so bytes_ must stay alive and unchanged for as long as face_ is
  // open.
  explicit FontFile(const std::string& name) : bytes_(read_bytes(test_font(name))) {
    EXPECT_EQ(FT_Init_FreeType(&library_), 0);
    EXPECT_EQ(FT_New_Memory_Face(library_, bytes_.data(), static_cast<FT_Long>(bytes_.size()), 0, &face_), 0) << name;
  }
  // The face is closed before the library that created it.
  ~FontFile() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  FT_Face face() const { return face_; }

 private:
  std::vector<uint8_t> bytes_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// Every glyph of the font.
std::set<uint32_t> all_glyphs(const FontFile& font) {
  std::set<uint32_t> glyphs;
  // Ids run from 0 to num_glyphs - 1, so many_glyphs.ttf, with 1001 glyphs, gives 0 through 1000.
  for (uint32_t glyph = 0; glyph < static_cast<uint32_t>(font.face()->num_glyphs); ++glyph) glyphs.insert(glyph);
  return glyphs;
}

// Objects are numbered from n and the font gets the fixed tagged name. Every glyph of the face is
// passed as shown, so the width array covers the whole font unless a test passes its own set.
EmbeddedFontObjects embed(const FontFile& font, const GlyphTexts& texts = {}, int n = 10) {
  return WriteEmbeddedFontObjects(font.bytes(), n, font.face(), "AHOVCJ+Name", texts, all_glyphs(font));
}

TEST(FontEmbedding, TrueTypeObjectsAsWritten) {
  // Two glyphs of 1229 units at 2048 units per em: 1229 * 1000 / 2048 = 600.09, written 600.
  const FontFile font("em2048.ttf");
  // Five objects: the program at n, the descriptor at n + 1, the CID font at n + 2, ToUnicode at n
  // + 3 and Type0 at n + 4, as the references inside them confirm.
  const EmbeddedFontObjects result = embed(font);
  ASSERT_EQ(result.objects.size(), 5u);
  // The resource name carries its leading slash, ready to be written as a PDF name.
  EXPECT_EQ(result.resource_name, "/AHOVCJ+Name");

  const std::string& program = result.objects.at(10);
  const std::string data = stream_data(program);
  // /Length counts the deflated stream bytes and /Length1 the font file's own size; inflating the
  // data gives back the whole input font byte for byte.
  EXPECT_EQ(program.substr(0, program.find("stream\n")),
            "10 0 obj\n<< /Filter /FlateDecode /Length " + std::to_string(data.size()) + " /Length1 " +
                std::to_string(font.bytes().size()) + " >>\n");
  EXPECT_TRUE(program.ends_with("\nendstream\nendobj\n"));
  EXPECT_EQ(inflate(data), std::string(font.bytes().begin(), font.bytes().end()));

  EXPECT_EQ(result.objects.at(11),
            "11 0 obj\n<< /Type /FontDescriptor /FontName /AHOVCJ+Name /Flags 32 /FontBBox [24 0 219 341] "
            "/ItalicAngle 0 /Ascent 390 /Descent -97 /CapHeight 390 /StemV 80 /FontFile2 10 0 R >>\nendobj\n");
  // With every glyph listed, both widths sit in one block starting at CID 0, and /CIDToGIDMap
  // /Identity makes each CID equal to its glyph id.
  EXPECT_EQ(result.objects.at(12),
            "12 0 obj\n<< /Type /Font /Subtype /CIDFontType2 /BaseFont /AHOVCJ+Name /CIDSystemInfo << /Registry "
            "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 11 0 R /DW 1000 /W [ 0 [ 600 600 ] \n] "
            "/CIDToGIDMap /Identity >>\nendobj\n");
  // The Type0 base name is the descendant's name plus -Identity-H, matching the /Identity-H
  // encoding. It points at the CID font (12) and at the ToUnicode stream (13).
  EXPECT_EQ(result.objects.at(14),
            "14 0 obj\n<< /Type /Font /Subtype /Type0 /BaseFont /AHOVCJ+Name-Identity-H /Encoding /Identity-H "
            "/DescendantFonts [12 0 R] /ToUnicode 13 0 R >>\nendobj\n");
}

// A CFF-flavoured OpenType program is labelled /Subtype /OpenType without /Length1 and hangs off
// the descriptor as /FontFile3. Its CID font is CIDFontType0 with no /CIDToGIDMap, an entry PDF
// defines only for CIDFontType2.
TEST(FontEmbedding, CffProgramIsOpenTypeWithoutGlyphMap) {
  const FontFile font("layout_cff.otf");
  ASSERT_TRUE(IsCffOpenType(font.bytes()));
  const EmbeddedFontObjects result = embed(font);
  const std::string& program = result.objects.at(10);
  EXPECT_NE(program.find(" /Subtype /OpenType >>\nstream\n"), std::string::npos);
  EXPECT_EQ(program.find("/Length1"), std::string::npos);
  EXPECT_NE(result.objects.at(11).find("/FontFile3 10 0 R"), std::string::npos);
  EXPECT_EQ(result.objects.at(11).find("/FontFile2"), std::string::npos);
  EXPECT_NE(result.objects.at(12).find("/Subtype /CIDFontType0 "), std::string::npos);
  EXPECT_EQ(result.objects.at(12).find("/CIDToGIDMap"), std::string::npos);
}

TEST(FontEmbedding, WidthArrayBlocksOfAThousandWithLineBreaksEveryTwenty) {
  // 1,001 glyphs: .notdef and one per code point, 500 units each at 1000 units per em.
  const FontFile font("many_glyphs.ttf");
  ASSERT_EQ(font.face()->num_glyphs, 1001);
  const std::string cid_font = embed(font).objects.at(12);
  const size_t start = cid_font.find("/W [ 0 [ ");
  ASSERT_NE(start, std::string::npos);
  // start + 3 skips "/W ", leaving the array from its opening bracket up to the text before
  // /CIDToGIDMap.
  const std::string w = cid_font.substr(start + 3, cid_font.find(" /CIDToGIDMap") - start - 3);
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "500 ";
  // Ids 0 to 999 fill the first block as 50 lines of 20 widths each; id 1000 opens a second block
  // because a block holds at most 1000 widths.
  std::string expected = "[ 0 [ ";
  for (int line = 0; line < 50; ++line) expected += twenty + "\n";
  expected += "] \n1000 [ 500 ] \n]";
  EXPECT_EQ(w, expected);
}

TEST(FontEmbedding, WidthArrayHoldsTheGlyphsShownOnly) {
  const FontFile font("many_glyphs.ttf");
  // Builds the CID font for just the given glyph set and returns the text of its /W array.
  const auto widths = [&](const std::set<uint32_t>& glyphs) {
    const std::string cid_font =
        WriteEmbeddedFontObjects(font.bytes(), 10, font.face(), "N", {}, glyphs).objects.at(12);
    const size_t start = cid_font.find("/W ") + 3;
    return cid_font.substr(start, cid_font.find(" /CIDToGIDMap") - start);
  };
  // Runs of consecutive ids each in a block of their own; the line break still follows every
  // id that ends a group of 20.
  EXPECT_EQ(widths({18, 19, 20, 45, 1000}), "[ 18 [ 500 500 \n500 ] \n45 [ 500 ] \n1000 [ 500 ] \n]");
  // An empty glyph set still writes the array, with nothing between its brackets.
  EXPECT_EQ(widths({}), "[ ]");
}

TEST(FontEmbedding, ToUnicodeCMapAsWritten) {
  const FontFile font("layout.ttf");
  // Glyph 6 has empty text and gets no entry. Glyph 0x1234 is written as given. "ffi" becomes
  // three units.
  const GlyphTexts texts = {{3, {'A'}}, {4, {'f', 'f', 'i'}}, {5, {0x1F600}}, {6, {}}, {0x1234, {0xE9}}};
  const EmbeddedFontObjects result = embed(font, texts);
  const std::string& object = result.objects.at(13);
  const std::string cmap = inflated_stream(object);
  // Four entries in glyph order, each glyph id as four hex digits and each text as UTF-16 units.
  // U+1F600 becomes the pair D83D DE00: 0x1F600 - 0x10000 = 0xF600, whose top ten bits 0x3D are
  // added to 0xD800 and whose low ten bits 0x200 are added to 0xDC00.
  EXPECT_EQ(cmap,
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo\n<< /Registry (Adobe)\n"
            "   /Ordering (UCS)\n   /Supplement 0\n>> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
            "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
            "4 beginbfchar\n<0003> <0041>\n<0004> <006600660069>\n<0005> <D83DDE00>\n<1234> <00E9>\nendbfchar\n"
            "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
  // The ToUnicode stream has only the deflated /Length; /Length1 belongs to font programs.
  EXPECT_EQ(object.substr(0, object.find("stream\n")),
            "13 0 obj\n<< /Filter /FlateDecode /Length " + std::to_string(stream_data(object).size()) + " >>\n");
}

TEST(FontEmbedding, ToUnicodeBlocksOfAHundredAndNoneWhenEmpty) {
  const FontFile font("layout.ttf");
  GlyphTexts many;
  // 250 glyphs, each with one letter cycling from a to z.
  for (uint32_t glyph = 0; glyph < 250; ++glyph) many[glyph] = {'a' + glyph % 26};
  const std::string cmap = inflated_stream(embed(font, many).objects.at(13));
  std::vector<std::string> counts;
  // Each count is the number just before " beginbfchar", taken from the start of its line.
  for (size_t at = cmap.find(" beginbfchar"); at != std::string::npos; at = cmap.find(" beginbfchar", at + 1))
    counts.push_back(cmap.substr(cmap.rfind('\n', at) + 1, at - cmap.rfind('\n', at) - 1));
  // Entries go out in blocks of at most 100, so 250 entries give 100, 100 and 50.
  EXPECT_EQ(counts, (std::vector<std::string>{"100", "100", "50"}));

  // With no texts, the bfchar section is left out entirely instead of being written with a count
  // of 0.
  const std::string empty = inflated_stream(embed(font, {}).objects.at(13));
  EXPECT_EQ(empty.find("bfchar"), std::string::npos);
  EXPECT_TRUE(empty.ends_with("endcodespacerange\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n"));
}

TEST(FontEmbedding, GlyphTextsTooLongForAnEntryAreLeftOut) {
  const FontFile font("layout.ttf");
  // Three texts measured in UTF-16 units: exactly the limit; one unit over; and limit - 1 letters
  // plus one character outside the BMP, which takes two units and so also ends one unit over.
  std::vector<uint32_t> longest(kMaxGlyphTextUnits, 'a');
  std::vector<uint32_t> one_unit_more(kMaxGlyphTextUnits + 1, 'a');
  std::vector<uint32_t> pair_past_it(kMaxGlyphTextUnits - 1, 'a');
  pair_past_it.push_back(0x1F600);
  const std::string cmap =
      inflated_stream(embed(font, {{7, longest}, {8, one_unit_more}, {9, pair_past_it}}).objects.at(13));
  std::string longest_hex;
  for (size_t i = 0; i < kMaxGlyphTextUnits; ++i) longest_hex += "0061";
  EXPECT_NE(cmap.find("<0007> <" + longest_hex + ">\n"), std::string::npos);
  // Glyphs 8 and 9 are dropped whole, not truncated. Glyph 9 has only kMaxGlyphTextUnits code
  // points, so the limit counts UTF-16 units.
  EXPECT_EQ(cmap.find("<0008>"), std::string::npos);
  EXPECT_EQ(cmap.find("<0009>"), std::string::npos);
  EXPECT_NE(cmap.find("1 beginbfchar\n"), std::string::npos);
}

TEST(FontEmbedding, DeflateRoundTrips) {
  // Empty input gives empty output, not an empty compressed stream.
  EXPECT_TRUE(DeflateBytes({}).empty());
  std::string text;
  // 5000 near-identical lines make the text repetitive enough that compression must shrink it.
  for (int i = 0; i < 5000; ++i) text += "BT /F1 12 Tf (" + std::to_string(i) + ") Tj ET\n";
  const std::vector<uint8_t> compressed = DeflateBytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  EXPECT_LT(compressed.size(), text.size());
  EXPECT_EQ(inflate({reinterpret_cast<const char*>(compressed.data()), compressed.size()}), text);
}

}  // namespace
}  // namespace Quorvex
