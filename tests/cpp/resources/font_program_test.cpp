#include "engine/resources/font_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/document/module_location.h"
#include "engine/resources/font_build_scope.h"
#include "engine/resources/page_resource_cache.h"
#include "engine/resources/substitute_glyphs.h"
#include "tests/cpp/resources/font_fixtures.h"
#include "tests/cpp/resources/font_page.h"

namespace QvExtract {
namespace {

using testing::FontPage;

const std::string kTtf(reinterpret_cast<const char*>(testing::kDejaVuSubsetTtf), sizeof testing::kDejaVuSubsetTtf);
const std::string kCff(reinterpret_cast<const char*>(testing::kDrawnCff), sizeof testing::kDrawnCff);

float dejavu(int advance) { return static_cast<float>(static_cast<double>(advance) / testing::kDejaVu_units_per_em); }

std::vector<std::string> urw(const std::string& file) {
  std::vector<std::string> paths;
  substitute_font_path_candidates(file, paths);
  return paths;
}

// The places of a URW file: the data folder beside the binary, then the six relative ones.
std::vector<std::string> urw_all(const std::string& file) {
  std::vector<std::string> paths{(module_data_directory() / "resources" / "fonts" / "urw" / file).string()};
  substitute_font_path_candidates(file, paths);
  return paths;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(FontProgramTest, SubstituteCandidates) {
  EXPECT_EQ(urw("X.cff"), (std::vector<std::string>{
                              "resources/fonts/urw/X.cff", "../resources/fonts/urw/X.cff",
                              "../../resources/fonts/urw/X.cff", "../../../resources/fonts/urw/X.cff",
                              "../../../../resources/fonts/urw/X.cff", "../../../../../resources/fonts/urw/X.cff"}));
  const std::string c = "C:\\Windows\\Fonts\\";
  const std::string d = "D:\\Win\\Fonts\\";
  const std::vector<std::string> last_c{c + "arial.ttf", c + "times.ttf"};
  const struct {
    const char* name;
    const char* windir;  // null: unset
    std::vector<std::string> expected;
  } cases[] = {
      {"Arial-BoldMT", nullptr, concat(urw_all("NimbusSans-Bold.cff"), last_c)},
      {"Times-BoldItalic", nullptr, concat(concat(urw_all("NimbusRoman-BoldItalic.cff"), {c + "timesbi.ttf"}), last_c)},
      {"/ABCDEF+Helvetica-Oblique", "D:\\Win", concat(urw_all("NimbusSans-Italic.cff"),
                                                      {d + "ariali.ttf", d + "arial.ttf", d + "times.ttf"})},
      {"Helvetica-Black", nullptr, concat(concat(urw_all("NimbusSans-Bold.cff"), {c + "arialbd.ttf"}), last_c)},
      {"CourierNewPS-BoldMT", nullptr, concat(concat(urw_all("NimbusMonoPS-Bold.cff"), {c + "courbd.ttf"}), last_c)},
      {"Courier", nullptr, concat(concat(urw_all("NimbusMonoPS-Regular.cff"), {c + "cour.ttf"}), last_c)},
      {"Symbol", nullptr, concat(concat(urw_all("StandardSymbolsPS.cff"), {c + "symbol.ttf"}), last_c)},
      {"ZapfDingbats", nullptr, concat(urw_all("Dingbats.cff"), last_c)},
      {"NimbusRoman-Italic", nullptr, concat(urw_all("NimbusRoman-Italic.cff"), last_c)},
      {"Foo", nullptr, last_c},
      {"Foo", "", {"\\Fonts\\arial.ttf", "\\Fonts\\times.ttf"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    if (row.windir) {
      setenv("WINDIR", row.windir, 1);
    } else {
      unsetenv("WINDIR");
    }
    EXPECT_EQ(find_substitute_font_files(row.name), row.expected);
  }
  unsetenv("WINDIR");
}

// A simple font named Foo (no substitute file matches) with its program in object 20.
std::shared_ptr<QvPdfDocument> simple_font_with_program(const std::string& descriptor, const std::string& extra = "") {
  return FontPage()
      .obj(10, "<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor 11 0 R " + extra + " >>")
      .obj(11, descriptor)
      .stream(20, kTtf)
      .stream(21, kCff, "/Subtype /Type1C")
      .open();
}

TEST(FontProgramTest, SimpleFontsMeasuredFromTheirProgram) {
  const float ttf_a = dejavu(testing::kDejaVu_advance_A);
  const float cff_a = testing::kDrawnCff_advance_A / 1000.0f;
  const struct {
    const char* name;
    std::string descriptor;
    float a;  // width of code 65
    float b;  // width of code 66
  } cases[] = {
      {"TrueType", "<< /FontFile2 20 0 R >>", ttf_a, dejavu(testing::kDejaVu_advance_B)},
      {"CFF", "<< /FontFile3 21 0 R >>", cff_a, testing::kDrawnCff_advance_B / 1000.0f},
      {"FontFile2 before FontFile3", "<< /FontFile3 21 0 R /FontFile2 20 0 R >>", ttf_a, 0},
      {"FontFile before FontFile3", "<< /FontFile3 20 0 R /FontFile 21 0 R >>", cff_a, 0},
      {"a program that is no font: estimates", "<< /FontFile2 11 0 R >>", 0.667f, 0.667f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = simple_font_with_program(c.descriptor);
    const auto widths = page_resource_cache(*doc).get_page_font_width_map(0).at("F1");
    EXPECT_FLOAT_EQ(widths->find(65).value(), c.a);
    if (c.b) {
      EXPECT_FLOAT_EQ(widths->find(66).value(), c.b);
    }
    EXPECT_EQ(widths->find(68).value(), 0.722f);  // "D" is in neither program: the Helvetica estimate
  }
}

TEST(FontProgramTest, WidthsArrayBeforeTheProgram) {
  // /Widths first; the program fills only what they leave open: a width of 0 stays 0, and
  // with /MissingWidth the codes outside FirstChar-LastChar take it (key -1), not the program.
  const float ttf_a = dejavu(testing::kDejaVu_advance_A);
  const struct {
    const char* name;
    std::string descriptor;
    std::string extra;
    std::map<int, std::optional<float>> expected;  // nullopt: no entry
  } cases[] = {
      {"program fills the rest", "<< /FontFile2 20 0 R >>", "/FirstChar 66 /LastChar 66 /Widths [100]",
       {{66, 0.1f}, {65, ttf_a}}},
      {"a width of 0", "<< /FontFile2 20 0 R >>", "/FirstChar 65 /LastChar 66 /Widths [0 100]",
       {{65, 0.0f}, {66, 0.1f}}},
      {"MissingWidth outside the range", "<< /FontFile2 20 0 R /MissingWidth 300 >>",
       "/FirstChar 66 /LastChar 66 /Widths [100]", {{-1, 0.3f}, {66, 0.1f}, {65, std::nullopt}, {67, std::nullopt}}},
      {"MissingWidth without a range", "<< /FontFile2 20 0 R /MissingWidth 300 >>", "", {{-1, 0.3f}, {65, ttf_a}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto widths =
        page_resource_cache(*simple_font_with_program(c.descriptor, c.extra)).get_page_font_width_map(0).at("F1");
    for (const auto& [code, width] : c.expected) {
      SCOPED_TRACE(code);
      ASSERT_EQ(widths->find(code).has_value(), width.has_value());
      if (width) {
        EXPECT_FLOAT_EQ(widths->find(code).value(), *width);
      }
    }
  }
}

struct CompositeCase {
  const char* name;
  std::string descendant;  // object 12
  std::map<int, float> expected;
};

TEST(FontProgramTest, CompositeFontsMeasuredThroughTheirGlyphMap) {
  // The subset's glyphs: 0 .notdef, then A, B, C in some order.
  auto probe = FontPage()
                   .obj(10, "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [12 0 R] >>")
                   .obj(12, "<< /Subtype /CIDFontType2 /DW 0 /FontDescriptor << /FontFile2 20 0 R >> >>")
                   .stream(20, kTtf)
                   .open();
  const QvCodeWidthMap identity = page_resource_cache(*probe).get_page_font_width_map(0).at("F1")->complete();
  // CIDs 1-3: glyph 0 is never measured, and no CID past the face's glyphs.
  ASSERT_EQ(identity.size(), static_cast<size_t>(testing::kDejaVu_num_glyphs - 1));
  const float glyph_a = identity.at(testing::kDejaVu_glyph_A);
  EXPECT_FLOAT_EQ(glyph_a, dejavu(testing::kDejaVu_advance_A));

  const std::string font = "/Subtype /CIDFontType2 /DW 0 /FontDescriptor << /FontFile2 20 0 R >> ";
  const CompositeCase cases[] = {
      {"W first", "<< " + font + "/W [1 [100]] >>", {{1, 0.1f}, {2, identity.at(2)}, {3, identity.at(3)},
                                                      {7, glyph_a}}},
      // Five bytes: two glyphs, the odd byte dropped. CID 7 is past every glyph map and
      // takes the glyph of its Unicode value, "A".
      {"glyph stream", "<< " + font + "/CIDToGIDMap 13 0 R >>", {{0, identity.at(2)}, {1, identity.at(1)}, {7, glyph_a}}},
      // Another name and no stream: no glyph map, only the Unicode map's code points find glyphs.
      {"no glyph map", "<< " + font + "/CIDToGIDMap /Foo >>", {{7, glyph_a}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = FontPage()
                   .obj(10, "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [12 0 R] /ToUnicode 14 0 R >>")
                   .obj(12, c.descendant)
                   .stream(13, std::string("\x00\x02\x00\x01\xff", 5))
                   .stream(14, "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                               "1 beginbfchar <0007> <0041> endbfchar")
                   .stream(20, kTtf)
                   .open();
    const auto widths = page_resource_cache(*doc).get_page_font_width_map(0).at("F1");
    const QvCodeWidthMap all = widths->complete();
    const std::map<int, float> got(all.begin(), all.end());
    EXPECT_EQ(got, c.expected);
  }
}

bool have_substitute_fonts() {
  for (const std::string& path : urw("NimbusSans-Regular.cff")) {
    if (std::filesystem::exists(path)) return true;
  }
  return false;
}

// A substitute file's bytes are read once while faces use them and freed with the last; a
// file written anew is another file, read anew.
TEST(FontProgramTest, SubstituteFileBytesSharedWhileUsed) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qv_substitute_" + std::to_string(getpid()) + ".cff");
  const std::string first(reinterpret_cast<const char*>(testing::kDrawnCff), sizeof testing::kDrawnCff);
  const auto write = [&](const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; };
  const auto text = [](const std::shared_ptr<const std::vector<uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("none");
  };
  write(first);
  QvSubstituteGlyphs* const before = QvSubstituteGlyphs::of(path.string());
  ASSERT_NE(before, nullptr);
  std::shared_ptr<const std::vector<uint8_t>> used = before->bytes(path.string());
  EXPECT_EQ(text(used), first);
  EXPECT_EQ(before->bytes(path.string()), used);
  const std::weak_ptr<const std::vector<uint8_t>> released = used;
  used.reset();
  EXPECT_TRUE(released.expired());

  write(first + "more");
  QvSubstituteGlyphs* const after = QvSubstituteGlyphs::of(path.string());
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  EXPECT_EQ(text(after->bytes(path.string())), first + "more");
  std::filesystem::remove(path);
  EXPECT_EQ(QvSubstituteGlyphs::of(path.string()), nullptr);
  EXPECT_EQ(after->bytes(path.string()), nullptr);
}

// A substitute place that holds a FIFO (or a folder) is passed over without waiting for a
// writer, by simple and composite fonts alike: the next place's file measures the font. An
// open that waited would hang here, and the test's ctest TIMEOUT reports it.
TEST(FontProgramTest, SubstitutesThatAreNoRegularFilesArePassedOver) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("qv_substitute_places_" + std::to_string(getpid()));
  const std::filesystem::path near = root / "a" / "resources" / "fonts" / "urw";
  const std::filesystem::path far = root / "resources" / "fonts" / "urw";
  std::filesystem::create_directories(near / "NimbusSans-Bold.cff");
  std::filesystem::create_directories(far);
  ASSERT_EQ(mkfifo((near / "NimbusSans-Regular.cff").c_str(), 0600), 0);
  for (const char* name : {"NimbusSans-Regular.cff", "NimbusSans-Bold.cff"}) {
    std::ofstream(far / name, std::ios::binary) << kCff;
  }
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(root / "a");
  for (const char* base_font : {"Helvetica", "Helvetica-Bold"}) {
    SCOPED_TRACE(base_font);
    auto simple = testing::one_font(std::string("<< /Subtype /Type1 /BaseFont /") + base_font +
                                    " /Encoding /WinAnsiEncoding >>");
    EXPECT_FLOAT_EQ(page_resource_cache(*simple).get_page_font_width_map(0).at("F1")->find('A').value(),
                    testing::kDrawnCff_advance_A / 1000.0f);
    auto composite = FontPage()
                         .obj(10, std::string("<< /Subtype /Type0 /BaseFont /") + base_font +
                                      " /Encoding /Identity-H /DescendantFonts [12 0 R] >>")
                         .obj(12, "<< /Subtype /CIDFontType0 /DW 0 >>")
                         .open();
    EXPECT_FLOAT_EQ(page_resource_cache(*composite).get_page_font_width_map(0).at("F1")->complete().at(1),
                    testing::kDrawnCff_advance_A / 1000.0f);
  }
  std::filesystem::current_path(was);
  std::filesystem::remove_all(root);
}

// Base-14 fonts without a program take the URW files' advances (set up by scripts/bootstrap.sh).
TEST(FontProgramTest, StandardFontsMeasuredFromSubstitutes) {
  if (!have_substitute_fonts()) GTEST_SKIP() << "resources/fonts/urw not found from " << std::filesystem::current_path();
  const struct {
    const char* base_font;
    int code;
    float expected;
  } cases[] = {
      {"Helvetica", 'A', 0.667f}, {"Helvetica", 0xE9, 0.556f},  // eacute through WinAnsi
      {"Times-Bold", 'W', 1.0f},  {"Courier-Oblique", 'i', 0.6f},
      {"Symbol", 'a', 0.631f},    {"ZapfDingbats", 'a', 0.789f},  // the font's own code 97
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base_font);
    auto doc = testing::one_font(std::string("<< /Subtype /Type1 /BaseFont /") + c.base_font +
                                 " /Encoding /WinAnsiEncoding >>");
    EXPECT_FLOAT_EQ(page_resource_cache(*doc).get_page_font_width_map(0).at("F1")->find(c.code).value(), c.expected);
  }
}

// A composite font's widths are measured per CID when first asked for, from many threads at
// once, and each code gets what the whole map has, whatever was asked before (simple fonts,
// measured when built, alike).
TEST(FontProgramTest, MeasuredWidthsAlikeInAnyOrderAndThread) {
  const std::string kSymbol(reinterpret_cast<const char*>(testing::kSymbolTtf), sizeof testing::kSymbolTtf);
  const auto document = [&](const std::string& font) {
    return FontPage()
        .obj(10, font)
        .obj(12, "<< /Subtype /CIDFontType2 /FontDescriptor << /FontFile2 20 0 R >> >>")
        .stream(20, kTtf)
        .stream(22, kSymbol)
        .open();
  };
  const struct {
    const char* name;
    std::string font;
    std::map<int, float> some;  // widths the font must give
  } cases[] = {
      {"TrueType", "<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor << /FontFile2 20 0 R >> >>",
       {{65, dejavu(testing::kDejaVu_advance_A)}}},
      {"composite", "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [12 0 R] >>",
       {{testing::kDejaVu_glyph_A, dejavu(testing::kDejaVu_advance_A)}}},
      {"symbolic", "<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor << /Flags 4 /FontFile2 22 0 R >> >>",
       {{0x61, 0.631f}, {0x62, 0.549f}}},
  };
  constexpr int kThreads = 8;
  constexpr int kCodes = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QvCodeWidthMap whole = page_resource_cache(*document(c.font)).get_page_font_width_map(0).at("F1")->complete();
    for (const auto& [code, width] : c.some) EXPECT_FLOAT_EQ(whole.at(code), width) << code;
    const auto widths = page_resource_cache(*document(c.font)).get_page_font_width_map(0).at("F1");
    std::vector<std::map<int, std::optional<float>>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kCodes; ++i) {
          const int code = (t % 2 ? kCodes - 1 - i : i) * (t + 1) % kCodes;
          seen[t][code] = widths->find(code);
        }
      });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& found : seen) {
      for (const auto& [code, width] : found) {
        const auto expected = whole.find(code);
        EXPECT_EQ(width, expected == whole.end() ? std::nullopt : std::optional<float>(expected->second)) << code;
      }
    }
  }
}

// Inside a build scope the faces of one program are one face, lent to one user at a time,
// each time with the charmap it opened with; a second user meanwhile gets a face of its own.
TEST(FontProgramTest, BuildScopeLendsOneFaceAtATime) {
  auto doc = simple_font_with_program("<< /FontFile2 20 0 R >>");
  const std::string descriptor = "<< /FontFile2 20 0 R >>";
  const QvFontBuildScope scope;
  FT_Face shared = nullptr;
  FT_CharMap opened = nullptr;
  {
    const QvFontFace first(*doc, descriptor);
    ASSERT_TRUE(first);
    shared = first.face();
    opened = shared->charmap;
    ASSERT_GE(shared->num_charmaps, 1);
    FT_CharMap other = shared->charmaps[shared->num_charmaps - 1];
    if (other == opened) other = shared->charmaps[0];
    FT_Set_Charmap(shared, other);
    ASSERT_NE(shared->charmap, opened);
    const QvFontFace meanwhile(*doc, descriptor, "Foo");
    ASSERT_TRUE(meanwhile);
    EXPECT_NE(meanwhile.face(), shared);
    EXPECT_EQ(meanwhile.face()->num_glyphs, shared->num_glyphs);
  }
  const QvFontFace again(*doc, descriptor, "Foo");
  EXPECT_EQ(again.face(), shared);
  EXPECT_EQ(again.face()->charmap, opened);
}

// Every thread has its own FreeType library and releases it when it ends (LeakSanitizer
// reports a library that outlives its thread); all threads measure alike.
TEST(FontProgramTest, EachThreadMeasuresWithItsOwnLibrary) {
  constexpr int kThreads = 16;
  std::vector<float> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &results] {
      EXPECT_NE(thread_freetype_library(), nullptr);
      auto doc = simple_font_with_program("<< /FontFile3 21 0 R >>");
      results[t] = page_resource_cache(*doc).get_page_font_width_map(0).at("F1")->find(65).value();
    });
  }
  for (auto& thread : threads) thread.join();
  for (float r : results) EXPECT_EQ(r, testing::kDrawnCff_advance_A / 1000.0f);
}

}  // namespace
}  // namespace QvExtract
