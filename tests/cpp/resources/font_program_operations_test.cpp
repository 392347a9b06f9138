// The public font-program operations and the process-wide FreeType lookup cache.

#include "engine/resources/font_program_operations.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/resources/freetype_lookup_cache.h"
#include "tests/cpp/resources/font_fixtures.h"
#include "tests/cpp/resources/font_page.h"

namespace QvExtract {
namespace {

using testing::FontPage;

const std::string kTtf(reinterpret_cast<const char*>(testing::kDejaVuSubsetTtf), sizeof testing::kDejaVuSubsetTtf);
const std::string kCff(reinterpret_cast<const char*>(testing::kDrawnCff), sizeof testing::kDrawnCff);

std::string as_text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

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
    auto doc = FontPage()
                   .obj(10, c.font)
                   .obj(11, c.descriptor)
                   .obj(12, "<< /Subtype /CIDFontType2 /FontDescriptor << /FontFile2 20 0 R >> >>")
                   .stream(20, "program two", "/Filter /FlateDecode")
                   .stream(21, "program three", "/Subtype /Type1C")
                   .stream(22, "program one", "/Subtype /Type1")
                   .open();
    EXPECT_EQ(as_text(doc->get_embedded_font_stream(10)), c.expected);
  }
  EXPECT_TRUE(FontPage().open()->get_embedded_font_stream(99).empty());
}

TEST(FontProgramOperationsTest, DescendantAndDescriptor) {
  auto doc = FontPage()
                 .obj(10, "<< /Subtype /Type1 /BaseFont /X >>")
                 .obj(11, "<< /Subtype /Type0 /DescendantFonts [12 0 R] >>")
                 .obj(12, "<< /Subtype /CIDFontType2 /FontDescriptor 13 0 R >>")
                 .obj(13, "<< /Type /FontDescriptor /Ascent 800 >>")
                 .open();
  QvPdfObject out = doc->read_obj(12);
  EXPECT_FALSE(doc->resolve_type0_descendant_font(doc->read_obj(10), out));
  EXPECT_EQ(out.num, 0);
  EXPECT_TRUE(out.dict.empty());
  EXPECT_TRUE(doc->resolve_type0_descendant_font(doc->read_obj(11), out));
  EXPECT_EQ(out.num, 12);
  std::string descriptor = "stale";
  EXPECT_FALSE(doc->resolve_font_descriptor_dict(doc->read_obj(10), descriptor));
  EXPECT_TRUE(descriptor.empty());
  EXPECT_TRUE(doc->resolve_font_descriptor_dict(doc->read_obj(11), descriptor));
  EXPECT_EQ(descriptor, "<< /Type /FontDescriptor /Ascent 800 >>");
}

// Unlike the width step's glyph map, an absent key or an odd length gives no map.
TEST(FontProgramOperationsTest, CidToGidMap) {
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
    const QvCidToGidMap map = doc->load_cid_to_gid_map(doc->read_obj(10));
    EXPECT_EQ(map.present, c.present);
    EXPECT_EQ(map.identity, c.identity);
    EXPECT_EQ(map.glyphs, c.glyphs);
  }
  auto simple = testing::one_font("<< /Subtype /TrueType /CIDToGIDMap /Identity >>");
  EXPECT_FALSE(simple->load_cid_to_gid_map(simple->read_obj(10)).present);
}

