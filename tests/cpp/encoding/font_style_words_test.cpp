/*
 * Calls name_has_style_word on several lower-case font names against five word lists. Each row
 * gives the expected answer for every list, so a change to one list that alters another list's
 * result shows up in a single row.
 */
#include "engine/encoding/font_style_words.h"

#include <gtest/gtest.h>

namespace QvExtract {
namespace {

// The rows side by side: where they differ is where their readers must.
TEST(FontStyleWords, RowsDifferWhereTheirReadersMust) {
  // Each bool is the expected result for the list named in its comment.
  struct Case {
    const char* lower_name;
    bool bold;             // kBoldNameWords
    bool substitute_bold;  // kSubstituteBoldNameWords
    bool italic;           // kItalicNameWords
    bool inserted_bold;    // kInsertedBoldWords
    bool family_italic;    // kInsertedFamilyItalicWords
  };
  // For example, "arial-bdmt" and "arial-bd" match only the substitute-bold list. "times-italic"
  // matches the italic and family-italic lists. "helvetica-boldoblique" matches every list except
  // family-italic.
  static const Case kCases[] = {
      {"helvetica", false, false, false, false, false},
      {"helvetica-boldoblique", true, true, true, true, false},
      {"arial-bdmt", false, true, false, false, false},
      {"arial-bd", false, true, false, false, false},
      {"times-italic", false, false, true, false, true},
      {"frutiger-black", true, true, false, false, false},
      {"myriad-semibold", true, true, false, true, false},
      {"garamond-demi", true, true, false, false, false},
      {"futura-heavy", true, true, false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.lower_name);
    EXPECT_EQ(name_has_style_word(c.lower_name, kBoldNameWords), c.bold);
    EXPECT_EQ(name_has_style_word(c.lower_name, kSubstituteBoldNameWords), c.substitute_bold);
    EXPECT_EQ(name_has_style_word(c.lower_name, kItalicNameWords), c.italic);
    EXPECT_EQ(name_has_style_word(c.lower_name, kInsertedBoldWords), c.inserted_bold);
    EXPECT_EQ(name_has_style_word(c.lower_name, kInsertedFamilyItalicWords), c.family_italic);
  }
}

}  // namespace
}  // namespace QvExtract
