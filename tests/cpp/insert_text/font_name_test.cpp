#include "insert_text/font_name.h"

#include <gtest/gtest.h>

namespace Quorvex {
namespace {

TEST(FontNameTest, NormalizeFontName) {
  const struct {
    const char* name;
    const char* key;
  } cases[] = {
      {"ABCDEF+Arial-BoldMT", "arial"},
      {"Noto Sans", "notosans"},
      {"Times-Roman", "times"},
      {"HelveticaPS", "helvetica"},
      {"Arial-BoldItalicMT", "arialbolditalic"},  // only "MT" goes
      {"Courier-boldoblique", "courier"},         // suffixes match in any case
      {"AB+CDEF", "abcdef"},                      // too short for a tag
      {"ABCDEFGH+Name", "abcdefghname"},          // "+" past the seventh position
      {"ABCDEFG+Name", "name"},                   // "+" at the seventh position
      {"X+Y+Z-Bold", "yz"},                       // the first "+" ends the tag
      {"DejaVu Sans-Oblique", "dejavusans"},
      {"Font-Bold-Italic", "fontbold"},
      {"Café Noir", "cafnoir"},  // bytes of multi-byte characters dropped
      {"", ""},
      {"-+- .", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NormalizeFontName(c.name), c.key);
  }
}

}  // namespace
}  // namespace Quorvex
