// Redaction and the text engine agree: after a redaction, the text engine extracts no
// character whose box (shrunk by a tenth on each side) meets a zone, and every character it
// still extracts stands where it stood before.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/document/document.h"
#include "engine/text/page_extraction.h"
#include "redaction/redact_pages.h"
#include "tests/cpp/document/test_pdf.h"

namespace quorvex {
namespace {

using QvExtract::testing::open_text;
using QvExtract::testing::TestPdf;

constexpr float kPageHeight = 792;

struct Char {
  int32_t code_point;
  QvZoneBox box;  // the bounds of its quad, user space
};

std::vector<Char> chars_of(const std::string& pdf) {
  std::vector<Char> chars;
  const QvExtract::QvExtractedPage page = QvExtract::extract_page(open_text(pdf), 0);
  for (const auto& block : page.page.blocks) {
    for (const auto& line : block.lines) {
      for (const auto& ch : line.chars) {
        if (ch.synthetic) continue;
        const auto& q = ch.quad;
        chars.push_back({ch.code_point, {std::min({q[0], q[2], q[4], q[6]}), std::min({q[1], q[3], q[5], q[7]}),
                                         std::max({q[0], q[2], q[4], q[6]}), std::max({q[1], q[3], q[5], q[7]})}});
      }
    }
  }
  return chars;
}

bool under_a_zone(const QvZoneBox& box, const std::vector<QvZoneBox>& zones) {
  const float dx = (box.x1 - box.x0) / 10, dy = (box.y1 - box.y0) / 10;
  return meets_any_zone({box.x0 + dx, box.y0 + dy, box.x1 - dx, box.y1 - dy}, zones);
}

bool same_place(const Char& a, const Char& b) {
  return a.code_point == b.code_point && std::fabs(a.box.x0 - b.box.x0) < 0.01f &&
         std::fabs(a.box.y0 - b.box.y0) < 0.01f && std::fabs(a.box.x1 - b.box.x1) < 0.01f &&
         std::fabs(a.box.y1 - b.box.y1) < 0.01f;
}

// Redacts page 0 under `zones` (user space) and checks the agreement. `exact`: the characters
// kept are exactly those the text engine places outside the zones.
void expect_agreement(const std::string& source, const std::vector<QvZoneBox>& zones, bool exact) {
  auto doc = open_text(source);
  std::vector<QvRedactZone_TopDown> top_down;
  for (const QvZoneBox& z : zones) top_down.push_back({z.x0, kPageHeight - z.y1, z.x1, kPageHeight - z.y0});
  const std::vector<uint8_t> out = Quorvex_RedactionUpdate(*doc, {{0, top_down}}, 1);
  ASSERT_FALSE(out.empty());
  const std::vector<Char> before = chars_of(source);
  const std::vector<Char> after = chars_of(std::string(out.begin(), out.end()));
  size_t under = 0;
  for (const Char& c : before) under += under_a_zone(c.box, zones);
  ASSERT_GT(under, 0u) << before.size() << " characters";
  ASSERT_LT(under, before.size());
  for (const Char& c : after) {
    EXPECT_FALSE(under_a_zone(c.box, zones)) << "U+" << std::hex << c.code_point << " is still under a zone";
    EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](const Char& b) { return same_place(b, c); }))
        << "U+" << std::hex << c.code_point << " moved";
  }
  if (exact) {
    EXPECT_EQ(after.size(), before.size() - under);
  }
}

// One page showing `content` with F1 (Helvetica, every code 0.5 wide) and V (vertical, with
// W2 metrics).
std::string page(const std::string& content) {
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R /V 6 0 R >> >> "
              "/Contents 4 0 R >>")
      .stream(4, content)
      .obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 /Widths [" +
                  [] {
                    std::string widths;
                    for (int i = 32; i <= 126; ++i) widths += "500 ";
                    return widths;
                  }() + "] >>")
      .obj(6, "<< /Type /Font /Subtype /Type0 /BaseFont /Mincho /Encoding /Identity-V /DescendantFonts [7 0 R] >>")
      .obj(7, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Mincho /CIDSystemInfo << /Registry (Adobe) "
              "/Ordering (Japan1) /Supplement 4 >> /FontDescriptor 8 0 R /DW 1000 "
              "/W2 [1 [-1000 500 880] 2 [-800 400 900] 3 3 -1200 500 880] >>")
      .obj(8, "<< /Type /FontDescriptor /FontName /Mincho /Flags 4 /FontBBox [0 -120 1000 880] /Ascent 880 "
              "/Descent -120 /CapHeight 700 /StemV 80 >>");
  return pdf.build();
}

TEST(TextEngineAgreementTest, HorizontalText) {
  const std::string content =
      "BT /F1 12 Tf 72 700 Td [(Alpha Bravo) -300 (Charlie) 120 (Delta)] TJ 0 -20 Td 2 Tc 5 Tw 80 Tz "
      "(Echo Foxtrot Golf) Tj 0 -20 Td 3 Ts 14 TL (Hotel India) ' 1 0.5 (Juliet Kilo) \" ET "
      "q 0.8 0.3 -0.3 0.8 200 300 cm BT /F1 10 Tf 0 0 Td (Lima Mike November) Tj ET Q";
  expect_agreement(page(content), {{100, 690, 150, 710}, {110, 665, 140, 670}, {80, 650, 90, 652}, {220, 320, 240, 330}},
                   true);
}

TEST(TextEngineAgreementTest, VerticalText) {
  // CIDs 1 to 3 with their own vertical metrics, then ones with the default.
  const std::string content = "BT /V 20 Tf 300 700 Td <00010002000300040005000600070008> Tj ET "
                              "BT /V 16 Tf 0.5 Tc 200 700 Td [<00010002> 500 <00030004>] TJ ET";
  expect_agreement(page(content), {{295, 600, 305, 640}, {195, 640, 205, 660}}, false);
}

TEST(TextEngineAgreementTest, FormDrawnTwice) {
  // Drawn upright at (72, 700) and turned a quarter at (400, 500).
  const std::string content = "q 1 0 0 1 72 700 cm /Fm Do Q q 0 1 -1 0 400 500 cm /Fm Do Q";
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
              "/XObject << /Fm 9 0 R >> >> /Contents 4 0 R >>")
      .stream(4, content)
      .obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .stream(9, "BT /F1 12 Tf 0 0 Td (Oscar Papa Quebec) Tj ET",
              "/Type /XObject /Subtype /Form /BBox [0 -5 200 20] /Resources << /Font << /F1 5 0 R >> >>");
  // One form stream serves both placements, so a glyph removed under one zone goes from the
  // other placement too: what is kept is not exactly what lies outside the zones.
  expect_agreement(pdf.build(), {{100, 700, 120, 710}, {390, 540, 410, 560}}, false);
}

}  // namespace
}  // namespace quorvex
