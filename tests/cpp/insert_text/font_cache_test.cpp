/*
 * Tests the font cache. ScanFontsDirectory loads the faces it can read from one folder, without
 * recursion and in file-name order, into FontBuckets indexed by bold and then italic. Content
 * decides what loads, so tests copy generated fonts into temporary folders under chosen names and
 * extensions. ResolveFontCache keeps, clears, rescans or replaces a FontCache depending on the
 * folder argument, and falls back to other folders when that one has no fonts. It also keeps
 * coverage_copies in step with the buckets.
 */
#include "insert_text/font_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "engine/document/module_location.h"
#include "insert_text/insert_limits.h"
#include "test_fonts.h"

namespace Quorvex {
namespace {

using test::TempDir;
using test::test_font;
namespace fs = std::filesystem;

struct Scan {
  Scan() { EXPECT_EQ(FT_Init_FreeType(&library), 0); }
  // Slots are cleared before FT_Done_FreeType because their faces belong to this library, which
  // destroys any faces still open on it.
  ~Scan() {
    for (auto& row : buckets)
      for (auto& bucket : row) bucket.clear();
    FT_Done_FreeType(library);
  }
  void run(const fs::path& dir) { ScanFontsDirectory(dir, library, buckets); }
  // Gives the families of one bucket in slot order, so whole lists can be compared.
  std::vector<std::string> families(int bold, int italic) const {
    std::vector<std::string> out;
    for (const FontSlot& slot : buckets[bold][italic]) out.push_back(slot.family);
    return out;
  }
  size_t count() const {
    size_t n = 0;
    for (const auto& row : buckets)
      for (const auto& bucket : row) n += bucket.size();
    return n;
  }

