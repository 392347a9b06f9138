/*
 * Tests the ucdn Unicode property lookups against Unicode 16.0.0 data: the version string,
 * per-property values for chosen code points (including unassigned ones, values above 0x10FFFF and
 * characters new in 16), mirroring and paired brackets, and canonical and compatibility
 * decomposition and composition. Expected values are ucdn's own numeric property values.
 */
#include "engine/encoding/ucdn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PropertyCase {
  uint32_t code;
  int value;
};

// Takes any int(uint32_t) lookup with its code/value pairs and traces the code in decimal when a
// check fails.
void expect_property(int (*property)(uint32_t), std::initializer_list<PropertyCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code));
    EXPECT_EQ(property(c.code), c.value);
  }
}

TEST(UcdnTest, Version) { EXPECT_STREQ(ucdn_get_unicode_version(), "16.0.0"); }

TEST(UcdnTest, BidiClass) {
  // 0x110000 and 0xFFFFFFFF give the same class as unassigned 0x0378, so any 32-bit input gets the
  // unassigned value.
  expect_property(ucdn_get_bidi_class, {
      {0x05D0, 3}, {0x0627, 4}, {0x202B, 5}, {0x202E, 6}, {0x0041, 0}, {0x0030, 8}, {0x0660, 11},
      {0x0009, 16}, {0x000A, 15}, {0x0020, 17}, {0x2066, 19}, {0x2067, 20}, {0x2068, 21}, {0x2069, 22},
      {0x0378, 18}, {0x05FF, 18}, {0x110000, 18}, {0xFFFFFFFF, 18},
      // New in Unicode 16: Garay letters and digits, Ol Onal.
      {0x10D50, 3}, {0x10D4A, 3}, {0x10D40, 11}, {0x1E5D0, 0}, {0x1CC00, 18},
  });
}

TEST(UcdnTest, Script) {
  expect_property(ucdn_get_script, {
      {0x0020, 0}, {0x0041, 1}, {0x0300, 40}, {0x3041, 32}, {0x30A1, 33}, {0x4E00, 35},
      {0x0378, 102}, {0x110000, 102}, {0xE000, 102},
      // New in Unicode 16.
      {0x1E5D0, 170}, {0x10D50, 165}, {0x105C0, 164}, {0x11BC0, 167}, {0x16D40, 169},
  });
}

TEST(UcdnTest, OtherProperties) {
  expect_property(ucdn_get_general_category, {{0x0041, 9}, {0x0061, 5}, {0x0378, 2}, {0xE000, 3}, {0xD800, 4}, {0x110000, 2}});
  expect_property(ucdn_get_combining_class, {{0x0301, 230}, {0x0041, 0}, {0x0378, 0}, {0x110000, 0}});
  expect_property(ucdn_get_east_asian_width, {{0x4E00, 2}, {0xFF21, 0}, {0xFF61, 1}, {0x0041, 3}, {0x00A1, 4},
                                              {0x0378, 5}, {0x2A6E0, 2}, {0x110000, 5}});
  expect_property(ucdn_get_linebreak_class, {{0x0041, 12}, {0x4E00, 14}, {0x1FC00, 14}, {0x20C1, 9},
                                             {0x0378, 42}, {0x110000, 42}});
  expect_property(ucdn_get_resolved_linebreak_class, {
      {0x00A7, 12}, {0x0E01, 12}, {0x0E31, 21}, {0x3041, 5}, {0xFFFC, 19}, {0x0085, 33}, {0xD800, 12},
      {0x110000, 12}, {0x0028, 0},
  });
}

