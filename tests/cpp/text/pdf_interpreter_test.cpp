#include "engine/text/pdf_interpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/document/limits.h"
#include "engine/resources/resource_limits.h"
#include "engine/text/output_code_point.h"
#include "engine/text/text_extractor.h"
#include "engine/text/text_limits.h"
#include "tests/cpp/document/allocation_meter.h"
#include "tests/support/resource_pdf.h"

namespace QvExtract {
namespace {

// One page's fonts, colour spaces and forms written as a PDF and reached as a real page's
// are, and a run over them on a 612 x 792 page clipped to its MediaBox. Fonts the PDF does
// not hold take the interpreter's defaults.
struct Resources {
  testing::ResourcePdf pdf;

  QvPage run(std::string_view content, std::optional<Rect> clip = Rect{0, 0, 612, 792}) const {
    QvFormBudget budget;
    return run(content, clip, budget);
  }
  QvPage run(std::string_view content, std::optional<Rect> clip, QvFormBudget& budget) const {
    QvTextExtractor extractor;
    extractor.begin_page(612, 792);
    const testing::QvPageResources resources = pdf.open();
    QvPdfInterpreter::run(content, &extractor, nullptr, {*resources.fonts, *resources.color_spaces},
                          resources.forms.get(), clip, budget);
    return extractor.finish_page();
  }
};

// The page's form "N" and the forms nested `levels` deep below it, each drawing the next as
// its own "N" with `content` (the deepest draws nothing, naming no forms).
void form_chain(testing::ResourcePdf& pdf, const std::string& content, int levels) {
  int next = pdf.form(content, "/Resources << /XObject << >> >>");
  for (int i = 1; i < levels; ++i)
    next = pdf.form(content, "/Resources << /XObject << /N " + testing::ref(next) + " >> >>");
  pdf.xobject("N", next);
}

std::vector<QvTextChar> chars_of(const QvPage& page) {
  std::vector<QvTextChar> out;
  for (const auto& block : page.blocks)
    for (const auto& line : block.lines) out.insert(out.end(), line.chars.begin(), line.chars.end());
  return out;
}

// All characters in page order; synthetic spaces as "_".
std::string text_of(const QvPage& page) {
  std::string out;
  for (const QvTextChar& ch : chars_of(page)) {
    if (ch.synthetic)
      out += '_';
    else
      encode_output_code_point(out, ch.code_point, QvOutputForm::character);
  }
  return out;
}

std::string run_text(std::string_view content) { return text_of(Resources().run(content)); }

std::string x_positions(const QvPage& page) {
  std::string out;
  for (const QvTextChar& ch : chars_of(page)) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%g,%g", out.empty() ? "" : " ", ch.origin[0], ch.origin[1]);
    out += buf;
  }
  return out;
}

// A Separation space over gray whose tint 1 is black.
constexpr const char* kSpotOverGray =
    "[/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]";

TEST(PdfInterpreterTest, FontMissingFromEveryMap) {
  const QvPage page = Resources().run("BT /F1 12 Tf 10 20 Td (A) Tj ET");
  const auto chars = chars_of(page);
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].code_point, 'A');
  EXPECT_EQ(page.fonts[chars[0].font], "F1");
  EXPECT_FLOAT_EQ(chars[0].size, 12);
  EXPECT_FLOAT_EQ(chars[0].ascender, 0.8f);
  EXPECT_FLOAT_EQ(chars[0].descender, -0.2f);
  EXPECT_TRUE(chars[0].serif);
  EXPECT_FALSE(chars[0].monospace);
  // Advance 0.55 of the size; the box from the descender to the ascender.
  EXPECT_EQ(chars[0].quad, (std::array<float, 8>{10, 29.6f, 16.6f, 29.6f, 10, 17.6f, 16.6f, 17.6f}));
}

