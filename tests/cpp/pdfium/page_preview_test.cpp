/*
 * Tests RenderPdfPagePreview, which loads a PDF from bytes or a path, renders one page at a scale
 * into an RGBA bitmap with optional clipping and text hiding, and reports failures through a
 * message. The tests check the bitmap's size, stride and pixel colours against pages built by the
 * fixture helpers. They also check the exact error text and that a failure leaves the image
 * emptied. Every test skips when the PDFium library cannot be loaded.
 */
#include "pdfium/page_preview.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/cpp/pdfium/pdf_fixture.h"

namespace quorvex {
namespace {

using test::bytes_of;
using test::one_page_pdf;

// A 40 x 50 point page with a red 20 x 20 square whose lower left corner is at (10, 10).
const std::string kRedSquare = one_page_pdf("1 0 0 rg 10 10 20 20 re f", 40, 50);

// Rows are `stride` bytes apart and pixels 4 bytes wide, so byte 0 is red and byte 3 alpha, as the
// expectations below read them.
std::array<uint8_t, 4> pixel(const PreviewImage& image, int x, int y) {
  const uint8_t* p = image.samples.data() + y * image.stride + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(RenderPdfPagePreview, RedSquareOnWhite) {
  QV_REQUIRE_PDFIUM();
  PreviewImage image;
  std::string error;
  ASSERT_TRUE(RenderPdfPagePreview("", bytes_of(kRedSquare), 0, 1, std::nullopt, image, &error, false)) << error;
  EXPECT_EQ(image.width, 40);
  EXPECT_EQ(image.height, 50);
  // 40 pixels times 4 bytes gives 160, so no row padding is expected at this width.
  EXPECT_EQ(image.stride, 160);
  EXPECT_EQ(image.channels, 4);
  ASSERT_EQ(image.samples.size(), 160u * 50);
  // y 10..30 from the bottom of a 50-point page is rows 20..40 from the top.
  EXPECT_EQ(pixel(image, 15, 30), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(image, 5, 30), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_EQ(pixel(image, 15, 5), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

// The clip is in page units: x 15..35 at scale 2 gives 40 columns, y 25..26 gives 2 rows. Column 0
// maps to x 15, inside the square's x 10..30; column 39 maps to just under x 35, past it.
TEST(RenderPdfPagePreview, ClipCutsTheBitmap) {
  QV_REQUIRE_PDFIUM();
  PreviewImage image;
  ASSERT_TRUE(RenderPdfPagePreview("", bytes_of(kRedSquare), 0, 2, std::array<float, 4>{15, 25, 35, 26}, image,
                                   nullptr, false));
  EXPECT_EQ(image.width, 40);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(pixel(image, 0, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(image, 39, 1), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST(RenderPdfPagePreview, HideTextLeavesOtherObjects) {
  QV_REQUIRE_PDFIUM();
  const std::string pdf = one_page_pdf("BT /F1 40 Tf 0 5 Td (WWW) Tj ET 0 0 1 rg 0 45 5 5 re f", 100, 50);
  for (bool hide : {false, true}) {
    SCOPED_TRACE(hide);
    PreviewImage image;
    ASSERT_TRUE(RenderPdfPagePreview("", bytes_of(pdf), 0, 1, std::nullopt, image, nullptr, hide));
    int dark = 0;
    // Rows 0..9 are skipped because they hold the blue square, whose red byte is 0 and would count
    // as dark even with text hidden.
    for (int y = 10; y < 50; ++y) {
      for (int x = 0; x < 100; ++x) {
        dark += pixel(image, x, y)[0] < 128;
      }
    }
    EXPECT_EQ(dark > 0, !hide);
    // The blue square at y 45..50 from the bottom is rows 0..5 from the top, and it must survive
    // hiding text.
    EXPECT_EQ(pixel(image, 2, 2), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  }
}

struct FailureCase {
  const char* name;
  std::string pdf;
  int page_index;
  float scale;
  std::optional<std::array<float, 4>> clip;
  std::string message;
};

TEST(RenderPdfPagePreview, Failures) {
  QV_REQUIRE_PDFIUM();
  // NaN fails the `> 0` test, so it gets the same message as zero. A scale of 1e5 makes the 40 x
  // 50 page 4,000,000 x 5,000,000 pixels.
  const FailureCase cases[] = {
      {"zero-scale", kRedSquare, 0, 0, std::nullopt, "scale must be > 0"},
      {"nan-scale", kRedSquare, 0, std::nanf(""), std::nullopt, "scale must be > 0"},
      {"infinite-scale", kRedSquare, 0, INFINITY, std::nullopt, "scale must be finite"},
      {"nan-clip", kRedSquare, 0, 1, std::array<float, 4>{0, 0, std::nanf(""), 1}, "clip values must be finite"},
      {"not-a-pdf", "garbage", 0, 1, std::nullopt, "FPDF_LoadDocument failed, error=3"},
      {"page-minus-one", kRedSquare, -1, 1, std::nullopt, "page_index out of range"},
      {"page-count", kRedSquare, 1, 1, std::nullopt, "page_index out of range"},
      {"bitmap-too-large", kRedSquare, 0, 1e5f, std::nullopt,
       "bitmap too large: the page at this scale needs more than 2 GiB"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewImage image;
    // A non-zero width set beforehand shows that a failure resets the image rather than leaving it
    // as it was.
    image.width = 7;
    std::string error;
    EXPECT_FALSE(RenderPdfPagePreview("", bytes_of(c.pdf), c.page_index, c.scale, c.clip, image, &error, false));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(image.width, 0);
    EXPECT_TRUE(image.samples.empty());
  }
}

// Clips at or past the right or bottom edge of a 612 x 792 page cut no pixels: an empty
// image, not a failure (the room for no samples is no room at all).
TEST(RenderPdfPagePreview, ClipPastTheRightOrBottomEdgeIsEmpty) {
  QV_REQUIRE_PDFIUM();
  const std::string pdf = one_page_pdf("");
  struct Case {
    std::array<float, 4> clip;
    int width, height;
  };
  // A clip starting at x 612 or y 792 keeps the other side's extent, so one dimension is 0 and the
  // stride follows the width (0 or 40).
  for (const Case& c : {Case{{612, 0, 700, 10}, 0, 10}, Case{{0, 792, 10, 900}, 10, 0}}) {
    SCOPED_TRACE(testing::Message() << c.clip[0] << " " << c.clip[1]);
    PreviewImage image;
    std::string error;
    ASSERT_TRUE(RenderPdfPagePreview("", bytes_of(pdf), 0, 1, c.clip, image, &error, false)) << error;
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.stride, c.width * 4);
    EXPECT_TRUE(image.samples.empty());
  }
}

// Bytes, even empty ones, are what a Document made from bytes is read from; without
// bytes the path is a file, whatever its name.
TEST(RenderPdfPagePreview, SourceIsTheBytesWhenGivenElseThePath) {
  QV_REQUIRE_PDFIUM();
  const std::string directory = testing::TempDir() + "qv_render_source";
  std::filesystem::create_directories(directory);
  const std::string path = directory + "/<memory>";
  std::ofstream(path, std::ios::binary) << kRedSquare;
  PreviewImage image;
  std::string error;
  EXPECT_TRUE(RenderPdfPagePreview(path, std::nullopt, 0, 1, std::nullopt, image, &error, false)) << error;
  EXPECT_EQ(image.width, 40);
  // An empty span is still bytes, so the document is read from nothing and fails even though the
  // file exists.
  EXPECT_FALSE(RenderPdfPagePreview(path, std::span<const uint8_t>{}, 0, 1, std::nullopt, image, &error, false));
  EXPECT_EQ(error, "FPDF_LoadDocument failed, error=3");
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace quorvex