// A code with no mirror or bracket pair comes back unchanged, as 0x0041 and 0x10028 show.
TEST(UcdnTest, MirrorsAndBrackets) {
  EXPECT_EQ(ucdn_mirror(0x0028), 0x0029u);
  EXPECT_EQ(ucdn_mirror(0x2264), 0x2265u);
  EXPECT_EQ(ucdn_mirror(0x10028), 0x10028u);
  EXPECT_EQ(ucdn_mirror(0x0041), 0x0041u);
  EXPECT_EQ(ucdn_get_mirrored(0x0029), 1);
  EXPECT_EQ(ucdn_get_mirrored(0x0041), 0);
  EXPECT_EQ(ucdn_paired_bracket(0x005B), 0x005Du);
  EXPECT_EQ(ucdn_paired_bracket(0x0041), 0x0041u);
  expect_property(ucdn_paired_bracket_type, {{0x0028, 0}, {0x0029, 1}, {0x0041, 2}, {0x10028, 2}});
}

TEST(UcdnTest, Decompose) {
  // Outputs start at a value no call writes: a one-character decomposition writes 0 as
  // its second, a code point without one leaves both untouched.
  constexpr uint32_t kUntouched = 0xDEADBEEF;
  struct Case {
    uint32_t code;
    int ok;
    uint32_t a, b;
  };
  // Only one canonical level is applied: 0xAC01 gives 0xAC00 plus 0x11A8, not three jamo. The
  // singleton 0x212B gives 0x00C5 with 0 as its second value. 0x00BD has only a compatibility
  // decomposition, so this call returns 0 for it.
  const Case cases[] = {
      {0xAC00, 1, 0x1100, 0x1161},
      {0xAC01, 1, 0xAC00, 0x11A8},
      {0x00C5, 1, 0x0041, 0x030A},
      {0x212B, 1, 0x00C5, 0},
      {0x0041, 0, kUntouched, kUntouched},
      {0x00BD, 0, kUntouched, kUntouched},
      {0x1D15E, 1, 0x1D157, 0x1D165},
      {0x110000, 0, kUntouched, kUntouched},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code));
    uint32_t a = kUntouched;
    uint32_t b = kUntouched;
    EXPECT_EQ(ucdn_decompose(c.code, &a, &b), c.ok);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
  }
}

TEST(UcdnTest, Compose) {
  struct Case {
    uint32_t a, b;
    uint32_t composite;  // 0: none
  };
  // Hangul LV plus a trailing jamo composes, but an LVT syllable plus another jamo does not, and
  // neither does 0x11A7. 0x0915 plus 0x093C is a composition exclusion, so it gives 0.
  const Case cases[] = {
      {0x0041, 0x030A, 0x00C5}, {0x1100, 0x1161, 0xAC00}, {0xAC00, 0x11A8, 0xAC01},
      {0xAC01, 0x11A8, 0},      {0xAC00, 0x11A7, 0},      {0x0915, 0x093C, 0},
      {0x003C, 0x0338, 0x226E}, {0x0041, 0x0041, 0},      {0x16D63, 0x16D67, 0x16D69},
      {0x105D2, 0x0307, 0x105C9}, {0x11099, 0x110BA, 0x1109A},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "+" + std::to_string(c.b));
    // Starts at 0, so a failed call must leave it at 0 to match the expected value.
    uint32_t composite = 0;
    EXPECT_EQ(ucdn_compose(&composite, c.a, c.b), c.composite != 0 ? 1 : 0);
    EXPECT_EQ(composite, c.composite);
  }
}

TEST(UcdnTest, CompatDecompose) {
  // Eighteen slots fit the longest result checked here: 0xFDFA gives 18 values. 0xAC00 gives 0
  // from this call.
  uint32_t out[18] = {};
  ASSERT_EQ(ucdn_compat_decompose(0x00BD, out), 3);
  EXPECT_EQ(std::vector<uint32_t>(out, out + 3), (std::vector<uint32_t>{0x31, 0x2044, 0x32}));
  EXPECT_EQ(ucdn_compat_decompose(0xFDFA, out), 18);
  EXPECT_EQ(out[0], 0x0635u);
  EXPECT_EQ(ucdn_compat_decompose(0xAC00, out), 0);
  ASSERT_EQ(ucdn_compat_decompose(0x1D15E, out), 2);
  EXPECT_EQ(out[1], 0x1D165u);
}

}  // namespace
