/*
 * Checks how colour components become a packed 0xRRGGBB value: the rounding rule for each channel,
 * CMYK conversion with its pure-black case, conversion by family number, evaluation through a
 * parsed colour space including palettes and tint transforms, the colour a space selects first,
 * and how an operand name finds its space. Each space is written as PDF text and parsed through
 * one helper, so a case reads like the source a content stream would name. Most cases start the
 * output at 0x123456, so a call that leaves the output alone can be told apart from one that
 * writes.
 */
#include "engine/resources/color_evaluation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/resources/color_space.h"
#include "engine/resources/pdf_function.h"

namespace QvExtract {
namespace {

// Every space in these tests is parsed with the same null, empty and zero arguments, and none of
// them names another object by reference.
QvColorSpaceDef space(const std::string& value) { return parse_color_space(value, nullptr, {}, 0); }

TEST(ColorEvaluationTest, ChannelRuleAndCmyk) {
  EXPECT_EQ(pack_rgb(1, 0.5f, 0), 0xFF8000u) << "0.5 * 255 = 127.5 rounds up";
  // Each channel is clamped to 0..1 before scaling, and NaN counts as 0: -1 gives 00, 2 gives FF
  // and NaN gives 00.
  EXPECT_EQ(pack_rgb(-1, 2, NAN), 0x00FF00u);
  // Infinities clamp like any other value. 0.002 * 255 = 0.51 rounds to 1, so a tiny positive
  // channel still reaches 01.
  EXPECT_EQ(pack_rgb(INFINITY, -INFINITY, 0.002f), 0xFF0001u);

  // When C, M and Y are within 1e-6 of zero and K is at least 0.999, the result is 0x231F20 rather
  // than 000000. K of 2 clamps into that case. C of 1e-5 or 0.2 leaves it, and K of 1 then gives
  // 000000. Otherwise each channel is (1 - ink)(1 - K): K 0.998 leaves 0.51, so 01; K 0.9989
  // leaves 0.28, so 00; C 0.5 and M 0.25 give 0x80 and 0xBF. Negative or NaN inks count as 0,
  // which gives white.
  const struct {
    float c, m, y, k;
    uint32_t rgb;
  } cases[] = {
      {0, 0, 0, 1, 0x231F20},       {0, 0, 0, 0.999f, 0x231F20},  {0, 0, 0, 0.9989f, 0x000000},
      {0, 0, 0, 0.998f, 0x010101},  {0.2f, 0, 0, 1, 0x000000},    {1e-6f, 1e-6f, 1e-6f, 2, 0x231F20},
      {1e-5f, 0, 0, 1, 0x000000},   {0, 0, 0, 0, 0xFFFFFF},       {1, 0, 0, 0, 0x00FFFF},
      {0.5f, 0.25f, 0, 0, 0x80BFFF}, {-1, -1, -1, -1, 0xFFFFFF},  {NAN, NAN, NAN, NAN, 0xFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.c << " " << c.m << " " << c.y << " " << c.k);
    EXPECT_EQ(cmyk_to_rgb(c.c, c.m, c.y, c.k), c.rgb);
  }
}

struct FamilyCase {
  const char* name;
  uint32_t family;
  std::vector<float> x;
  bool ok;
  uint32_t rgb;
};

TEST(ColorEvaluationTest, ComponentsToRgb) {
  // These families take their answer from the number and the components alone, and the ICC case
  // fails for want of a profile or a component count.
  const QvColorSpaceDef plain;
  // Components are read by their count. Two RGB components give the gray of the first (0.2 gives
  // 0x33). Three CMYK components are read as RGB (0.1 * 255 = 25.5 gives 0x1A), and one is read as
  // gray. Lab needs all three: it clamps L (1000 gives white), turns NaN into black, and L 50
  // gives 0x77. Family 0 and families 6 to 9 fail here.
  const FamilyCase cases[] = {
      {"gray", 1, {0.5f}, true, 0x808080},
      {"gray of none", 1, {}, false, 0},
      {"rgb", 2, {1, 0, 0}, true, 0xFF0000},
      {"rgb of two", 2, {0.2f, 0.9f}, true, 0x333333},
      {"cmyk", 3, {0, 0, 0, 1}, true, 0x231F20},
      {"cmyk of three is rgb", 3, {0.1f, 0.2f, 0.3f}, true, 0x1A334D},
      {"cmyk of one is gray", 3, {0.5f}, true, 0x808080},
      {"lab white", 4, {100, 0, 0}, true, 0xFFFFFF},
      {"lab black", 4, {0, 0, 0}, true, 0x000000},
      {"lab mid gray", 4, {50, 0, 0}, true, 0x777777},
      {"lab clipped", 4, {1000, 0, 0}, true, 0xFFFFFF},
      {"lab of not-a-number", 4, {NAN, NAN, NAN}, true, 0x000000},
      {"lab of two", 4, {50, 0}, false, 0},
      {"icc without profile or count", 5, {1, 0, 0}, false, 0},
      {"unknown", 0, {1, 0, 0}, false, 0},
      {"separation", 6, {1}, false, 0},
      {"devicen", 7, {1}, false, 0},
      {"indexed", 8, {1}, false, 0},
      {"pattern", 9, {1}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t color = 0x123456;
    EXPECT_EQ(components_to_rgb(c.family, c.x, plain, color), c.ok);
    // A failed call must leave the 0x123456 it started with.
    EXPECT_EQ(color, c.ok ? c.rgb : 0x123456u);
  }

  // A D65 white point turns D50 white blue: the conversion adapts from D50 only.
  const float white[] = {100, 0, 0};
  uint32_t color = 0;
  ASSERT_TRUE(components_to_rgb(4, white, space("[/Lab << /WhitePoint [0.9505 1 1.089] >>]"), color));
  EXPECT_EQ(color & 0xFF, 0xFFu);
  EXPECT_LT(color >> 16, 0xF0u);
}

struct SetColorCase {
  std::string space;
  std::vector<float> x;
  uint32_t rgb;
};

// Indexed rounds the component to the nearest whole index and clamps it to 0..hival, so 0.6 and 7
// pick 1, while -1 and NaN pick 0. An index whose entry lies past the table gives black. Each
// palette entry goes through the base space, so a zero CMYK entry is white and a Separation base
// runs its function.
TEST(ColorEvaluationTest, SetColorFromComponents) {
  // Separation and DeviceN without a function fall back by alternate. A gray alternate gives 1 -
  // tint (1 is black, 0 is white, NaN is black). A CMYK alternate treats the tint as K (1 gives
  // 0x231F20, 0.5 gives 0x808080). An RGB alternate shows tint 1 as white. A type 2 function
  // interpolates from C0 (zeros when absent) to C1, so C1 [1 0 0 0] at 0.5 gives 0x80FFFF. With an
  // unknown alternate, the function's output count picks RGB, CMYK or gray. ICCBased and unknown
  // spaces go by component count, and five components are read as their first four as CMYK.
  const SetColorCase cases[] = {
      {"/DeviceGray", {0.25f}, 0x404040},
      {"/DeviceRGB", {1, 0.5f, 0}, 0xFF8000},
      {"/DeviceCMYK", {0.1f, 0.2f, 0.3f}, 0x1A334D},
      {"/DeviceCMYK", {0, 0, 0, 1}, 0x231F20},
      {"[/Lab]", {100, 0, 0}, 0xFFFFFF},
      // Indexed: the palette entry of the nearest index within 0 to hival, through the base.
      {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", {0}, 0xFF0000},
      {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", {1}, 0x00FF00},
      {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", {0.6f}, 0x00FF00},
      {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", {7}, 0x00FF00},
      {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", {-1}, 0xFF0000},
      {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", {NAN}, 0xFF0000},
      {"[/Indexed /DeviceGray 2 (\\000\\200)]", {1}, 0x808080},
      {"[/Indexed /DeviceGray 2 (\\000\\200)]", {2}, 0x000000},  // past the table's end
      {"[/Indexed /DeviceCMYK 0 <00000000>]", {0}, 0xFFFFFF},
      {"[/Indexed /Lab 0 <FF8080>]", {0}, 0xFFFFFE},  // a* and b* of 128: 0.39
      {"[/Indexed [/Separation /S /DeviceRGB << /FunctionType 2 /C1 [0 0 1] /N 1 >>] 1 <00FF>]", {1}, 0x0000FF},
      {"[/Indexed /DeviceRGB 300 <FFFFFF>]", {0}, 0xFFFFFF},
      // No usable palette: the index as a gray.
      {"[/Indexed /Nothing 1 <FF00>]", {1}, 0xFFFFFF},
      {"[/Indexed /DeviceRGB -1 <FF0000>]", {0}, 0x000000},
      {"[/Indexed /DeviceRGB]", {1}, 0xFFFFFF},
      {"[/Separation /S /DeviceGray]", {1}, 0x000000},
      {"[/Separation /S /DeviceGray]", {0}, 0xFFFFFF},
      {"[/Separation /S /DeviceGray]", {NAN}, 0x000000},
      {"[/Separation /S /DeviceCMYK]", {1}, 0x231F20},
      {"[/Separation /S /DeviceCMYK]", {0.5f}, 0x808080},
      {"[/Separation /S /DeviceRGB]", {1}, 0xFFFFFF},
      {"[/DeviceN [/A /B] /DeviceCMYK]", {0.3f, 0.9f}, 0x4D4D4D},
      {"[/Separation /S /DeviceCMYK << /FunctionType 2 /C1 [1 0 0 0] /N 1 >>]", {1}, 0x00FFFF},
      {"[/Separation /S /DeviceCMYK << /FunctionType 2 /C1 [1 0 0 0] /N 1 >>]", {0.5f}, 0x80FFFF},
      {"[/Separation /S /DeviceCMYK << /FunctionType 2 /C1 [0 0 0 1] /N 1 >>]", {1}, 0x231F20},
      {"[/Separation /S /DeviceRGB << /FunctionType 2 /C1 [1 0 0] /N 1 >>]", {1}, 0xFF0000},
      {"[/Separation /S /Lab << /FunctionType 2 /C0 [100 0 0] /C1 [0 0 0] /N 1 >>]", {0}, 0xFFFFFF},
      {"[/Separation /S /Lab << /FunctionType 2 /C0 [100 0 0] /C1 [0 0 0] /N 1 >>]", {1}, 0x000000},
      {"[/Separation /S /Nothing << /FunctionType 2 /C1 [1 0 0] /N 1 >>]", {1}, 0xFF0000},
      {"[/Separation /S /Nothing << /FunctionType 2 /C1 [0 0 0 1] /N 1 >>]", {1}, 0x231F20},
      {"[/Separation /S /Nothing << /FunctionType 2 /C1 [0.25] /N 1 >>]", {1}, 0x404040},
      {"[/DeviceN [/A /B] /DeviceRGB << /FunctionType 2 /C1 [0 0 1] /N 1 >>]", {1, 0}, 0x0000FF},
      {"[/Pattern /DeviceRGB]", {0.2f, 0.4f, 0.6f}, 0x336699},
      {"/Pattern", {0.5f}, 0x808080},
      {"[/ICCBased << /N 2 >>]", {0.25f, 0.9f}, 0x404040},
      {"[/ICCBased << /N 5 >>]", {0, 0, 0, 1, 0.5f}, 0x231F20},
      {"[/ICCBased]", {1, 0, 0}, 0xFF0000},
      {"/Unknown", {0.5f}, 0x808080},
      {"/Unknown", {0.5f, 1}, 0x808080},
      {"/Unknown", {1, 0, 0}, 0xFF0000},
      {"/Unknown", {0, 0, 0, 1, 1}, 0x231F20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.space);
    uint32_t color = 0x123456;
    set_color_from_components(space(c.space), c.x, color);
    EXPECT_EQ(color, c.rgb) << std::hex << color;
  }
  uint32_t unchanged = 0x123456;
  set_color_from_components(space("/DeviceRGB"), {}, unchanged);
  EXPECT_EQ(unchanged, 0x123456u) << "scn with only a pattern name";
}

TEST(ColorEvaluationTest, TintTransformsThatCannotBeEvaluatedFallBack) {
  // A sampled transform into RGB: 0 -> black, 1 -> green.
  QvColorSpaceDef def = space("[/Separation /S /DeviceRGB]");
  // Two samples of three 8-bit channels: input 0 reads 0,0,0 and input 1 reads 0,FF,0.
  const std::vector<uint8_t> samples = {0, 0, 0, 0, 0xFF, 0};
  // The two counts after the samples are one input and three outputs, matching /Size [2] and the
  // three /Range pairs. The parsed function lands in def.
  ASSERT_TRUE(parse_pdf_function("<< /FunctionType 0 /Size [2] /BitsPerSample 8 /Range [0 1 0 1 0 1] >>", samples,
                                 1, 3, def));
  uint32_t color = 0;
  const float full[] = {1};
  // Tint 1 lands on the second sample, so the result is the sampled green rather than the white
  // that the RGB fallback without a function would give.
  set_color_from_components(def, full, color);
  EXPECT_EQ(color, 0x00FF00u);

  // Two inputs: read, never evaluated; the gray alternate's no-function rule applies.
  QvColorSpaceDef two_inputs = space("[/DeviceN [/A /B] /DeviceGray]");
  ASSERT_TRUE(parse_pdf_function("<< /FunctionType 0 /Size [2 2] /BitsPerSample 8 /Range [0 1] >>",
                                 std::vector<uint8_t>{0, 1, 2, 3}, 2, 1, two_inputs));
  const float one_tint[] = {0.25f};
  set_color_from_components(two_inputs, one_tint, color);
  // The tint is taken as 1 - 0.25 = 0.75, and 0.75 * 255 = 191.25 gives 0xBF in each channel.
  EXPECT_EQ(color, 0xBFBFBFu);
}

TEST(ColorEvaluationTest, InitialColors) {
  // What cs or CS sets with the space it selects, over a colour set before.
  const struct {
    const char* space;
    uint32_t rgb;
  } cases[] = {
      {"/DeviceGray", 0x000000},
      {"/DeviceRGB", 0x000000},
      {"/DeviceCMYK", 0x231F20},
      {"[/Lab]", 0x000000},
      {"[/ICCBased << /N 2 >>]", 0x000000},
      {"[/Separation /S /DeviceRGB << /FunctionType 2 /C1 [1 0 0] /N 1 >>]", 0xFF0000},  // tint 1
      {"[/Separation /S /DeviceGray]", 0x000000},
      {"[/DeviceN [/A /B] /DeviceRGB << /FunctionType 2 /C1 [0 0 1] /N 1 >>]", 0x0000FF},
      {"[/Indexed /DeviceRGB 1 <00FF00 FF0000>]", 0x00FF00},  // index 0
      {"/Pattern", 0x123456},
      {"/Unknown", 0x123456},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.space);
    uint32_t color = 0x123456;
    set_initial_color(space(c.space), color);
    EXPECT_EQ(color, c.rgb) << std::hex << color;
  }
}

TEST(ColorEvaluationTest, ResolveColorSpaceOperand) {
  std::unordered_map<std::string, QvColorSpaceDef> map;
  // Device family names never read the map: this gray entry under DeviceRGB is passed over for the
  // shared RGB record, and the short name RGB reaches the same record.
  map["DeviceRGB"] = init_color_space_def(kColorFamilyGray, 1);
  map["CS0"] = init_color_space_def(kColorFamilyCmyk, 4);
  EXPECT_EQ(resolve_color_space_operand(map, "DeviceRGB")->family, kColorFamilyRgb);
  // Other names are looked up in the map, and a missing one gives null, while Pattern resolves
  // without any entry.
  EXPECT_EQ(resolve_color_space_operand(map, "Missing"), nullptr);
  EXPECT_EQ(resolve_color_space_operand(map, "Pattern")->family, kColorFamilyPattern);
  // Selected by pointer, not copied: a map's entry, and one record per family for the process.
  EXPECT_EQ(resolve_color_space_operand(map, "CS0"), &map.at("CS0"));
  EXPECT_EQ(resolve_color_space_operand(map, "DeviceRGB"), &family_color_space(kColorFamilyRgb));
  EXPECT_EQ(resolve_color_space_operand(map, "RGB"), &family_color_space(kColorFamilyRgb));
}

}  // namespace
}  // namespace QvExtract
