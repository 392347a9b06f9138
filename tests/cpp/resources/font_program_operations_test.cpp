// The public font-program operations of the document.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/document/document.h"
#include "engine/resources/font_program.h"
#include "engine/resources/page_resource_cache.h"
#include "tests/cpp/resources/font_page.h"

namespace QvExtract {
namespace {

using testing::FontPage;

// Copying the bytes into a string makes a failure print as readable text, and an empty vector
// compares equal to "".
std::string as_text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// When several program keys are present, FontFile2 wins over FontFile3 and FontFile3 wins over
// FontFile. The descriptor is reached through a reference, an inline dictionary, or the first
// descendant of a Type0 font. The bytes come back as stored, so "program two" is returned even
// though the stream says /FlateDecode.
TEST(FontProgramOperationsTest, EmbeddedFontStreamOrderAndRawBytes) {
  const struct {
    const char* name;
    std::string font;        // object 10
    std::string descriptor;  // object 11
    std::string expected;
  } cases[] = {
      // FontFile2 first, as stored (the filter is not applied).
      {"truetype before cff", "<< /Subtype /TrueType /FontDescriptor 11 0 R >>",
       "<< /FontFile /FontFile3 21 0 R /FontFile2 20 0 R >>", "program two"},
      {"cff before type1", "<< /Subtype /Type1 /FontDescriptor 11 0 R >>",
       "<< /FontFile 22 0 R /FontFile3 21 0 R >>", "program three"},
      {"type1", "<< /Subtype /Type1 /FontDescriptor 11 0 R >>", "<< /FontFile 22 0 R >>", "program one"},
      {"descendant's descriptor", "<< /Subtype /Type0 /DescendantFonts [12 0 R] >>", "<< >>", "program two"},
      {"inline descriptor", "<< /Subtype /Type1 /FontDescriptor << /FontFile3 21 0 R >> >>", "<< >>",
       "program three"},
      {"no descriptor", "<< /Subtype /Type1 >>", "<< >>", ""},
      {"no program", "<< /Subtype /Type1 /FontDescriptor 11 0 R >>", "<< /FontName /X >>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case shares descendant 12 and the three program streams, so only objects 10 and 11
    // vary.
    auto doc = FontPage()
                   .obj(10, c.font)
                   .obj(11, c.descriptor)
                   .obj(12, "<< /Subtype /CIDFontType2 /FontDescriptor << /FontFile2 20 0 R >> >>")
                   .stream(20, "program two", "/Filter /FlateDecode")
                   .stream(21, "program three", "/Subtype /Type1C")
                   .stream(22, "program one", "/Subtype /Type1")
                   .open();
    EXPECT_EQ(as_text(page_resource_cache(*doc).get_embedded_font_stream(10)), c.expected);
  }
  // Asking for an object number the document lacks returns an empty vector rather than throwing.
  EXPECT_TRUE(page_resource_cache(*FontPage().open()).get_embedded_font_stream(99).empty());
}

TEST(FontProgramOperationsTest, DescendantAndDescriptor) {
  auto doc = FontPage()
                 .obj(10, "<< /Subtype /Type1 /BaseFont /X >>")
                 .obj(11, "<< /Subtype /Type0 /DescendantFonts [12 0 R] >>")
                 .obj(12, "<< /Subtype /CIDFontType2 /FontDescriptor 13 0 R >>")
                 .obj(13, "<< /Type /FontDescriptor /Ascent 800 >>")
                 .open();
  // out starts out holding object 12, so the test can see the reset that a failed resolve
  // performs.
  QvPdfObject out = doc->read_obj(12);
  // A font that is not Type0 returns false and clears out to num 0 with an empty dictionary.
  EXPECT_FALSE(page_resource_cache(*doc).resolve_type0_descendant_font(doc->read_obj(10), out));
  EXPECT_EQ(out.num, 0);
  EXPECT_TRUE(out.dict.empty());
  EXPECT_TRUE(page_resource_cache(*doc).resolve_type0_descendant_font(doc->read_obj(11), out));
  EXPECT_EQ(out.num, 12);
  std::string descriptor = "stale";
  // On failure the string is cleared: "stale" becomes empty.
  EXPECT_FALSE(page_resource_cache(*doc).resolve_font_descriptor_dict(doc->read_obj(10), descriptor));
  EXPECT_TRUE(descriptor.empty());
  // For a Type0 font the descriptor is found through descendant 12 and returned as the text of
  // object 13.
  EXPECT_TRUE(page_resource_cache(*doc).resolve_font_descriptor_dict(doc->read_obj(11), descriptor));
  EXPECT_EQ(descriptor, "<< /Type /FontDescriptor /Ascent 800 >>");
}

// Unlike the width step's glyph map, an absent key or an odd length gives no map.
TEST(FontProgramOperationsTest, CidToGidMap) {
  // A stream gives one glyph per big-endian byte pair: the six bytes 01 02 03 04 05 06 give
  // 0x0102, 0x0304, 0x0506. Seven bytes, a name other than Identity, an absent key, or object 22
  // (a dictionary with no stream data) each give a map that is not present.
  const struct {
    const char* name;
    std::string descendant_extra;
    bool present;
    bool identity;
    std::vector<uint16_t> glyphs;
  } cases[] = {
      {"identity", "/CIDToGIDMap /Identity", true, true, {}},
      {"six bytes", "/CIDToGIDMap 20 0 R", true, false, {0x0102, 0x0304, 0x0506}},
      {"seven bytes", "/CIDToGIDMap 21 0 R", false, false, {}},
      {"absent", "", false, false, {}},
      {"another name", "/CIDToGIDMap /Custom", false, false, {}},
      {"no stream", "/CIDToGIDMap 22 0 R", false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = FontPage()
                   .obj(10, "<< /Subtype /Type0 /DescendantFonts [11 0 R] >>")
                   .obj(11, "<< /Subtype /CIDFontType2 " + c.descendant_extra + " >>")
                   .stream(20, std::string("\x01\x02\x03\x04\x05\x06", 6))
                   .stream(21, std::string("\x01\x02\x03\x04\x05\x06\x07", 7))
                   .obj(22, "<< /Length 0 >>")
                   .open();
    const QvCidToGidMap map = page_resource_cache(*doc).load_cid_to_gid_map(doc->read_obj(10));
    EXPECT_EQ(map.present, c.present);
    EXPECT_EQ(map.identity, c.identity);
    EXPECT_EQ(map.glyphs, c.glyphs);
  }
  // The key is only read from a Type0 font's descendant, so a simple font carrying /CIDToGIDMap
  // /Identity still gets no map.
  auto simple = testing::one_font("<< /Subtype /TrueType /CIDToGIDMap /Identity >>");
  EXPECT_FALSE(page_resource_cache(*simple).load_cid_to_gid_map(simple->read_obj(10)).present);
}

}  // namespace
}  // namespace QvExtract
