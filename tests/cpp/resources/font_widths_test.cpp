/*
 * Tests width parsing. parse_cid_width_array and parse_cid_w2_array fill per-CID maps from /W and
 * /W2 text, divide font units by 1000, drop CIDs below 0 or past 65535, and stop at the
 * kMaxCidMetricSteps budget. estimate_standard_font_width is checked against fixed per-family
 * widths. The remaining tests build a page with FontPage and read its width and /W2 maps from
 * page_resource_cache, where font-wide values sit under kDefaultWidthKey and kItalicKey beside the
 * codes. A second /W2 lookup returns the same shared map.
 */
#include "engine/resources/font_widths.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/resources/font_metric_defaults.h"
#include "engine/resources/page_resource_cache.h"
#include "engine/resources/resource_limits.h"
#include "tests/cpp/resources/font_page.h"

namespace QvExtract {
namespace {

using testing::FontPage;

// Copies into an ordered std::map so a whole map compares with one EXPECT_EQ, whatever order
// QvCodeWidthMap iterates in.
std::map<int, float> sorted(const QvCodeWidthMap& widths) { return {widths.begin(), widths.end()}; }

// A run of zeros that makes a number too large for a double.
std::string zeros(size_t count) { return std::string(count, '0'); }

// "[", `times` copies of `text`, then `last`.
std::string array_of(const std::string& text, int times, const std::string& last) {
  std::string out = "[";
  for (int i = 0; i < times; ++i) out += text;
  out += last;
  return out;
}

TEST(FontWidthsTest, WArrays) {
  const struct {
    const char* name;
    std::string array;
    // In "[1 2]" the closing bracket reads as a third number 0, giving width 0 to CIDs 1 and 2.
    // "-2.5.3" stops at the second dot and gives -0.0025, and a lone + reads as 0. A 1 followed by
    // 400 zeros is no double, so CID 7 stays unset but keeps its place, and 5 lands on CID 8.
    std::map<int, float> expected;
  } cases[] = {
      {"both forms", "[1 [500 600] 10 5 250]",
       {{1, 0.5f}, {2, 0.6f}, {5, 0.25f}, {6, 0.25f}, {7, 0.25f}, {8, 0.25f}, {9, 0.25f}, {10, 0.25f}}},
      {"zero and negative widths kept", "[3 [0 -100]]", {{3, 0.0f}, {4, -0.1f}}},
      {"nested bracket skipped", "[3 [100 [200] 300]", {{3, 0.1f}, {4, 0.2f}}},
      {"number tokens", "[7 [-2.5.3 + .5]]", {{7, -0.0025f}, {8, 0.0f}, {9, 0.0005f}}},
      {"unclosed array", "[1 [500 600", {{1, 0.5f}, {2, 0.6f}}},
      {"a bracket reads as 0", "[1 2]", {{1, 0.0f}, {2, 0.0f}}},
      {"foreign characters skipped", "[1 /x [(500)]]", {{1, 0.5f}}},
      // Negative CIDs are not set, so /W cannot overwrite the font-wide keys -1 and -2.
      {"negative CIDs", "[-2 [700 800 900]]", {{0, 0.9f}}},
      {"range over the top", "[65534 70000 100]", {{65534, 0.1f}, {65535, 0.1f}}},
      {"array over the top", "[65535 [1 2 3]]", {{65535, 0.001f}}},
      {"CID beyond int", "[99999999999 [1]]", {}},
      {"width too large for a double", "[7 [1" + zeros(400) + " 5]]", {{8, 0.005f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QvCodeWidthMap widths;
    parse_cid_width_array(c.array, widths);
    EXPECT_EQ(sorted(widths), c.expected);
  }
}

TEST(FontWidthsTest, WRangesAreBounded) {
  // Microseconds, not hours: CIDs stop at 65535.
  QvCodeWidthMap widths;
  parse_cid_width_array("[0 2147483647 500]", widths);
  // 0 through 65535 inclusive is 65536 entries, each 500 / 1000 = 0.5.
  EXPECT_EQ(widths.size(), 65536u);
  EXPECT_EQ(widths.at(65535), 0.5f);
  // A few kilobytes of full ranges stop at the budget: the seventeenth is not applied.
  widths.clear();
  // Each full range costs 65536 steps, so this many ranges fill as much of the budget as whole
  // ranges can. With one more range of 2, CID 0 keeps 0.001. With one range fewer, the last range
  // fits and CID 0 becomes 0.002.
  const int full_ranges = static_cast<int>(kMaxCidMetricSteps / 65536);
  parse_cid_width_array(array_of("0 65535 1 ", full_ranges, "0 65535 2]"), widths);
  EXPECT_EQ(widths.at(0), 0.001f);
  widths.clear();
  parse_cid_width_array(array_of("0 65535 1 ", full_ranges - 1, "0 65535 2]"), widths);
  EXPECT_EQ(widths.at(0), 0.002f);
  QvW2Map metrics;
  // /W2 ranges obey the same bound: one triple over 0..INT_MAX fills 65536 CIDs.
  parse_cid_w2_array("[0 2147483647 1 2 3]", metrics);
  EXPECT_EQ(metrics.size(), 65536u);
}

TEST(FontWidthsTest, W2Arrays) {
  struct M {
    float w1y, vx, vy;
    bool operator==(const M&) const = default;
  };
  const struct {
    const char* name;
    std::string array;
    // Triples are w1y, vx and vy, each divided by 1000. A range whose last CID is below its first,
    // a short entry, or CIDs outside 0..65535 add nothing. A triple holding a value too large is
    // dropped whole, but the next triple still lands on CID 2.
    std::map<int, M> expected;
  } cases[] = {
      {"both forms", "[120 [-1000 500 880] 200 202 -900 450 880]",
       {{120, {-1.0f, 0.5f, 0.88f}}, {200, {-0.9f, 0.45f, 0.88f}}, {201, {-0.9f, 0.45f, 0.88f}},
        {202, {-0.9f, 0.45f, 0.88f}}}},
      {"two triples", "[1 [1 2 3 4 5 6]]", {{1, {0.001f, 0.002f, 0.003f}}, {2, {0.004f, 0.005f, 0.006f}}}},
      {"last below first sets nothing", "[10 5 -900 450 880]", {}},
      {"too few tokens", "[5 6 7]", {}},
      {"beyond CID 65535", "[70000 [1 2 3] -1 [4 5 6]]", {}},
      {"a value too large is no metric", "[1 [1" + zeros(400) + " 2 3 4 5 6]]", {{2, {0.004f, 0.005f, 0.006f}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QvW2Map metrics;
    parse_cid_w2_array(c.array, metrics);
    std::map<int, M> got;
    for (const auto& [cid, m] : metrics) got[cid] = {m.w1y, m.vx, m.vy};
    EXPECT_EQ(got, c.expected);
  }
}

TEST(FontWidthsTest, StandardFontEstimates) {
  const struct {
    const char* name;
    unsigned code;
    // Courier names give 0.6 for any code, and all-caps TIMESNEWROMAN still gets Times-Roman's
    // 0.444 for 'a'. Times code 300 gives 0.5, Helvetica 256 gives 0.55 and Helvetica 200 gives 0.
    float expected;
  } cases[] = {
      {"Courier-Bold", 'a', 0.6f},     {"/ABCDEF+Courier", 300, 0.6f}, {"Times-Roman", 'M', 0.889f},
      {"Times-Roman", 'a', 0.444f},    {"Times-Roman", ' ', 0.25f},    {"Times-Roman", 'I', 0.333f},
      {"Times-Roman", '7', 0.5f},      {"Times-Roman", 'W', 0.944f},   {"Times-Roman", 'Q', 0.667f},
      {"Times-Roman", 'l', 0.278f},    {"Times-Roman", 'm', 0.778f},   {"Times-Roman", 'w', 0.722f},
      {"Times-Roman", '~', 0.5f},      {"Times-Roman", 300, 0.5f},     {"Symbol", 'a', 0.5f},
      {"ZapfDingbats", 300, 0.5f},     {"Helvetica", 'A', 0.667f},     {"Helvetica", 'a', 0.556f},
      {"Helvetica", ' ', 0.278f},      {"Helvetica", 200, 0.0f},       {"Helvetica", 5, 0.278f},
      {"Helvetica", 256, 0.55f},       {"TIMESNEWROMAN", 'a', 0.444f}, {"Dingbats", 'a', 0.556f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.code));
    // Compared exactly, so each estimate must equal its listed float.
    EXPECT_EQ(estimate_standard_font_width(c.name, c.code), c.expected);
  }
}

// Fonts of no listed family and without a program: no face measures them, so these rows
// hold wherever the tests run.
TEST(FontWidthsTest, WidthMapsOfFontsWithoutAFace) {
  // A negative or non-finite width is replaced by the estimate 0.667, which is also Helvetica's
  // 'A' above. /MissingWidth 600 puts 0.6 under kDefaultWidthKey, and /MissingWidth 0 puts nothing
  // there.
  const struct {
    // Type3 widths are multiplied by the matrix's first number, so 500 * 0.001 = 0.5, with a
    // default of 0. With no matrix, or a 1e39 scale that no float holds, 7 stays 7.
    const char* name;
    std::string font;   // object 10
    std::string extra;  // object 12, when not empty
    std::map<int, float> expected;  // exact
  } cases[] = {
      // A width of 0 is a width, not a hole for the estimates to fill.
      {"FirstChar to LastChar", "<< /Subtype /Type1 /BaseFont /Foo /FirstChar 32 /LastChar 34 /Widths [250 0 500] >>",
       "", {{32, 0.25f}, {33, 0.0f}, {34, 0.5f}}},
      {"a negative width is none", "<< /Subtype /Type1 /BaseFont /Foo /FirstChar 65 /LastChar 65 /Widths [-5] >>",
       "", {{65, 0.667f}}},
      {"widths by reference", "<< /Subtype /Type1 /BaseFont /Foo /FirstChar 65 /LastChar 65 /Widths 12 0 R >>",
       "[722]", {{65, 0.722f}}},
      {"a width that is no finite number ends the array",
       "<< /Subtype /Type1 /BaseFont /Foo /FirstChar 65 /LastChar 66 /Widths [500 1e999] >>", "",
       {{65, 0.5f}, {66, 0.667f}}},
      {"MissingWidth", "<< /Subtype /Type1 /BaseFont /Foo /FirstChar 65 /LastChar 65 /Widths [500] "
       "/FontDescriptor << /MissingWidth 600 >> >>", "", {{kDefaultWidthKey, 0.6f}, {65, 0.5f}}},
      {"MissingWidth 0", "<< /Subtype /Type1 /BaseFont /Foo /FirstChar 65 /LastChar 65 /Widths [500] "
       "/FontDescriptor 12 0 R >>", "<< /MissingWidth 0 >>", {{65, 0.5f}}},
      {"Type3 scaled", "<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 65 /LastChar 66 "
       "/Widths [500 -20] >>", "", {{kDefaultWidthKey, 0.0f}, {65, 500 * 0.001f}, {66, -20 * 0.001f}}},
      {"Type3 LastChar above 255", "<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 65 "
       "/LastChar 300 /Widths [500 -20] >>", "", {{kDefaultWidthKey, 0.0f}, {0, 500 * 0.001f}}},
      {"Type3 without a matrix", "<< /Subtype /Type3 /FirstChar 1 /LastChar 1 /Widths [7] >>", "",
       {{kDefaultWidthKey, 0.0f}, {1, 7.0f}}},
      {"Type3 with an infinite scale", "<< /Subtype /Type3 /FontMatrix [1e39 0 0 1 0 0] /FirstChar 1 /LastChar 1 "
       "/Widths [7] >>", "", {{kDefaultWidthKey, 0.0f}, {1, 7.0f}}},
      {"composite DW and W", "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [12 0 R] >>",
       "<< /Subtype /CIDFontType0 /DW 800 /W [1 [500 600] 10 11 250] >>",
       {{kDefaultWidthKey, 0.8f}, {1, 0.5f}, {2, 0.6f}, {10, 0.25f}, {11, 0.25f}}},
      // A /DW2 before /DW once gave a default width of 0.002.
      {"DW2 before DW", "<< /Subtype /Type0 /DescendantFonts [12 0 R] >>",
       "<< /DW2 [880 -1000] /W2 [1 [1 2 3]] /DW 500 /W [3 [700]] >>", {{kDefaultWidthKey, 0.5f}, {3, 0.7f}}},
      {"DW absent", "<< /Subtype /Type0 /DescendantFonts 13 0 R >>", "<< /W [3 [700]] >>",
       {{kDefaultWidthKey, 1.0f}, {3, 0.7f}}},
      {"DW 0 is removed", "<< /Subtype /Type0 /DescendantFonts [12 0 R] >>", "<< /DW 0 >>", {}},
      {"DW beyond a float", "<< /Subtype /Type0 /DescendantFonts [12 0 R] >>", "<< /DW 1e300 >>", {}},
      {"negative CIDs leave the default alone", "<< /Subtype /Type0 /DescendantFonts [12 0 R] >>",
       "<< /DW 700 /W [-2 [100 100] -1 -1 900] >>", {{kDefaultWidthKey, 0.7f}}},
      {"no descendant: MissingWidth", "<< /Subtype /Type0 /FontDescriptor << /MissingWidth 300 >> >>", "",
       {{kDefaultWidthKey, 0.3f}}},
      {"composite italic name: no mark", "<< /Subtype /Type0 /BaseFont /Foo-Italic /DescendantFonts [12 0 R] >>",
       "<< /DW 1000 >>", {{kDefaultWidthKey, 1.0f}}},
      {"simple italic name: the mark", "<< /Subtype /TrueType /BaseFont /Foo-Oblique /FirstChar 0 /LastChar 0 "
       "/Widths [100] >>", "", {{kItalicKey, 1.0f}, {0, 0.1f}}},
      {"deep nesting is no array", "<< /Subtype /Type0 /DescendantFonts [12 0 R] >>",
       "<< /DW 1000 /W " + std::string(100000, '[') + " >>", {{kDefaultWidthKey, 1.0f}}},
      // Simple fonts show one-byte codes: widths past code 255 are not kept.
      {"widths past 255", "<< /Subtype /Type1 /BaseFont /Foo /FirstChar 254 /LastChar 2147483647 "
       "/Widths [100 200 300] >>", "", {{254, 0.1f}, {255, 0.2f}}},
      {"huge FirstChar", "<< /Subtype /Type1 /BaseFont /Foo /FirstChar 2147483646 /LastChar 2147483647 "
       "/Widths [100 200 300] >>", "", {}},
  };
  // /DW 800 gives a default of 0.8, and a missing /DW gives 1.0. /DW 0, /DW 1e300 and a
  // 100000-deep /W leave no default or no widths as the rows show. Codes past 255 in simple fonts
  // are dropped, so FirstChar 254 keeps 254 and 255.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FontPage page;
    page.obj(10, c.font);
    if (!c.extra.empty()) page.obj(12, c.extra);
    // Object 13 is always present as [12 0 R], so a /DescendantFonts given by reference reaches
    // the same descendant.
    page.obj(13, "[12 0 R]");
    auto widths = page_resource_cache(*page.open()).get_page_font_width_map(0).at("F1");
    std::map<int, float> got = sorted(widths->complete());
    EXPECT_EQ(got, c.expected);
  }
}

TEST(FontWidthsTest, Dw2GivesTheDefaultVerticalMetrics) {
  // Key -1 holds /DW2 [vy w1y] with half the default width as vx; the text showing steps
  // every CID that /W2 leaves out by it.
  struct M {
    float w1y, vx, vy;
    bool operator==(const M&) const = default;
  };
  const struct {
    const char* name;
    std::string descendant;
    std::map<int, M> expected;
  } cases[] = {
      {"DW2 alone", "<< /DW2 [880 -1500] >>", {{kDefaultWidthKey, {-1.5f, 0.5f, 0.88f}}}},
      {"DW2 with DW and W2", "<< /DW 800 /DW2 [900 -1000] /W2 [5 [-700 400 880]] >>",
       {{kDefaultWidthKey, {-1.0f, 0.4f, 0.9f}}, {5, {-0.7f, 0.4f, 0.88f}}}},
      {"DW2 by reference", "<< /DW2 13 0 R >>", {{kDefaultWidthKey, {-1.2f, 0.5f, 0.8f}}}},
      {"DW2 of one number", "<< /DW2 [880] >>", {}},
      {"DW2 beyond a float", "<< /DW2 [1e300 -1000] >>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = FontPage()
                   .obj(10, "<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [12 0 R] >>")
                   .obj(12, c.descendant)
                   .obj(13, "[800 -1200]")
                   .open();
    const auto maps = page_resource_cache(*doc).get_page_font_w2_map(0);
    std::map<int, M> got;
    // The guard makes a missing F1 compare like an empty map.
    if (maps.contains("F1")) {
      for (const auto& [cid, m] : *maps.at("F1")) got[cid] = {m.w1y, m.vx, m.vy};
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(FontWidthsTest, W2MapsAreBuiltApartFromWidths) {
  const std::string w2 = "<< /Subtype /Type0 /DescendantFonts [12 0 R] >>";
  FontPage page("/Resources << /Font << /F1 10 0 R /F2 11 0 R /F3 14 0 R >> >>");
  page.obj(10, w2).obj(11, "<< /Subtype /Type0 /DescendantFonts [13 0 R] >>").obj(14, "<< /Subtype /TrueType >>");
  // Only F1's descendant has a /W2 entry: F2's /W2 is empty and F3 is TrueType, so the map holds
  // F1 alone.
  page.obj(12, "<< /W2 [5 [-1000 500 880]] /DW 1000 >>").obj(13, "<< /W2 [] >>");
  auto first = page.open();
  const auto w2_first = page_resource_cache(*first).get_page_font_w2_map(0);
  ASSERT_EQ(w2_first.size(), 1u);
  EXPECT_EQ(w2_first.at("F1")->at(5).w1y, -1.0f);
  // Widths first, then W2: the same maps.
  auto second = page.open();
  // Builds the width maps first and discards them, so the /W2 map below comes from a cache that
  // already holds widths.
  page_resource_cache(*second).get_page_font_width_map(0);
  const auto w2_second = page_resource_cache(*second).get_page_font_w2_map(0);
  ASSERT_EQ(w2_second.size(), 1u);
  EXPECT_EQ(w2_second.at("F1")->at(5).vy, 0.88f);
  // The repeat lookup yields the same shared map object, not a rebuilt copy.
  EXPECT_EQ(page_resource_cache(*second).get_page_font_w2_map(0).at("F1"), w2_second.at("F1"));
}

}  // namespace
}  // namespace QvExtract
