// A page's colour-space map: /ColorSpace by reference or inline, inherited resources,
// profiles read through a referenced stream's /N; and every corpus page builds its map.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/document/document.h"
#include "engine/resources/color_evaluation.h"
#include "engine/resources/color_space.h"
#include "engine/resources/page_resource_cache.h"
#include "tests/cpp/document/corpus.h"
#include "tests/cpp/document/test_pdf.h"
#include "tests/cpp/resources/icc_builder.h"

namespace QvExtract {
namespace {

using ColorSpaceMap = std::unordered_map<std::string, QvColorSpaceDef>;

// Six pages, with indexes 0 to 5 following objects 3 to 8 in the Kids array, each reaching
// /ColorSpace by a different route. Each test asks the page resource cache for one page's map.
class ColorSpaceMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A profile built from matrix tags and three curves made from empty lists. Object 12 carries
    // it, so the inline ICC entry on page index 1 reports has_icc_matrix.
    const std::string matrix_profile =
        testing::as_text(testing::profile(testing::matrix_tags(testing::curv({}), testing::curv({}), testing::curv({}))));
    testing::TestPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Resources on the /Pages node, which page index 2 inherits because it has none of its own.
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] /Count 6 "
               "/Resources << /ColorSpace << /Inherited /DeviceCMYK >> >> >>");
    // By reference, with an ICC stream, a Separation with its function and an alias.
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 9 0 R >> /ColorSpace 10 0 R >> >>");
    // Inline, after a key that only starts with /ColorSpace.
    pdf.obj(4, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /ColorSpaceForm 9 0 R >> "
               "/ColorSpace << /CS0 [/ICCBased 12 0 R] /CS1 [/Indexed /CS0 1 <00>] >> >> >>");
    // No resources of its own: the parent's.
    pdf.obj(5, "<< /Type /Page /Parent 2 0 R >>");
    // Resources without /ColorSpace.
    pdf.obj(6, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 9 0 R >> >> >>");
    // Resources by reference, whose /ColorSpace names an object that holds no dictionary.
    pdf.obj(7, "<< /Type /Page /Parent 2 0 R /Resources 16 0 R >>");
    // /ColorSpace naming an object whose dictionary stands after an array in its body.
    pdf.obj(8, "<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace 17 0 R >> >>");
    pdf.obj(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // /Empty has no value and yields no entry, which is why page index 0 expects four entries. CS3
    // names CS2 and takes its definition.
    pdf.obj(10, "<< /CS0 /DeviceRGB /CS1 [/ICCBased 11 0 R] /CS2 13 0 R /CS3 /CS2 /Empty >>");
    // The body is not a profile, yet CS1 still comes out CMYK with four components, from this
    // stream's dictionary.
    pdf.stream(11, "cmyk profile", "/N 4 /Alternate /DeviceCMYK");
    pdf.stream(12, matrix_profile, "/N 3");
    pdf.obj(13, "[/Separation /Spot /DeviceCMYK 14 0 R]");
    // Goes from no ink at tint 0 to K 1 at tint 1, so a full tint evaluates to 0x231F20.
    pdf.obj(14, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>");
    pdf.obj(16, "<< /ColorSpace 18 0 R >>");
    // The dictionary follows an array in the object body, and page index 5 must still find its Lab
    // entry and white point.
    pdf.obj(17, "[1 2 3] << /Lab [/Lab << /WhitePoint [0.9505 1 1.089] >>] >>");
    pdf.obj(18, "(no dictionary)");
    doc_ = testing::open_text(pdf.build());
    // Pins the page count, so each index below names the page its comment describes.
    ASSERT_EQ(doc_->count_pages(), 6);
  }

  std::shared_ptr<QvPdfDocument> doc_;
};

// A failed ASSERT returns from this helper only, so the calling test goes on to its next check.
void expect_family(const ColorSpaceMap& map, const std::string& name, uint32_t family, int32_t components) {
  ASSERT_TRUE(map.count(name)) << name;
  EXPECT_EQ(map.at(name).family, family) << name;
  EXPECT_EQ(map.at(name).components, components) << name;
}

TEST_F(ColorSpaceMapTest, ByReference) {
  const ColorSpaceMap map = page_resource_cache(*doc_).get_page_color_space_map(0);
  EXPECT_EQ(map.size(), 4u);
  expect_family(map, "CS0", kColorFamilyRgb, 3);
  expect_family(map, "CS1", kColorFamilyCmyk, 4);
  expect_family(map, "CS2", kColorFamilySeparation, 1);
  expect_family(map, "CS3", kColorFamilySeparation, 1);
  // CS2's base family and its function output count come from the referenced Separation and its
  // four-entry C1.
  EXPECT_EQ(map.at("CS2").base_family, static_cast<int32_t>(kColorFamilyCmyk));
  EXPECT_EQ(map.at("CS2").function_outputs, 4);

  uint32_t color = 0;
  const float tint[] = {1};
  set_color_from_components(map.at("CS3"), tint, color);
  EXPECT_EQ(color, 0x231F20u);
}

TEST_F(ColorSpaceMapTest, InlineWithProfileStream) {
  // Expects two entries, because the /XObject key /ColorSpaceForm is not read as /ColorSpace.
  const ColorSpaceMap map = page_resource_cache(*doc_).get_page_color_space_map(1);
  EXPECT_EQ(map.size(), 2u);
  expect_family(map, "CS0", kColorFamilyIccBased, 3);
  EXPECT_EQ(map.at("CS0").has_icc_matrix, 1);
  expect_family(map, "CS1", kColorFamilyIndexed, 1);
  // CS1's base /CS0 names another entry of the same map and resolves to that entry's ICC family.
  EXPECT_EQ(map.at("CS1").base_family, static_cast<int32_t>(kColorFamilyIccBased));
}

TEST_F(ColorSpaceMapTest, InheritedMissingAndOutOfRange) {
  const ColorSpaceMap inherited = page_resource_cache(*doc_).get_page_color_space_map(2);
  EXPECT_EQ(inherited.size(), 1u);
  expect_family(inherited, "Inherited", kColorFamilyCmyk, 4);
  EXPECT_TRUE(page_resource_cache(*doc_).get_page_color_space_map(3).empty()) << "resources without /ColorSpace";
  EXPECT_TRUE(page_resource_cache(*doc_).get_page_color_space_map(4).empty()) << "/ColorSpace naming no dictionary";
  const ColorSpaceMap from_body = page_resource_cache(*doc_).get_page_color_space_map(5);
  expect_family(from_body, "Lab", kColorFamilyLab, 3);
  EXPECT_FLOAT_EQ(from_body.at("Lab").white_point[2], 1.089f);
  // Indexes outside 0 to 5 give empty maps rather than failing.
  EXPECT_TRUE(page_resource_cache(*doc_).get_page_color_space_map(-1).empty());
  EXPECT_TRUE(page_resource_cache(*doc_).get_page_color_space_map(6).empty());
}

TEST(ColorSpaceMapParentTest, ParentCycleEndsWithoutResources) {
  testing::TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.obj(3, "<< /Type /Page /Parent 4 0 R >>");
  pdf.obj(4, "<< /Type /Pages /Parent 3 0 R >>");
  const auto doc = testing::open_text(pdf.build());
  ASSERT_EQ(doc->count_pages(), 1);
  // Page 3's /Parent leads to 4 and back to 3. The search for inherited resources still returns,
  // with an empty map.
  EXPECT_TRUE(page_resource_cache(*doc).get_page_color_space_map(0).empty());
}

// Every page builds its map and every entry evaluates: no crash, no sanitizer report.
TEST(ColorSpaceMapCorpusTest, EveryPageBuildsItsMap) {
  const auto dir = testing::corpus_dir();
  // A missing corpus skips the test rather than failing it.
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus not found at " << dir;
  const float components[] = {0.5f, 0.25f, 1.0f, 0.0f, 0.75f};
  int pages = 0;
  size_t entries = 0;
  for (const std::filesystem::path& path : testing::corpus_pdfs(dir)) {
    SCOPED_TRACE(path.string());
    auto doc = QvPdfDocument::open(path.string());
    ASSERT_NE(doc, nullptr);
    for (int i = 0; i < doc->count_pages(); ++i, ++pages) {
      for (const auto& [name, def] : page_resource_cache(*doc).get_page_color_space_map(i)) {
        uint32_t color = 0;
        // Passes the first def.components of the five values, clamped to 1..5. A four-component
        // space gets 0.5, 0.25, 1 and 0, and a count of zero still gets one value.
        set_color_from_components(def, std::span(components).first(std::clamp(def.components, 1, 5)), color);
        ++entries;
      }
    }
  }
  // Keeps a corpus with no pages or no colour spaces from passing without checking anything.
  EXPECT_GT(pages, 0);
  EXPECT_GT(entries, 0u);
}

}  // namespace
}  // namespace QvExtract
