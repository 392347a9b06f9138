#include "insert_text/base_font_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "test_fonts.h"

namespace Quorvex {
namespace {

TEST(BaseFontName, TagsOfTheSequence) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "AHOVCJ"}, {1, "BIPWDK"}, {3, "DKRYFM"}, {25, "ZGNUBI"}, {26, "BHOVCJ"}, {27, "CIPWDK"}, {52, "CHOVCJ"}};
  for (const auto& [k, tag] : cases) {
    SCOPED_TRACE(k);
    EXPECT_EQ(SubsetTag(k), tag);
  }
  // Far past 26 the tags keep differing.
  std::set<std::string> tags;
  for (uint64_t k = 0; k < 26 * 26 * 26; ++k) tags.insert(SubsetTag(k));
  EXPECT_EQ(tags.size(), 26u * 26 * 26);
}

TEST(BaseFontName, FirstFreeTagFromThePartsOwn) {
  EXPECT_EQ(FreeBaseFont(3, "F_QVXBN_2", {}), "DKRYFM+F_QVXBN_2");
  // Taken by the page's /Font dictionary or by another font of the call: the next free one.
  EXPECT_EQ(FreeBaseFont(0, "Sans", {"AHOVCJ+Sans", "BIPWDK+Sans", "CJQXEL+Other"}), "CJQXEL+Sans");
  EXPECT_EQ(FreeBaseFont(0, "Sans", {"AHOVCJ+Other"}), "AHOVCJ+Sans");
}

TEST(BaseFontName, NamesFromTheFaceOrTheBucket) {
  EXPECT_EQ(EmbeddedFontName(nullptr, true, false, 2), "F_QVXBN_2");
  EXPECT_EQ(EmbeddedFontName(nullptr, false, false, 0), "F_QVXRN_0");
  EXPECT_EQ(EmbeddedFontName(nullptr, false, true, 1), "F_QVXRI_1");
  EXPECT_EQ(EmbeddedFontName(nullptr, true, true, 3), "F_QVXBI_3");

  auto cache = test::cache_of({test::test_font("foo.ttf"), test::test_font("odd_name.ttf")});
  // A face without a PostScript name gets its bucket's stem.
  EXPECT_EQ(EmbeddedFontName(cache->buckets[0][0][0].face.get(), false, false, 0), "F_QVXRN_0");
  // Bytes that would end or escape a PDF name become "-" (FreeType refuses most of them itself).
  EXPECT_EQ(EmbeddedFontName(cache->buckets[0][0][1].face.get(), false, false, 1), "Odd-Name");
}

}  // namespace
}  // namespace Quorvex
