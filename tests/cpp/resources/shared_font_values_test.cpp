/*
 * Checks which font dictionaries share their built values. shared_font_key reads the key straight
 * from dictionary text, and an empty key marks a font that builds its own values. The page
 * resource cache then hands one set of unicode, width and vertical-metric values to every font of
 * one key, and the glyph ink readers follow the same sharing. The later tests open a one-page
 * document made by FontPage, compare the shared values with those one font builds alone, and have
 * eight threads race for the same fonts.
 */
#include "engine/resources/shared_font_values.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/resources/font_unicode.h"
#include "engine/resources/font_vertical_metrics.h"
#include "engine/resources/font_widths.h"
#include "engine/resources/glyph_ink.h"
#include "engine/resources/page_resource_cache.h"
#include "engine/resources/page_resources.h"
#include "tests/cpp/resources/font_page.h"

namespace QvExtract {
namespace {

using testing::FontPage;

TEST(SharedFontValuesTest, KeyIsTheSubtypeBaseFontAndEncoding) {
  const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica";
  const std::string key = shared_font_key(helvetica + " >>");
  EXPECT_FALSE(key.empty());
  // `same` compares a case's key with the key of plain Helvetica; `shared` asks only that the key
  // is not empty.
  const struct {
    const char* name;
    std::string dict;
    bool same;  // as `key`
    bool shared;
  } cases[] = {
      {"another resource name", helvetica + " /Name /F7 >>", true, true},
      {"an encoding name", helvetica + " /Encoding /WinAnsiEncoding >>", false, true},
      {"an encoding object", helvetica + " /Encoding 7 0 R >>", false, true},
      {"an inline encoding", helvetica + " /Encoding << /Differences [65 /B] >> >>", false, true},
      {"another base font", "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>", false, true},
      {"another subtype", "<< /Type /Font /Subtype /TrueType /BaseFont /Helvetica >>", false, true},
      {"a ToUnicode map", helvetica + " /ToUnicode 7 0 R >>", false, false},
      {"a descriptor", helvetica + " /FontDescriptor 7 0 R >>", false, false},
      {"widths", helvetica + " /FirstChar 32 /LastChar 32 /Widths [250] >>", false, false},
      {"a Type3 font", "<< /Type /Font /Subtype /Type3 /BaseFont /Helvetica >>", false, false},
      {"a composite font", "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica >>", false, false},
      {"composite by its encoding", helvetica + " /Encoding /Identity-H >>", false, false},
      {"no subtype", "<< /Type /Font /BaseFont /Helvetica >>", false, false},
  };
  // A change to subtype, base font or encoding gives a new key, while a ToUnicode map, a
  // descriptor, widths, a Type3 or composite font, or a missing subtype gives none.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string other = shared_font_key(c.dict);
    EXPECT_EQ(other == key, c.same);
    EXPECT_EQ(!other.empty(), c.shared);
  }
  // The resource name stays out of the key even beside an encoding object, but the encoding's
  // object number goes in: 7 0 R and 8 0 R give two keys.
  EXPECT_EQ(shared_font_key(helvetica + " /Encoding 7 0 R >>"),
            shared_font_key(helvetica + " /Encoding 7 0 R /Name /F2 >>"));
  EXPECT_NE(shared_font_key(helvetica + " /Encoding 7 0 R >>"), shared_font_key(helvetica + " /Encoding 8 0 R >>"));
}

// Fonts of one key take the values the first of them built, which are those each would
// build alone; a font of another key builds its own.
TEST(SharedFontValuesTest, FontsOfOneKeyShareTheirValues) {
  // F1 and F2 differ only by /Name and so share one key, while F3's /Widths empties its key, so F3
  // builds its own values.
  const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding";
  auto doc = FontPage("/Resources << /Font << /F1 10 0 R /F2 11 0 R /F3 12 0 R >> >>")
                 .obj(10, helvetica + " >>")
                 .obj(11, helvetica + " /Name /F2 >>")
                 .obj(12, helvetica + " /FirstChar 65 /LastChar 65 /Widths [100] >>")
                 .open();
  const QvFontUnicodeMap unicode = page_resource_cache(*doc).get_page_font_unicode_map(0);
  const QvFontWidthMap widths = page_resource_cache(*doc).get_page_font_width_map(0);
  const QvFontVerticalMetricsMap metrics = page_resource_cache(*doc).get_page_font_vertical_metrics_map(0);
  // The maps hold pointers, so equal entries mean one shared object rather than two equal copies.
  EXPECT_EQ(unicode.at("F1"), unicode.at("F2"));
  EXPECT_EQ(widths.at("F1"), widths.at("F2"));
  EXPECT_NE(widths.at("F1"), widths.at("F3"));
  // A width of 100 in the glyph space of 1000 units per em reads as 100 / 1000 = 0.1 at code 65.
  EXPECT_FLOAT_EQ(*widths.at("F3")->find(65), 0.1f);
  // F2 builds its widths alone from object 11 and its own unicode map, so the shared value must
  // match what F2 alone would give.
  const QvFontWidths alone = build_font_width_map(*doc, doc->read_obj(11), unicode.at("F2"));
  EXPECT_EQ(widths.at("F2")->complete(), alone.complete());
  EXPECT_EQ(*unicode.at("F2"), *build_font_unicode_map(*doc, doc->read_obj(11)));
  const QvFontVerticalMetrics own = build_font_vertical_metrics(*doc, doc->read_obj(11));
  EXPECT_EQ(metrics.at("F2").ascender, own.ascender);
  EXPECT_EQ(metrics.at("F2").name, own.name);
  // Redaction's ink readers are shared likewise.
  QvGlyphInkBoxes boxes;
  // The readers are looked up by object number, so objects 10 and 11 reach one reader and object
  // 12 gets its own.
  QvGlyphInkReaders readers(*doc, boxes);
  EXPECT_EQ(&readers.of(10), &readers.of(11));
  EXPECT_NE(&readers.of(10), &readers.of(12));
}

// Threads that build the fonts of one key at once all end with the value published first.
// Rule (page_resource_cache.h): shared_font_mutex guards shared_font_values alone and is
// held for no build.
TEST(SharedFontValuesTest, FontsOfOneKeyBuiltOnManyThreads) {
  // All 64 objects hold the same dictionary and therefore share one key.
  constexpr int kFonts = 64;
  constexpr int kThreads = 8;
  std::string table;
  for (int i = 0; i < kFonts; ++i) table += "/F" + std::to_string(i) + " " + std::to_string(10 + i) + " 0 R ";
  FontPage page("/Resources << /Font << " + table + ">> >>");
  for (int i = 0; i < kFonts; ++i) page.obj(10 + i, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold >>");
  auto doc = page.open();
  const QvFontTable fonts = page_resource_cache(*doc).get_page_font_name_to_id(0);
  std::vector<const QvFontEntry*> entries(kFonts * kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFonts; ++i) {
        // Since 7 and 64 have no common factor, each thread meets every font exactly once. For
        // example, thread 1 takes 13, 20, 27 and so on.
        const int font = (i * 7 + t * 13) % kFonts;  // each thread in another order
        // Each thread writes only its own block of kFonts slots, so the threads never write the
        // same element.
        entries[static_cast<size_t>(t * kFonts + font)] = page_resource_cache(*doc).get_font_entry(10 + font, fonts);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Every entry must point at the values of entries[0], whichever thread published them first.
  for (const auto& entry : entries) {
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->widths, entries[0]->widths);
    EXPECT_EQ(entry->unicode, entries[0]->unicode);
    EXPECT_EQ(entry->vertical_metrics->ascender, entries[0]->vertical_metrics->ascender);
  }
}

}  // namespace
}  // namespace QvExtract
