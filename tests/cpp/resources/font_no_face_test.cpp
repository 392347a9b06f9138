// Fonts measured where no substitute file can be found: this process runs in an empty
// temporary directory, so the estimates and default metrics by name show.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/encoding/symbolic_fonts.h"
#include "engine/resources/font_metric_defaults.h"
#include "engine/resources/font_records.h"
#include "engine/resources/page_resource_cache.h"
#include "tests/cpp/resources/font_page.h"

namespace QvExtract {
namespace {

class EmptyDirectory : public ::testing::Environment {
 public:
  void SetUp() override {
    // mkdtemp fills in the six X's in place, so the template has to be a writable array and not a
    // pointer to a literal. If it returns null, the ASSERT stops SetUp before the directory is
    // changed.
    char name[] = "/tmp/qv_no_face_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    // The old path is saved before the switch so that TearDown has somewhere to go back to.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    unsetenv("WINDIR");
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path dir_, previous_;
};

// AddGlobalTestEnvironment takes ownership of the environment. The constant only makes the
// registration run during static initialization, before any test starts.
[[maybe_unused]] const auto* const kEmptyDirectory = ::testing::AddGlobalTestEnvironment(new EmptyDirectory);

// The document has one page whose /F1 is object 10 with this dictionary. complete() returns every
// entry of page 0's width map at once, and .at throws if /F1 is missing.
QvCodeWidthMap widths_of(const std::string& font) {
  return page_resource_cache(*testing::one_font(font)).get_page_font_width_map(0).at("F1")->complete();
}

TEST(FontNoFaceTest, EstimatesByName) {
  const auto helvetica = widths_of("<< /Subtype /Type1 /BaseFont /Helvetica >>");
  EXPECT_EQ(helvetica.size(), 256u);
  for (int code = 0; code <= 255; ++code) EXPECT_EQ(helvetica.at(code), helvetica_width_table[code]) << code;
  EXPECT_EQ(helvetica.at(200), 0.0f);
  const auto courier = widths_of("<< /Subtype /Type1 /BaseFont /Courier-Bold >>");
  for (int code = 0; code <= 255; ++code) EXPECT_EQ(courier.at(code), 0.6f) << code;
  const auto times = widths_of("<< /Subtype /Type1 /BaseFont /Times-Roman >>");
  EXPECT_EQ(times.at('M'), 0.889f);
  EXPECT_EQ(times.at('a'), 0.444f);

  // /Widths are given in thousandths, so 250 becomes 0.25 and 500 becomes 0.5. The map holds only
  // codes 32 to 34, since the name's estimates do not fill the other codes. A listed 0 stays 0.
  const auto listed = widths_of("<< /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 34 /Widths [250 0 500] >>");
  EXPECT_EQ((std::map<int, float>(listed.begin(), listed.end())),
            (std::map<int, float>{{32, 0.25f}, {33, 0.0f}, {34, 0.5f}}));
  // Italic and Oblique names add kItalicKey with the value 1.0. Plain Helvetica has no such key.
  EXPECT_EQ(widths_of("<< /Subtype /Type1 /BaseFont /Times-Italic >>").at(kItalicKey), 1.0f);
  EXPECT_EQ(widths_of("<< /Subtype /Type1 /BaseFont /Helvetica-Oblique >>").at(kItalicKey), 1.0f);
  EXPECT_FALSE(widths_of("<< /Subtype /Type1 /BaseFont /Helvetica >>").contains(kItalicKey));
  // An unreadable font object: the estimates of an empty name.
  const auto unreadable =
      page_resource_cache(*testing::FontPage().open()).get_page_font_width_map(0).at("F1")->complete();
  // No object 10 is added, so /F1 refers to nothing, yet it still gets a full 256-code map.
  EXPECT_EQ(unreadable.size(), 256u);
  EXPECT_EQ(unreadable.at('A'), 0.667f);
}

TEST(FontNoFaceTest, DefaultMetricsByName) {
  const struct {
    const char* font;
    float ascender, descender;
  } cases[] = {
      {"<< /BaseFont /Courier-Bold /FontDescriptor << /Ascent 0 /Descent 0 >> >>", 0.629f, -0.157f},
      {"<< /BaseFont /ZapfDingbats >>", 0.82f, -0.143f},
      {"<< /BaseFont /Helvetica /FontDescriptor << /FontFile2 99 0 R >> >>", 0.718f, -0.207f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.font);
    const QvFontVerticalMetrics m =
        page_resource_cache(*testing::one_font(c.font)).get_page_font_vertical_metrics_map(0).at("F1");
    EXPECT_EQ(m.ascender, c.ascender);
    EXPECT_EQ(m.descender, c.descender);
  }
  const QvFontVerticalMetrics none =
      page_resource_cache(*testing::FontPage().open()).get_page_font_vertical_metrics_map(0).at("F1");
  // An unreadable font gets these metrics, marked serif and with no other style flag.
  EXPECT_EQ(none.ascender, 0.718f);
  EXPECT_EQ(none.descender, -0.207f);
  EXPECT_TRUE(none.serif);
  EXPECT_FALSE(none.bold || none.italic || none.monospace);
}

}  // namespace
}  // namespace QvExtract