TEST(PdfInterpreterTest, TextStateAndPositioning) {
  // A font without maps at size 10: glyphs advance 5.5, spaces 3.3.
  struct Case {
    const char* name;
    const char* ops;  // between "BT /F1 10 Tf" and "ET"
    const char* origins;
  } cases[] = {
      {"char spacing", "1 Tc (AB) Tj", "0,0 6.5,0"},
      {"word spacing", "3 Tw (A B) Tj", "0,0 5.5,0 11.8,0"},
      {"horizontal scaling", "50 Tz (AB) Tj", "0,0 2.75,0"},
      {"rise", "5 Ts (A) Tj", "0,5"},
      {"leading and T*", "12 TL 0 100 Td (A) Tj T* (B) Tj", "0,100 0,88"},
      {"TD sets the leading", "0 100 Td 5 -14 TD (A) Tj T* (B) Tj", "5,86 5,72"},
      {"Td is relative to the line start", "10 100 Td (AB) Tj 0 -12 Td (C) Tj", "10,100 15.5,100 10,88"},
      {"TJ kerning under scaling (a gap: a synthetic space)", "50 Tz [(A) -500 (B)] TJ", "0,0 2.75,0 5.25,0"},
      {"TJ skips other elements", "[(A) /N (B)] TJ", "0,0 5.5,0"},
      {"quote moves to the next line", "12 TL 0 100 Td (A) Tj (B) '", "0,100 0,88"},
      {"double quote sets spacing", "12 TL 0 100 Td 2 1 (A B) \"", "0,88 6.5,88 12.8,88"},
      {"double quote needs numbers", "12 TL 0 100 Td /x 1 (A) \"", ""},
      {"rotated text matrix", "0 1 -1 0 100 100 Tm (AB) Tj", "100,100 100,105.5"},
      {"Tm is absolute", "1 0 0 1 50 50 Tm (A) Tj 1 0 0 1 60 40 Tm (B) Tj", "50,50 60,40"},
      {"-.5 in Td", "-.5 0 Td 0 10 Td (A) Tj", "-0.5,10"},
      {"1.2.3 in Td", "1.2.3 10 Td (A) Tj", "1.2,10"},
      {"Td with too few numbers", "(x) 5 Td (A) Tj", "0,0"},
      {"unknown operators drop their operands", "20 30 foo Td (A) Tj", "0,0"},
      {"only the last operands count", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 "
                                       "21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 "
                                       "41 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56 57 58 59 60 "
                                       "61 62 63 64 65 66 67 68 69 70 71 72 73 74 75 76 77 78 79 80 "
                                       "81 82 83 84 85 86 87 88 89 90 91 92 93 94 95 96 97 98 99 100 "
                                       "101 102 103 104 105 106 107 108 109 110 111 112 113 114 115 116 117 118 119 120 "
                                       "121 122 123 124 125 126 127 128 129 130 0 50 Td (A) Tj",
       "0,50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(x_positions(Resources().run(std::string("BT /F1 10 Tf ") + c.ops + " ET")), c.origins);
  }
}

TEST(PdfInterpreterTest, MatricesReachTheGlyphs) {
  // The CTM scales and moves; a skewed text matrix leans the box.
  auto chars = chars_of(Resources().run("2 0 0 2 10 10 cm BT /F1 10 Tf (A) Tj ET"));
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].origin, (std::array<float, 2>{10, 10}));
  EXPECT_FLOAT_EQ(chars[0].size, 20);

  chars = chars_of(Resources().run("BT /F1 10 Tf 1 0 0.5 1 0 0 Tm (A) Tj ET"));
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_FLOAT_EQ(chars[0].quad[0], 4);  // upper left: 0.8 of (5, 10)
  EXPECT_FLOAT_EQ(chars[0].quad[1], 8);
}

TEST(PdfInterpreterTest, TextOnlyInsideTextObjects) {
  EXPECT_EQ(run_text("/F1 10 Tf (A) Tj [(B)] TJ (C) ' BT (D) Tj ET (E) Tj"), "D");
  // Text outside a text object is not extracted but moves the text matrix, which Q brings
  // back inside one.
  EXPECT_EQ(x_positions(Resources().run("/F1 10 Tf (A) Tj q BT (C) Tj Q (D) Tj ET")), "0,0 5.5,0");
}

TEST(PdfInterpreterTest, Clipping) {
  struct Case {
    const char* name;
    const char* content;
    const char* text;
  } cases[] = {
      {"a clip hides text outside it", "0 0 100 100 re W n BT /F1 10 Tf 200 200 Td (A) Tj ET", ""},
      {"text inside the clip stays", "0 0 100 100 re W n BT /F1 10 Tf 50 50 Td (A) Tj ET", "A"},
      {"text before the painting operator", "0 0 100 100 re W BT /F1 10 Tf 200 200 Td (A) Tj ET n", "A"},
      {"Q ends the clip", "q 0 0 100 100 re W n Q BT /F1 10 Tf 200 200 Td (A) Tj ET", "A"},
      {"W then q still clips at the painting operator",
       "0 0 100 100 re W q n BT /F1 10 Tf 200 200 Td (A) Tj ET Q BT /F1 10 Tf 200 200 Td (B) Tj ET", "B"},
      {"re and W without painting clip nothing", "0 0 100 100 re W BT /F1 10 Tf 200 200 Td (A) Tj ET", "A"},
      {"an empty intersection hides everything until Q",
       "q 0 0 10 10 re W n 50 50 10 10 re W n BT /F1 10 Tf 5 5 Td (A) Tj 55 55 Td (B) Tj ET Q "
       "BT /F1 10 Tf 5 5 Td (C) Tj ET",
       "C"},
      {"the clip box is the control polygon's", "0 0 m 0 100 100 100 100 0 c W n BT /F1 10 Tf 50 90 Td (A) Tj ET",
       "A"},
      {"the page's MediaBox clips", "BT /F1 10 Tf 700 100 Td (A) Tj ET", ""},
      {"clip points go through the CTM", "2 0 0 2 0 0 cm 0 0 100 100 re W n 0.5 0 0 0.5 0 0 cm "
                                         "BT /F1 10 Tf 150 150 Td (A) Tj ET",
       "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_text(c.content), c.text);
  }
}

TEST(PdfInterpreterTest, Colours) {
  Resources resources;
  resources.pdf.color_space("CS0", "/DeviceRGB").color_space("Spot", kSpotOverGray);
  struct Case {
    const char* name;
    const char* ops;  // before the text object
    uint32_t color;
  } cases[] = {
      {"default black", "", 0x000000},
      {"rg", "1 0.5 0 rg", 0xFF8000},
      {"g", "0.5 g", 0x808080},
      {"k black", "0 0 0 1 k", 0x231F20},
      {"rg with too few numbers", "1 0.5 rg", 0x000000},
      {"stroke colour for render mode 1", "1 0 0 RG 0 0 1 rg 1 Tr", 0xFF0000},
      {"stroke colour for render mode 5", "0 1 0 0 K 0 0 1 rg 5 Tr", 0xFF00FF},
      {"fill colour for render mode 2", "1 G 0 0 1 rg 2 Tr", 0x0000FF},
      {"render mode clamped to 7", "1 G 0 0 1 rg 9 Tr", 0x0000FF},
      {"Q restores the colour", "0 0 1 rg q 1 0 0 rg Q", 0x0000FF},
      {"sc in a named space", "/CS0 cs 0.2 0.4 0.6 sc", 0x336699},
      {"scn in a device space", "/DeviceCMYK cs 0 0 0 1 scn", 0x231F20},
      {"scn in a Separation over gray", "/Spot cs 0.25 scn", 0xBFBFBF},
      {"scn with only a pattern name keeps the colour", "1 0 0 rg /P0 scn", 0xFF0000},
      {"g sets the space for sc", "/CS0 cs 0.5 g 0.2 0.4 0.6 sc", 0x333333},
      {"Q restores the space", "/CS0 cs q 0 g Q 0.2 0.4 0.6 sc", 0x336699},
      // cs and CS set the initial colour of the space they select.
      {"cs sets the space's initial colour", "1 0 0 rg /DeviceGray cs", 0x000000},
      {"cs of a Separation: tint 1", "1 0 0 rg /Spot cs", 0x000000},
      {"cs of a named RGB space", "1 0 0 rg /CS0 cs", 0x000000},
      {"cs of an unknown name keeps space and colour", "1 0 0 rg /Missing cs", 0xFF0000},
      {"CS sets the stroke colour", "1 0 0 RG /DeviceCMYK CS 0 0 1 rg 1 Tr", 0x231F20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto chars = chars_of(resources.run(std::string(c.ops) + " BT /F1 10 Tf (A) Tj ET"));
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].color, c.color);
  }
}