TEST(FontProgramOperationsTest, LookupCachedGlyph) {
  const std::unordered_map<std::string, uint32_t> names{{"A", 3}, {"zero", 0}, {"char41", 7}, {"char1A3", 9}};
  const std::map<int, std::string> differences{{0x41, "A"}, {0x42, "zero"}, {0x43, "missing"}};
  QvCidToGidMap none, identity{true, true, {}}, list{true, false, {5, 6}};
  const struct {
    bool composite;
    const QvCidToGidMap* map;
    int code;
    uint32_t expected;
  } cases[] = {
      {true, &none, 1, 0},      {true, &identity, 300, 300}, {true, &list, 1, 6},   {true, &list, 2, 0},
      {true, &identity, -1, 0}, {false, &none, 0x41, 3},     {false, &none, 0x42, 0},  // named glyph 0
      {false, &none, 0x43, 0},  {false, &none, 0x1A3, 9},    {false, &none, -5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(lookup_cached_glyph(c.composite, *c.map, differences, names, c.code), c.expected);
  }
}

// Glyph names and charmaps of the program complete the codes that have no usable entry.
TEST(FontProgramOperationsTest, FillMissingUnicodeFromFreetype) {
  // A simple font with a bare CFF program whose glyphs are named A and B.
  auto simple = FontPage()
                    .obj(10, "<< /Subtype /Type1 /BaseFont /QvDrawn /FontDescriptor 11 0 R >>")
                    .obj(11, "<< /Type /FontDescriptor /FontFile3 20 0 R >>")
                    .stream(20, kCff, "/Subtype /Type1C")
                    .open();
  QvCodeToUnicodeMap map{{0x41, {0xFFFD}}, {0x42, {0x61}}};
  simple->fill_missing_unicode_from_freetype(simple->read_obj(10), map,
                                             {{0x41, "A"}, {0x44, "B"}, {0x46, "uni00E9"}});
  EXPECT_EQ(map.at(0x41), std::vector<int32_t>{0x41});  // U+FFFD is completed
  EXPECT_EQ(map.at(0x42), std::vector<int32_t>{0x61});  // a usable entry stays
  EXPECT_EQ(map.at(0x44), std::vector<int32_t>{0x42});
  EXPECT_EQ(map.at(0x46), std::vector<int32_t>{0xE9});  // by name alone
  EXPECT_FALSE(map.contains(0x45));                      // no name, no "char45" glyph

  // A composite font with an identity glyph map over the TrueType subset of "ABC".
  auto composite = FontPage()
                       .obj(10, "<< /Subtype /Type0 /BaseFont /DejaVu /DescendantFonts [12 0 R] >>")
                       .obj(12, "<< /Subtype /CIDFontType2 /CIDToGIDMap /Identity /FontDescriptor 11 0 R >>")
                       .obj(11, "<< /Type /FontDescriptor /FontFile2 20 0 R >>")
                       .stream(20, kTtf)
                       .open();
  QvCodeToUnicodeMap cids;
  composite->fill_missing_unicode_from_freetype(composite->read_obj(10), cids, {});
  EXPECT_EQ(cids.at(testing::kDejaVu_glyph_A), std::vector<int32_t>{0x41});
  EXPECT_EQ(cids.size(), 3u);

  // The same program in another document is served from the cache with the same result.
  QvFreetypeLookupCache& cache = QvFreetypeLookupCache::instance();
  const size_t entries = cache.entry_count();
  auto again = FontPage()
                   .obj(10, "<< /Subtype /Type0 /BaseFont /DejaVu /DescendantFonts [12 0 R] >>")
                   .obj(12, "<< /Subtype /CIDFontType2 /CIDToGIDMap /Identity /FontDescriptor 11 0 R >>")
                   .obj(11, "<< /Type /FontDescriptor /FontFile2 20 0 R >>")
                   .stream(20, kTtf)
                   .open();
  QvCodeToUnicodeMap cids_again;
  again->fill_missing_unicode_from_freetype(again->read_obj(10), cids_again, {});
  EXPECT_EQ(cids_again, cids);
  EXPECT_EQ(cache.entry_count(), entries);
}

TEST(FreetypeLookupCacheTest, KeyIsCheckedAndLeastRecentlyUsedGoesFirst) {
  const auto data = [] {
    auto d = std::make_shared<CachedFreetypeData>();
    d->glyph_to_unicode = std::make_shared<const std::unordered_map<uint32_t, int32_t>>();
    d->glyph_name_to_glyph = std::make_shared<const std::unordered_map<std::string, uint32_t>>();
    return std::shared_ptr<const CachedFreetypeData>(d);
  };
  QvFreetypeLookupCache probe(1 << 20);
  probe.store(1, 10, "A", data());
  const size_t one = probe.bytes();
  // A colliding key: another program length or name is not a hit.
  EXPECT_NE(probe.find(1, 10, "A"), nullptr);
  EXPECT_EQ(probe.find(1, 11, "A"), nullptr);
  EXPECT_EQ(probe.find(1, 10, "B"), nullptr);

  QvFreetypeLookupCache cache(3 * one);
  cache.store(1, 10, "A", data());
  cache.store(2, 10, "A", data());
  cache.store(3, 10, "A", data());
  ASSERT_NE(cache.find(1, 10, "A"), nullptr);  // 2 is now the oldest
  cache.store(4, 10, "A", data());
  EXPECT_EQ(cache.entry_count(), 3u);
  EXPECT_EQ(cache.find(2, 10, "A"), nullptr);
  EXPECT_NE(cache.find(1, 10, "A"), nullptr);
  EXPECT_LE(cache.bytes(), 3 * one);
  // An entry larger than the whole cache is not kept, and pushes nothing out.
  cache.store(5, 10, std::string(4 * one, 'x'), data());
  EXPECT_EQ(cache.entry_count(), 3u);
  // FNV-1a as specified, the name's hash mixed in by XOR.
  EXPECT_EQ(fnv1a_hash({}), 0xcbf29ce484222325ull);
  const uint8_t a = 'a';
  EXPECT_EQ(fnv1a_hash({&a, 1}), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(freetype_lookup_key({&a, 1}, "a"), 0u);
}

}  // namespace
}  // namespace QvExtract