  FT_Library library = nullptr;
  FontBuckets buckets;
};

// A font the set-up did not make stops the test, saying how to make it, rather than letting
// the test go on without it.
TEST(TestFontsTest, MissingFontStopsTheTestWithTheSetUp) {
  const struct {
    const char* name;
    std::function<void()> reach;
    const char* says;
  } cases[] = {
      {"built-in font", [] { test::builtin_font("NoSuchFont.ttf"); }, "scripts/module_fonts.sh"},
      {"generated font", [] { test_font("no_such_font.ttf"); }, "tests/fontgen/make_test_fonts.py"},
      {"no face", [] {
         TempDir dir;
         dir.write("text.ttf", "not a font");
         test::cache_of({dir.path() / "text.ttf"});
       }, "holds no face"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each reach must throw MissingTestFont naming its set-up step. Returning normally is a
    // failure, and any other exception escapes and fails the test.
    try {
      c.reach();
      ADD_FAILURE() << "no failure";
    } catch (const test::MissingTestFont& missing) {
      EXPECT_NE(std::string(missing.what()).find(c.says), std::string::npos) << missing.what();
    }
  }
}

TEST(FontCacheTest, ScanTakesFontsByTheirContent) {
  TempDir dir;
  dir.copy(test_font("arial.ttf"), "A.TTF");
  dir.copy(test_font("other.ttf"), "b.otf");
  dir.copy(test_font("foo.ttf"), "c.woff");
  dir.copy(test_font("foo.ttf"), "noextension");
  dir.copy(test_font("collection.ttc"), "collection.ttf");  // each face, not the file
  dir.copy(test_font("bare.cff"), "bare.otf");              // CFF outside an sfnt
  fs::create_directory(dir.path() / "d.ttf");
  dir.copy(test_font("foo.ttf"), "d.ttf/inside.ttf");  // no recursion
  dir.write("e.ttf", "");
  dir.write("f.otf", "this is a text file\n");
  dir.write("g.ttf", std::string("\0\1\0\0", 4));  // the tag alone
  fs::create_symlink(test_font("partial_regular.ttf"), dir.path() / "linked.ttf");
  fs::create_symlink(dir.path() / "d.ttf", dir.path() / "dirlink.ttf");
  fs::create_symlink(dir.path() / "missing.ttf", dir.path() / "broken.ttf");
  const fs::path type1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";  // fonts-urw-base35
  if (fs::exists(type1)) dir.copy(type1, "type1.otf");

  Scan scan;
  scan.run(dir.path());
  // Only these load: plain fonts whatever their name, the symlink to a font, and both faces of the
  // collection. The bare CFF, the empty, text and tag-only files, the folder, the link to it, the
  // broken link and any Type 1 copy add nothing, so the count is 7.
  EXPECT_EQ(scan.families(0, 0),
            (std::vector<std::string>{"Arial", "Other Sans", "Foo", "Coll One", "Partial One", "Foo"}));
  EXPECT_EQ(scan.families(1, 0), (std::vector<std::string>{"Coll Two"}));
  EXPECT_EQ(scan.count(), 7u);
  // Coll Two is bold, so it lands in bucket [1][0] while keeping face index 1 within the file.
  const FontSlot& second_face = scan.buckets[1][0][0];
  EXPECT_EQ(second_face.face_index, 1);
  EXPECT_TRUE(second_face.cff);
  EXPECT_EQ(second_face.file_bytes, scan.buckets[0][0][3].file_bytes);  // one copy of the file for both faces
  EXPECT_FALSE(scan.buckets[0][0][3].cff);

  // A missing path and a path to a file both add nothing rather than failing.
  Scan nothing;
  nothing.run(dir.path() / "missing");
  nothing.run(dir.path() / "A.TTF");  // a file, not a folder
  EXPECT_EQ(nothing.count(), 0u);
}

TEST(FontCacheTest, StyleFromFlagsFileNameAndFamily) {
  struct Case {
    const char* font;
    const char* file_name;
    int bold;
    int italic;
  };
  // Style comes from the face's flags, from words in the file name matched without regard to case,
  // or from the family name. "Oblique" counts as italic only in the file name.
  const Case cases[] = {
      {"foo.ttf", "Foo-BoldItalic.ttf", 1, 1},
      {"foo.ttf", "Foo-Oblique.otf", 0, 1},
      {"foo.ttf", "FOO-BOLD.TTF", 1, 0},
      {"foo_italic_family.ttf", "foo.ttf", 0, 1},
      {"foo_oblique_family.ttf", "foo.ttf", 0, 0},  // the family name is not searched for "oblique"
      {"foo_bold_family.ttf", "foo.ttf", 1, 0},
      {"foo_bold_flag.ttf", "Regular.ttf", 1, 0},
      {"foo_italic_flag.ttf", "Regular.ttf", 0, 1},
      {"foo.ttf", "foo.ttf", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " as " + c.file_name);
    TempDir dir;
    dir.copy(test_font(c.font), c.file_name);
    Scan scan;
    scan.run(dir.path());
    ASSERT_EQ(scan.buckets[c.bold][c.italic].size(), 1u);
    EXPECT_EQ(scan.count(), 1u);
  }
}

TEST(FontCacheTest, ScanOrderIsFileNameOrder) {
  TempDir dir;
  // Made in an order that is neither the name order nor its reverse.
  dir.copy(test_font("other.ttf"), "m.ttf");
  dir.copy(test_font("partial_regular.ttf"), "z.ttf");
  dir.copy(test_font("arial.ttf"), "a.ttf");
  dir.copy(test_font("narrow.ttf"), "B.ttf");
  Scan scan;
  scan.run(dir.path());
  // Order is by byte value of the name, so upper-case B sorts before a.
  EXPECT_EQ(scan.families(0, 0), (std::vector<std::string>{"Narrow", "Arial", "Other Sans", "Partial One"}));
}

TEST(FontCacheTest, SlotRecordsFamilyCoverageAndSize) {
  TempDir dir;
  dir.copy(test_font("layout.ttf"), "layout.ttf");
  dir.copy(test_font("symbolic.ttf"), "symbolic.ttf");
  Scan scan;
  scan.run(dir.path());
  ASSERT_EQ(scan.buckets[0][0].size(), 2u);

  const FontSlot& layout = scan.buckets[0][0][0];
  EXPECT_EQ(layout.family, "Qv Layout");
  // The family key lower-cases the family and drops the space: "Qv Layout" gives "qvlayout".
  EXPECT_EQ(layout.family_key, "qvlayout");
  // There is one coverage entry per code point up to U+10FFFF, and covers(0x110000) is false
  // rather than out of range.
  ASSERT_EQ(layout.coverage.size(), 0x110000u);
  EXPECT_EQ(std::accumulate(layout.coverage.begin(), layout.coverage.end(), 0), 95);  // U+0020 to U+007E
  EXPECT_TRUE(layout.covers(' ') && layout.covers('~'));
  EXPECT_FALSE(layout.covers(0x1F) || layout.covers(0x7F) || layout.covers(0x110000));
  // A freshly scanned slot has no Type0 object yet, shown as -1, and is not marked used.
  EXPECT_EQ(layout.type0_object, -1);
  EXPECT_FALSE(layout.used);
  // One pixel per font unit.
  EXPECT_EQ(layout.face->size->metrics.x_ppem, 1000);
  int scale = 0;
  hb_font_get_scale(layout.hb_font.get(), &scale, nullptr);
  // The HarfBuzz scale is 1000 times 64, the same em in sixty-fourths.
  EXPECT_EQ(scale, 1000 * 64);

  // No Unicode map: no coverage, but the font stays for the last resort of font choice.
  const FontSlot& symbolic = scan.buckets[0][0][1];
  EXPECT_EQ(symbolic.family, "Symbolic");
  EXPECT_EQ(std::count(symbolic.coverage.begin(), symbolic.coverage.end(), 1), 0);
}

TEST(FontCacheTest, ScanStopsAtTheFontCap) {
  TempDir dir;
  // Writes one file more than the cap; names are zero-padded so file-name order matches number
  // order.
  for (size_t i = 0; i <= QvExtract::kMaxScannedFonts; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%04zu.ttf", i);
    dir.copy(test_font("foo.ttf"), name);
  }
  Scan scan;
  scan.run(dir.path());
  EXPECT_EQ(scan.count(), QvExtract::kMaxScannedFonts);
  scan.run(dir.path());  // the cap counts what the buckets already hold
  EXPECT_EQ(scan.count(), QvExtract::kMaxScannedFonts);
}

TEST(FontCacheTest, ResolveReusesRescansAndFallsBack) {
  TempDir fonts;
  fonts.copy(test_font("arial.ttf"), "arial.ttf");
  fonts.copy(test_font("arial_bold.ttf"), "arial_bold.ttf");
  TempDir other;
  other.copy(test_font("other.ttf"), "other.ttf");
  TempDir empty;
  const std::vector<fs::path> no_fallback;

  FontCache cache;
  // The first call scans and fills coverage_copies, one copy of each slot's coverage in bucket
  // order.
  ASSERT_TRUE(ResolveFontCache(cache, fonts.path().string(), no_fallback));
  EXPECT_EQ(cache.fonts_dir, fonts.path().string());
  ASSERT_EQ(cache.buckets[0][0].size(), 1u);
  ASSERT_EQ(cache.coverage_copies[1][0].size(), 1u);
  EXPECT_EQ(cache.coverage_copies[1][0][0], cache.buckets[1][0][0].coverage);

  // The same argument keeps the slots and clears what the last call left.
  FontSlot* regular = &cache.buckets[0][0][0];
  // Marks every per-call field so the next resolve can be seen to reset it.
  regular->used = true;
  regular->used_code_points.insert('A');
  regular->gid_to_text[3] = {'A'};
  regular->used_glyphs.insert(3);
  regular->texts_of_longer_clusters.insert(3);
  regular->embedded_bytes = {1, 2, 3};
  regular->resource_name = "/AHOVCJ+Arial";
  regular->type0_object = 105;
  // used and the per-call sets, maps and bytes are cleared, while resource_name and type0_object
  // survive.
  ASSERT_TRUE(ResolveFontCache(cache, fonts.path().string(), no_fallback));
  // The same address shows the slot was kept in place, not reloaded.
  EXPECT_EQ(&cache.buckets[0][0][0], regular);
  EXPECT_FALSE(regular->used);
  EXPECT_TRUE(regular->used_code_points.empty() && regular->gid_to_text.empty() && regular->embedded_bytes.empty());
  EXPECT_TRUE(regular->used_glyphs.empty() && regular->texts_of_longer_clusters.empty());
  EXPECT_EQ(regular->resource_name, "/AHOVCJ+Arial");
  EXPECT_EQ(regular->type0_object, 105);
  EXPECT_TRUE(regular->covers('D'));

  // Another argument replaces the whole cache.
  ASSERT_TRUE(ResolveFontCache(cache, other.path().string(), no_fallback));
  ASSERT_EQ(cache.buckets[0][0].size(), 1u);
  EXPECT_EQ(cache.buckets[0][0][0].family, "Other Sans");
  EXPECT_TRUE(cache.buckets[1][0].empty() && cache.coverage_copies[1][0].empty());

  // No font in the argument: the first fallback folder with fonts, the argument recorded.
  const std::vector<fs::path> fallbacks = {empty.path() / "missing", empty.path(), fonts.path(), other.path()};
  ASSERT_TRUE(ResolveFontCache(cache, empty.path().string(), fallbacks));
  EXPECT_EQ(cache.fonts_dir, empty.path().string());
  EXPECT_EQ(cache.buckets[0][0].at(0).family, "Arial");
  EXPECT_EQ(cache.buckets[0][0].size(), 1u);
  // An empty argument also resolves through the fallbacks and is recorded as the empty string.
  ASSERT_TRUE(ResolveFontCache(cache, "", fallbacks));
  EXPECT_EQ(cache.fonts_dir, "");

  // No font anywhere: said on standard error, and the next call scans again.
  testing::internal::CaptureStderr();
  // When nothing is found the call returns false and leaves the cache empty, so a later call scans
  // again once fonts are added.
  EXPECT_FALSE(ResolveFontCache(cache, empty.path().string(), no_fallback));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "No fonts found in user dir '" + empty.path().string() + "' and no built-in fonts available.\n");
  EXPECT_FALSE(cache.has_fonts());
  EXPECT_TRUE(cache.coverage_copies[0][0].empty());
  fonts.copy(test_font("other.ttf"), "more.ttf");
  ASSERT_TRUE(ResolveFontCache(cache, fonts.path().string(), no_fallback));
  EXPECT_EQ(cache.buckets[0][0].size(), 2u);
}

TEST(FontCacheTest, BuiltInFontsCoverEveryScript) {
  // The order is the module data folder, the two source-tree fonts folders, then two paths
  // relative to the working directory.
  const std::vector<fs::path> folders = BuiltInFontFolders();
  ASSERT_EQ(folders.size(), 5u);
  EXPECT_EQ(folders[0], QvExtract::module_data_directory() / "fonts");
  EXPECT_EQ(folders[1], fs::path(QV_SOURCE_DIR) / "fonts");
  EXPECT_EQ(folders[2], fs::path(QV_SOURCE_DIR) / "quorvex" / "fonts");
  EXPECT_EQ(folders[3], fs::path("fonts"));
  EXPECT_EQ(folders[4], fs::path("quorvex") / "fonts");

  FontCache cache;
  ASSERT_TRUE(ResolveFontCache(cache, "", folders)) << "run scripts/bootstrap.sh to fill fonts/";
  // Without a family, Latin text goes to the first regular font: DejaVu Sans.
  EXPECT_EQ(cache.buckets[0][0].at(0).family, "DejaVu Sans");
  for (int b = 0; b < 2; ++b)
    for (int i = 0; i < 2; ++i) EXPECT_GE(cache.buckets[b][i].size(), 6u) << b << i;
  const struct {
    const char* script;
    std::vector<uint32_t> text;
  } samples[] = {
      {"Latin", {'Q', 'u', 'o', 'r', 'v', 'e', 'x'}},
      {"Arabic", {0x0633, 0x0644, 0x0627, 0x0645}},
      {"Hebrew", {0x05E9, 0x05DC, 0x05D5, 0x05DD}},
      {"Greek", {0x0391, 0x03B2, 0x03B3}},
      {"Cyrillic", {0x0416, 0x0438, 0x0432}},
      {"Chinese", {0x4F60, 0x597D, 0x4E16, 0x754C}},
      {"Japanese", {0x3053, 0x3093, 0x30AB, 0x65E5}},
      {"Korean", {0xC548, 0xB155, 0xD558, 0xC138}},
      {"Thai", {0x0E2A, 0x0E27, 0x0E31, 0x0E14}},
      {"Devanagari", {0x0928, 0x092E, 0x0938, 0x094D}},
      {"emoji", {0x1F600, 0x1F44D, 0x2764, 0x2705}},
  };
  // A script counts as covered only when one regular font covers all of its sample, not several
  // fonts together.
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.script);
    bool covered = false;
    for (const FontSlot& slot : cache.buckets[0][0])
      covered |= std::all_of(sample.text.begin(), sample.text.end(), [&](uint32_t c) { return slot.covers(c); });
    EXPECT_TRUE(covered);
  }
}

}  // namespace
}  // namespace Quorvex