TEST(PdfInterpreterTest, Syntax) {
  struct Case {
    const char* name;
    std::string content;
    const char* text;
  } cases[] = {
      {"only white space, NUL bytes and comments", std::string("% nothing (A) Tj\n \0 \r\n\t\f", 24), ""},
      {"NUL separates tokens", std::string("BT\0/F1 10 Tf\0(A)\0Tj\0ET", 22), "A"},
      {"unbalanced dictionary ends the run", "BT /F1 10 Tf (A) Tj << /X (B) Tj ET", "A"},
      {"unterminated string", "BT /F1 10 Tf (A) Tj (B", "A"},
      {"stray delimiters are skipped", "BT /F1 10 Tf ) } (A) Tj ET", "A"},
      {"inline image data with EI inside",
       "BT /F1 10 Tf ET BI /W 4 /H 1 ID aEIb BT (Z) Tj EIx\nEI BT /F1 10 Tf (A) Tj ET", "A"},
      {"inline image ID after a name", "BI /IDx 1 /F /AHx ID\r\n\xff\xff EI BT /F1 10 Tf (A) Tj ET", "A"},
      {"unterminated inline image", "BI /W 1 ID BT /F1 10 Tf (A) Tj ET", ""},
      {"inline image without ID", "BI /W 1 (x) <<>>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_text(c.content), c.text);
  }
}

TEST(PdfInterpreterTest, FontMaps) {
  Resources resources;
  // F2: two-byte codes 0000-00FF and one-byte 80-FF, a Unicode map and widths.
  const std::string ranges = "<0000> <00FF>\n<80> <FF>";
  const int encoding = resources.pdf.stream(testing::encoding_cmap(ranges, "<0000> <00FF> 0\n<80> <FF> 128"));
  const int unicode = resources.pdf.stream(testing::to_unicode_cmap(
      ranges, {
                  {"0001", "0009"},      // a control character becomes a space
                  {"0002", "0001"},      // below U+0020: the code itself
                  {"0003", "0092"},      // a C1 byte as Windows-1252
                  {"0004", "00660069"},  // two code points
                  {"0005", "D800"},      // nothing usable: the code itself
              }));
  resources.pdf.type0_font("F2", "/Encoding " + testing::ref(encoding) + " /ToUnicode " + testing::ref(unicode),
                           "/DW 250 /W [65 [1000]]");

  struct Case {
    const char* name;
    std::string ops;
    std::vector<int32_t> code_points;
    const char* origins;
  } cases[] = {
      {"codespace splits one- and two-byte codes", "/F2 10 Tf <0041 90 0042> Tj", {0x41, 0x90, 0x42}, "0,0 10,0 12.5,0"},
      {"map adjustments", "/F2 10 Tf <0001 0002 0003> Tj", {0x20, 0x02, 0x2019}, "0,0 2.5,0 5,0"},
      {"two code points from one glyph", "/F2 10 Tf <0004 0041> Tj", {0x66, 0x69, 0x41}, "0,0 2.5,0 2.5,0"},
      {"an unusable entry gives the code", "/F2 10 Tf <0005> Tj", {0x05}, "0,0"},
      {"code 0 is handed over as U+FFFD", "/F3 10 Tf 1 Tc <D800> Tj", {0xD8, 0xFFFD}, "0,0 6.5,0"},
      {"codes shown again, in another font between and after Q",
       "/F2 10 Tf <0004 0004> Tj /F3 10 Tf (A) Tj /F2 10 Tf <0041> Tj q /F3 10 Tf Q <0041> Tj",
       {0x66, 0x69, 0x66, 0x69, 0x41, 0x41, 0x41},
       "0,0 2.5,0 2.5,0 5,0 5,0 10.5,0 20.5,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QvPage page = resources.run("BT " + c.ops + " ET");
    std::vector<int32_t> code_points;
    for (const QvTextChar& ch : chars_of(page)) code_points.push_back(ch.code_point);
    EXPECT_EQ(code_points, c.code_points);
    EXPECT_EQ(x_positions(page), c.origins);
  }
}

TEST(PdfInterpreterTest, CodesWithoutRanges) {
  Resources resources;
  // F1: two-byte codes of a CMap that is not known, so no ranges are read; F4: four-byte codes.
  resources.pdf.type0_font("F1", "/Encoding /NoSuchCMap-H", "");
  const int four_bytes =
      resources.pdf.stream(testing::encoding_cmap("<00000000> <FFFFFFFF>", "<00000000> <0000FFFF> 0"));
  resources.pdf.type0_font("F4", "/Encoding " + testing::ref(four_bytes), "");
  // Two-byte codes without ranges: the last code of an odd string is one byte short.
  auto page = resources.run("BT /F1 10 Tf <010203> Tj ET");
  std::vector<int32_t> code_points;
  for (const QvTextChar& ch : chars_of(page)) code_points.push_back(ch.code_point);
  EXPECT_EQ(code_points, (std::vector<int32_t>{0x0102, 0x03}));
  // Raw codes that are no Unicode scalar value are handed over as U+FFFD.
  page = resources.run("BT /F1 10 Tf <D800> Tj /F4 10 Tf 20 0 Td <FFFFFFFF> Tj ET");
  code_points.clear();
  for (const QvTextChar& ch : chars_of(page)) code_points.push_back(ch.code_point);
  EXPECT_EQ(code_points, (std::vector<int32_t>{0xFFFD, 0xFFFD}));
}

TEST(PdfInterpreterTest, WordSpacingByCodeLength) {
  // Each font gives codes the interpreter's default widths: 0.55, and 0.33 for the space.
  Resources resources;
  const std::string widths = "/DW 550 /W [32 [330]]";
  resources.pdf.type0_font("F2", "/Encoding /Identity-H", widths);
  const int three_bytes = resources.pdf.stream(testing::encoding_cmap("<000000> <FFFFFF>", "<000000> <00FFFF> 0"));
  resources.pdf.type0_font("F3", "/Encoding " + testing::ref(three_bytes), widths);
  resources.pdf.type0_font("FV", "/Encoding /Identity-V", widths);
  struct Case {
    const char* name;
    const char* ops;
    const char* origins;
  } cases[] = {
      {"one-byte 32", "/F1 10 Tf 4 Tw ( A) Tj", "0,0 7.3,0"},
      {"two-byte 0x0020", "/F2 10 Tf 4 Tw <00200041> Tj", "0,0 7.3,0"},
      {"three-byte code", "/F3 10 Tf 4 Tw <00002000> Tj", "0,0 3.3,0"},
      // Vertical, no W2 map: each glyph moves the text matrix by -size + Tc along (c, d); its
      // matrix is offset by -(0.55 / 2, 0.88) of the size and its box starts one size above.
      {"vertical gets none", "/FV 10 Tf 4 Tw 1 Tc 0 100 Td <00200041> Tj", "-2.75,101.2 -2.75,92.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(x_positions(resources.run(std::string("BT ") + c.ops + " ET")), c.origins);
  }
}

TEST(PdfInterpreterTest, VerticalMetricsFromW2) {
  // CID 1 moves half an em down, its position vector (0.25, 0.5); the others the defaults.
  Resources resources;
  resources.pdf.type0_font("FV", "/Encoding /Identity-V", "/DW2 [880 -1000] /W2 [1 [-500 250 500]]");
  const QvPage page = resources.run("BT /FV 10 Tf 0 100 Td <0001 0002 0001> Tj ET");
  EXPECT_EQ(x_positions(page), "-2.5,100 -5,96.2 -2.5,85");
  ASSERT_EQ(page.blocks.size(), 1u);
  EXPECT_EQ(page.blocks[0].lines.size(), 1u);  // a column of glyphs is one vertical line
  EXPECT_EQ(page.blocks[0].lines[0].wmode, 1);
}

// The clip test takes a vertical glyph's box where the outputs report it: from its origin one
// displacement up, one em wide. At (100, 100), size 10 and the default metrics (half of the
// default width 0.55 left, 0.88 down), that is x 97.25 to 107.25 and y 91.2 to 101.2.
TEST(PdfInterpreterTest, VerticalGlyphsClippedByTheirReportedBox) {
  Resources resources;
  resources.pdf.type0_font("FV", "/Encoding /Identity-V", "/DW 550");
  const struct {
    const char* clip;
    size_t chars;
  } cases[] = {
      {"90 92 20 18 re W n", 1},  // meets the box, clear of the one below the origin
      {"90 80 20 11 re W n", 0},  // below the box
      {"108 80 10 30 re W n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clip);
    EXPECT_EQ(chars_of(resources.run(std::string(c.clip) + " BT /FV 10 Tf 100 100 Td <0002> Tj ET")).size(), c.chars);
  }
}

TEST(PdfInterpreterTest, FontStyleAndNames) {
  Resources resources;
  const int glyph = resources.pdf.stream("550 0 d0 0 0 550 800 re f");
  resources.pdf.font("Slanted", "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0.0003 0.001 0 0] "
                                "/FontBBox [0 0 550 800] /CharProcs << /A " +
                                    testing::ref(glyph) +
                                    " >> /Encoding << /Differences [65 /A] >> /FirstChar 65 /LastChar 65 "
                                    "/Widths [550] >>");
  // Italic by its name alone: the descriptor says upright.
  resources.pdf.font("MarkedItalic", "<< /Type /Font /Subtype /Type1 /BaseFont /MarkedItalic /FontDescriptor " +
                                         testing::ref(resources.pdf.object("<< /Type /FontDescriptor /Flags 34 "
                                                                           "/Ascent 800 /Descent -200 >>")) +
                                         " >>");
  resources.pdf.font("F9", "<< /Type /Font /Subtype /Type1 /BaseFont /SansMono-Oblique /FontDescriptor " +
                               testing::ref(resources.pdf.object("<< /Type /FontDescriptor /Flags 65 /Ascent 700 "
                                                                 "/Descent -300 /ItalicAngle -12 >>")) +
                               " >>");
  resources.pdf.font("Broken", "<< /Type /Font /Subtype /Type1 /FontDescriptor " +
                                   testing::ref(resources.pdf.object("<< /Type /FontDescriptor /Ascent 1e40 "
                                                                     "/Descent -1e40 >>")) +
                                   " >>");

  struct Case {
    const char* resource;
    const char* font;
    bool bold;
    bool italic;
    bool serif;
    bool monospace;
    float ascender;
  } cases[] = {
      {"/ABCDEF+Arial-Black", "ABCDEF+Arial-Black", true, false, true, false, 0.8f},
      {"/DemiSans", "DemiSans", true, false, true, false, 0.8f},
      {"/Slanted", "Slanted", false, true, true, false, 0.8f},
      {"/MarkedItalic", "MarkedItalic", false, true, true, false, 0.8f},
      {"/F9", "SansMono-Oblique", false, true, false, true, 0.7f},
      // The largest extent a font can state.
      {"/Broken", "Broken", false, false, true, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource);
    const QvPage page = resources.run(std::string("BT ") + c.resource + " 10 Tf (A) Tj ET");
    const auto chars = chars_of(page);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(page.fonts[chars[0].font], c.font);
    EXPECT_EQ(chars[0].bold, c.bold);
    EXPECT_EQ(chars[0].italic, c.italic);
    EXPECT_EQ(chars[0].serif, c.serif);
    EXPECT_EQ(chars[0].monospace, c.monospace);
    EXPECT_FLOAT_EQ(chars[0].ascender, c.ascender);
  }

  // A font chosen between q and Q does not outlive the Q.
  const QvPage page = resources.run("BT /F9 10 Tf q /F1 12 Tf Q (A) Tj ET");
  const auto chars = chars_of(page);
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(page.fonts[chars[0].font], "SansMono-Oblique");
  EXPECT_TRUE(chars[0].monospace);
  EXPECT_FALSE(chars[0].serif);
}

TEST(PdfInterpreterTest, ActualText) {
  Resources resources;
  const int ligature = resources.pdf.stream(testing::to_unicode_cmap("<00> <FF>", {{"01", "FB01"}}));
  resources.pdf.font("L", "<< /Type /Font /Subtype /Type1 /ToUnicode " + testing::ref(ligature) + " >>");
  struct Case {
    const char* name;
    std::string content;
    const char* text;
  } cases[] = {
      {"prefix and suffix keep their glyphs, the middle takes the rest",
       "/Span << /ActualText (abc) >> BDC BT /F1 10 Tf (axc) Tj ET EMC", "abc"},
      {"nothing in common: glyphs past the code points give nothing",
       "/Span << /ActualText (ab) >> BDC BT /F1 10 Tf (xyz) Tj ET EMC", "ab"},
      {"across strings and text objects",
       "/Span << /ActualText (Text) >> BDC BT /F1 10 Tf (Text ) Tj (object) Tj ET BT /F1 10 Tf (ActualText) Tj ET EMC",
       "Text"},
      {"an empty ActualText gives nothing", "BT /F1 10 Tf /Span << /ActualText () >> BDC (12) Tj EMC (a) Tj ET", "a"},
      {"the rest is placed at EMC", "/Span << /ActualText (abcd) >> BDC BT /F1 10 Tf (a) Tj ET EMC", "abcd"},
      {"a ligature glyph", "/Span << /ActualText (fi) >> BDC BT /L 10 Tf <01> Tj ET EMC", "fi"},
      {"no glyph inside", "BT /F1 10 Tf /Span << /ActualText (fi) >> BDC EMC ET", "fi"},
      {"code points at one position are no duplicates", "BT /F1 10 Tf /Span << /ActualText (1000) >> BDC EMC ET",
       "1000"},
      {"one glyph for a word", "/Span << /ActualText (Hello) >> BDC BT /F1 10 Tf (H) Tj ET EMC", "Hello"},
      {"a hidden middle glyph takes nothing",
       "/Span << /ActualText (aBCd) >> BDC BT /F1 10 Tf [(a) -100000 (x) 100000 (yd)] TJ ET EMC", "a_BCd"},
      {"DP places its text at once", "BT /F1 10 Tf (a) Tj /P << /ActualText (Z) >> DP (b) Tj ET", "aZb"},
      {"the outermost ActualText wins",
       "/Span << /ActualText (XY) >> BDC /Span << /ActualText (Q) >> BDC BT /F1 10 Tf (A) Tj ET EMC "
       "/P << /ActualText (Z) >> DP EMC",
       "XY"},
      {"BMC inside keeps the outer ActualText", "/Span << /ActualText (Q) >> BDC /Tag BMC BT /F1 10 Tf (A) Tj ET EMC EMC",
       "Q"},
      {"the end of the stream places what is left", "BT /F1 10 Tf /Span << /ActualText (xy) >> BDC", "xy"},
      {"UTF-16 with a surrogate pair", "/Span << /ActualText <FEFF0041D83DDE00> >> BDC EMC", "A\U0001F600"},
      {"UTF-16 little endian", "/Span << /ActualText <FFFE4100> >> BDC EMC", "A"},
      {"a lone high surrogate yields nothing", "BT /F1 10 Tf /Span << /ActualText <FEFFD83D> >> BDC (q) Tj EMC ET", ""},
      {"a WinAnsi byte", "/Span << /ActualText <93> >> BDC EMC", "\u201C"},
      {"the last dictionary with ActualText wins",
       "/Span << /ActualText (a) >> << /ActualText (b) >> BDC EMC", "b"},
      {"ActualText must be a string", "/Span << /ActualText /x /Alt (a) >> BDC BT /F1 10 Tf (q) Tj ET EMC", "q"},
      {"keys inside nested values are not read",
       "/Span << /K << /ActualText (a) >> /L [/ActualText (b)] >> BDC BT /F1 10 Tf (q) Tj ET EMC", "q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Away from the page's corner: code points placed at the origin with no advance would
    // touch the MediaBox clip with no area.
    EXPECT_EQ(text_of(resources.run("1 0 0 1 10 10 cm " + c.content)), c.text);
  }
}

TEST(PdfInterpreterTest, ActualTextOutsideTheClipIsDropped) {
  EXPECT_EQ(run_text("BT /F1 10 Tf 700 10 Td /Span << /ActualText (ab) >> BDC EMC ET"), "");
}

TEST(PdfInterpreterTest, ActualTextLeftOverFollowsItsGlyphsPastARestoredState) {
  const auto chars = chars_of(Resources().run(
      "BT /F1 10 Tf 100 500 Td (a) Tj ET /Span << /ActualText (bcd) >> BDC q 1 0 0 1 0 -300 cm BT /F1 10 Tf 100 500 "
      "Td (b) Tj ET Q EMC"));
  ASSERT_EQ(chars.size(), 4u);
  for (size_t i = 2; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(chars[i].origin[0], 100);
    EXPECT_FLOAT_EQ(chars[i].origin[1], 200);
  }
}

TEST(PdfInterpreterTest, ActualTextAttachesWhereTheGlyphEnds) {
  const auto chars = chars_of(Resources().run("/Span << /ActualText (aXYc) >> BDC BT /F1 10 Tf (azc) Tj ET EMC"));
  ASSERT_EQ(chars.size(), 4u);
  // z takes X, and Y, which no glyph takes, joins it: a zero-area character at z's end.
  EXPECT_EQ(chars[1].code_point, 'X');
  EXPECT_EQ(chars[2].code_point, 'Y');
  EXPECT_EQ(chars[2].quad, (std::array<float, 8>{11, 0, 11, 0, 11, 0, 11, 0}));
}

TEST(PdfInterpreterTest, NonFiniteGeometryIsDropped) {
  const std::string huge = "1" + std::string(40, '0');
  const auto chars = chars_of(Resources().run("BT /F1 10 Tf " + huge + " 0 0 1 0 0 Tm (A) Tj ET q " + huge +
                                              " 0 0 1 0 0 cm BT /F1 10 Tf (B) Tj ET Q BT /F1 10 Tf (C) Tj ET"));
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].code_point, 'C');
}

TEST(PdfInterpreterTest, GraphicsStateDepthIsCapped) {
  // Past the cap, q and their matching Q are ignored: one Q after too many q restores
  // nothing, and as many Q as q bring back the state before the first.
  const size_t depth = kMaxGraphicsStateDepth + 500;
  std::string saves;
  for (size_t i = 0; i < depth; ++i) saves += "q ";
  std::string restores;
  for (size_t i = 0; i < depth; ++i) restores += "Q ";
  for (const auto& [closing, font] : {std::pair<std::string, const char*>{"Q ", "Inner"}, {restores, "Outer"}}) {
    SCOPED_TRACE(font);
    const QvPage page = Resources().run("BT /Outer 10 Tf " + saves + "/Inner 10 Tf " + closing + "(A) Tj ET");
    const auto chars = chars_of(page);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(page.fonts[chars[0].font], font);
  }
}

TEST(PdfInterpreterTest, SavedStatesShareColourSpaces) {
  // A million q with a large Separation space in force: saved states share the space, and
  // the stack stops at its cap.
  // No PDF yields a space this large: the map is made by hand.
  QvColorSpaceDef separation = init_color_space_def(kColorFamilySeparation, 1);
  separation.base_family = kColorFamilyGray;
  separation.domain.assign(100000, 0.5f);
  const QvColorSpaceMap color_spaces{{"Spot", separation}};
  std::string content = "/Spot cs /Spot CS ";
  for (int i = 0; i < 1000000; ++i) content += "q ";
  content += "BT /F1 10 Tf (A) Tj ET";
  const testing::QvPageResources resources = testing::ResourcePdf().open();
  QvTextExtractor extractor;
  extractor.begin_page(612, 792);
  QvFormBudget budget;
  testing::AllocationMeter meter(uint64_t{256} << 20);
  QvPdfInterpreter::run(content, &extractor, nullptr, {*resources.fonts, color_spaces}, nullptr, std::nullopt, budget);
  EXPECT_EQ(chars_of(extractor.finish_page()).size(), 1u);
}

TEST(PdfInterpreterTest, LongStringsAreShownInBatches) {
  // Every glyph of a string longer than a batch is shown, the text matrix carried across.
  const size_t count = kMaxShownGlyphsPerBatch + 100;
  const QvPage page = Resources().run("BT /F1 1 Tf (" + std::string(count, 'A') + ") Tj ET", std::nullopt);
  const auto chars = chars_of(page);
  ASSERT_EQ(chars.size(), count);
  for (size_t i = kMaxShownGlyphsPerBatch - 2; i < kMaxShownGlyphsPerBatch + 2; ++i)
    EXPECT_NEAR(chars[i + 1].origin[0] - chars[i].origin[0], 0.55f, 0.01f);
}

TEST(PdfInterpreterFormTest, FormsInheritTheDrawingRunsGraphicsState) {
  // What a form receives: its CTM, both clips intersected, colours and the render mode.
  Resources resources;
  resources.pdf.xobject("X", resources.pdf.form("BT /F1 10 Tf (A) Tj 0 20 Td (B) Tj 0 40 Td (C) Tj ET"));
  const auto chars = chars_of(resources.run("0 0 200 150 re W n 1 0 0 1 100 100 cm 0 0 1 rg 1 0 0 RG 1 Tr /X Do"));
  ASSERT_EQ(chars.size(), 2u);  // C at y 160 lies outside the drawing run's clip
  EXPECT_EQ(chars[0].origin, (std::array<float, 2>{100, 100}));
  EXPECT_EQ(chars[1].code_point, 'B');
  EXPECT_EQ(chars[0].color, 0xFF0000u);  // render mode 1: the stroke colour
}

// Each character shown as "A 110,120 20 ff0000 F1": code point, origin, size, colour, font.
std::string describe(const QvPage& page) {
  std::string out;
  for (const QvTextChar& ch : chars_of(page)) {
    if (ch.synthetic) continue;
    if (!out.empty()) out += "; ";
    encode_output_code_point(out, ch.code_point, QvOutputForm::character);
    char buf[80];
    std::snprintf(buf, sizeof buf, " %g,%g %g %06x ", ch.origin[0], ch.origin[1], ch.size, ch.color);
    out += buf;
    out += page.fonts[ch.font];
  }
  return out;
}

TEST(PdfInterpreterFormTest, DoDrawsTheNamedForm) {
  Resources resources;
  resources.pdf.xobject("Fm", resources.pdf.form("BT /F1 10 Tf (A) Tj ET", "/Matrix [2 0 0 2 10 20]"))
      .xobject("Boxed", resources.pdf.form("BT /F1 10 Tf 100 100 Td (B) Tj ET", "/BBox [0 0 1 1]"))
      .xobject("Empty", resources.pdf.form(""));
  struct Case {
    const char* name;
    const char* content;
    const char* chars;
  } cases[] = {
      {"the form's matrix goes before the CTM", "1 0 0 1 100 100 cm /Fm Do", "A 110,120 20 000000 F1"},
      {"drawn twice with different matrices", "q 1 0 0 1 100 100 cm /Fm Do Q q 0.5 0 0 0.5 300 300 cm /Fm Do Q",
       "A 110,120 20 000000 F1; A 305,310 10 000000 F1"},
      {"the form's box is not applied", "/Boxed Do", "B 100,100 10 000000 F1"},
      {"unknown names, empty forms and other operands draw nothing", "/Nope Do /Empty Do (Fm) Do /Fm 1 Do /Fm", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(resources.run(c.content)), c.chars);
  }
  EXPECT_EQ(describe(Resources().run("/Fm Do")), "");
}

TEST(PdfInterpreterFormTest, FormsRunWithTheirOwnMaps) {
  // The form maps F1 and CS0 otherwise than the page; after Do the page's maps are back.
  Resources page;
  const auto font_showing = [&page](const char* utf16) {
    const int unicode = page.pdf.stream(testing::to_unicode_cmap("<00> <FF>", {{"61", utf16}}));
    return "<< /Type /Font /Subtype /Type1 /ToUnicode " + testing::ref(unicode) + " >>";
  };
  page.pdf.font("F1", font_showing("0050")).color_space("CS0", "/DeviceRGB");
  const int inside_font = page.pdf.object(font_showing("0046"));
  page.pdf.xobject("X", page.pdf.form("/CS0 cs 0.5 sc BT /F1 10 Tf 10 30 Td (a) Tj ET",
                                      "/Resources << /Font << /F1 " + testing::ref(inside_font) +
                                          " >> /ColorSpace << /CS0 /DeviceGray >> >>"));
  EXPECT_EQ(describe(page.run("/CS0 cs 0.2 0.4 0.6 sc /X Do BT /F1 10 Tf 10 10 Td (a) Tj ET")),
            "F 10,30 10 808080 F1; P 10,10 10 336699 F1");
}

TEST(PdfInterpreterFormTest, FormsStartFromTheDrawingRunsState) {
  struct Case {
    const char* name;
    const char* page;
    const char* form;
    const char* chars;
  } cases[] = {
      {"colours and render mode", "0 0 1 rg 1 0 0 RG 1 Tr /X Do", "BT /F1 10 Tf 10 10 Td (A) Tj ET",
       "A 10,10 10 ff0000 F1"},
      {"the fill space", "/CS0 cs /X Do", "0.2 0.4 0.6 sc BT /F1 10 Tf 10 10 Td (A) Tj ET", "A 10,10 10 336699 F1"},
      {"the clip", "0 0 50 50 re W n /X Do", "BT /F1 10 Tf 10 10 Td (A) Tj 100 100 Td (B) Tj ET",
       "A 10,10 10 000000 F1"},
      {"the font and text state, with text matrices of its own", "BT /F1 20 Tf 3 Tc 50 50 Td /X Do ET",
       "BT (AB) Tj ET", "A 0,0 20 000000 F1; B 14,0 20 000000 F1"},
      {"no text object", "BT /F1 20 Tf 50 50 Td /X Do ET", "(A) Tj", ""},
      {"nothing comes back", "/X Do BT /F1 10 Tf 10 10 Td (B) Tj ET", "q 1 0 0 rg 2 0 0 2 0 0 cm 0 0 1 1 re W n",
       "B 10,10 10 000000 F1"},
      {"the drawing run's ActualText stands for the form's glyphs",
       "1 0 0 1 10 10 cm /Span << /ActualText (Q) >> BDC /X Do EMC", "BT /F1 10 Tf 10 10 Td (A) Tj ET",
       "Q 20,20 10 000000 F1"},
      {"the outermost ActualText wins inside the form",
       "1 0 0 1 10 10 cm /Span << /ActualText (Q) >> BDC /X Do EMC",
       "/Span << /ActualText (R) >> BDC BT /F1 10 Tf 10 10 Td (AB) Tj ET EMC", "Q 20,20 10 000000 F1"},
      {"the form's own ActualText", "1 0 0 1 10 10 cm /X Do",
       "/Span << /ActualText (R) >> BDC BT /F1 10 Tf 10 10 Td (A) Tj ET EMC", "R 20,20 10 000000 F1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Resources resources;
    resources.pdf.color_space("CS0", "/DeviceRGB");
    resources.pdf.xobject("X", resources.pdf.form(c.form));
    EXPECT_EQ(describe(resources.run(c.page)), c.chars);
  }
}

TEST(PdfInterpreterFormTest, FormsStartWithTheDrawingStreamsTextState) {
  // The page's F1 is 0.5 wide; the form names another font F1, 1 wide, and has no F2: a
  // form's glyphs take the font the drawing stream selected, whatever its resources name.
  const std::string half_wide = "<< /Type /Font /Subtype /Type1 " + testing::uniform_widths(0, 255, 500) + " >>";
  Resources page;
  page.pdf.font("F1", half_wide).font("F2", half_wide);
  const int one_wide =
      page.pdf.object("<< /Type /Font /Subtype /Type1 " + testing::uniform_widths(0, 255, 1000) + " >>");
  const std::string inside_fonts = "/Font << /F1 " + testing::ref(one_wide) + " >>";
  const int x = page.pdf.form("BT 0 50 Td (A B) Tj T* (C) Tj ET", "/Resources << " + inside_fonts + " >>");
  const int changes =
      page.pdf.form("7 Tc 9 Tw /F1 30 Tf 50 Tz 3 Ts 20 TL 3 Tr", "/Resources << " + inside_fonts + " >>");
  const int y =
      page.pdf.form("/X Do", "/Resources << " + inside_fonts + " /XObject << /X " + testing::ref(x) + " >> >>");
  page.pdf.xobject("Y", y).xobject("X", x).xobject("Changes", changes);
  struct Case {
    const char* name;
    const char* page;
    const char* origins;
  } cases[] = {
      {"Tw", "/F1 10 Tf 30 Tw /X Do", "0,50 5,50 40,50 0,50"},
      {"Tc", "/F1 10 Tf 40 Tc /X Do", "0,50 45,50 90,50 0,50"},
      {"Tf", "/F1 30 Tf /X Do", "0,50 15,50 30,50 0,50"},
      {"a font the form's resources do not give", "/F2 30 Tf /X Do", "0,50 15,50 30,50 0,50"},
      {"Tz", "/F1 10 Tf 50 Tz /X Do", "0,50 2.5,50 5,50 0,50"},
      {"Ts", "/F1 10 Tf 3 Ts /X Do", "0,53 5,53 10,53 0,53"},
      {"TL, with T* in the form", "/F1 10 Tf 12 TL /X Do", "0,50 5,50 10,50 0,38"},
      {"nested two levels down", "/F1 10 Tf 30 Tw /Y Do", "0,50 5,50 40,50 0,50"},
      {"what the form changes stays there", "/F1 10 Tf /Changes Do BT 0 100 Td (ZZ) Tj ET", "0,100 5,100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(x_positions(page.run(c.page)), c.origins);
  }
}

TEST(PdfInterpreterFormTest, FormsDeeperThanTheLimitAreSkipped) {
  // Forty forms, each showing a glyph 15 units above the last and drawing the next.
  Resources resources;
  form_chain(resources.pdf, "BT /F1 10 Tf 10 0 Td (A) Tj ET 1 0 0 1 0 15 cm /N Do", 40);
  const auto chars = chars_of(resources.run("/N Do"));
  ASSERT_EQ(chars.size(), static_cast<size_t>(kMaxFormDepth));
  EXPECT_EQ(chars.back().origin[1], 15 * (kMaxFormDepth - 1));
}

TEST(PdfInterpreterFormTest, FormRunsStopAtThePagesBudget) {
  // Each form shows a glyph one unit right of its parent's and draws the next form twice:
  // 2^32 runs without a budget. The page's text after the Do still shows.
  Resources resources;
  const std::string form = "BT /F1 1 Tf (A) Tj ET 1 0 0 1 1 0 cm /N Do 1 0 0 1 1 0 cm /N Do";
  form_chain(resources.pdf, form, 40);
  const std::string page = "1 0 0 1 10 10 cm /N Do BT /F1 1 Tf 0 20 Td (Z) Tj ET";
  struct Case {
    const char* name;
    size_t runs;
    uint64_t content_bytes;
    size_t shown;
  } cases[] = {
      {"runs", 5, kMaxPageFormContentBytes, 5},
      {"no runs", 0, kMaxPageFormContentBytes, 0},
      {"content bytes", kMaxPageFormRuns, 3 * form.size(), 3},
      {"a run is paid in full before it starts", kMaxPageFormRuns, 3 * form.size() - 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QvFormBudget budget{c.runs, c.content_bytes};
    std::string text;
    for (const QvTextChar& ch : chars_of(resources.run(page, Rect{0, 0, 612, 792}, budget)))
      if (!ch.synthetic) text += static_cast<char>(ch.code_point);
    EXPECT_EQ(text, std::string(c.shown, 'A') + "Z");
    EXPECT_EQ(budget.runs, c.runs - c.shown);
  }
}

}  // namespace
}  // namespace QvExtract
