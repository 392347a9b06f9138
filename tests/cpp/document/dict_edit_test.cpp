/*
 * Table-driven tests of three editors of dictionary text. set_contents_ref makes a reference the
 * top-level /Contents value. remove_key_from_dict deletes a key and its value in place.
 * copy_page_dict writes a page object's dictionary with new content, or returns a fault and empty
 * text. The cases hide keys in strings, comments, nested dictionaries and arrays, pass longer key
 * names, and leave tokens unclosed.
 */
#include "engine/document/writers/dict_edit.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/syntax/dict_reader.h"

namespace QvExtract {
namespace {

// One row: the dictionary text and what set_contents_ref should make of it.
struct EditCase {
  const char* name;
  const char* dict;
  const char* expected;
};

TEST(DictEditTest, SetContentsRef) {
  // The replaced value runs from just after the key to the end of the value, whole arrays
  // included. A missing key is appended before the closing >> with a space on each side, so "<<
  // /Type /Page >>" gets two spaces before /Contents. A name value stays and a second key is
  // appended. Text with no >> comes back unchanged.
  const EditCase cases[] = {
      {"absent", "<< /Type /Page >>", "<< /Type /Page  /Contents 9 0 R >>"},
      {"absent, no space before the end", "<< /Type /Page>>", "<< /Type /Page /Contents 9 0 R >>"},
      {"reference", "<< /Contents 4 0 R /Type /Page >>", "<< /Contents 9 0 R /Type /Page >>"},
      {"array", "<< /Contents [4 0 R 5 0 R] >>", "<< /Contents 9 0 R >>"},
      {"array right after the key", "<< /Contents[4 0 R]/Type /Page >>", "<< /Contents 9 0 R/Type /Page >>"},
      {"digit right after the key", "<< /Contents4 0 R >>", "<< /Contents 9 0 R >>"},
      {"nested arrays", "<< /Contents [[4 0 R] 5 0 R] /A 1 >>", "<< /Contents 9 0 R /A 1 >>"},
      {"longer key passed over", "<< /ContentsX 1 /Contents 4 0 R >>", "<< /ContentsX 1 /Contents 9 0 R >>"},
      {"value is a name: the key stays", "<< /Contents /X >>", "<< /Contents /X  /Contents 9 0 R >>"},
      {"key without a value", "<< /Type /Page /Contents>>", "<< /Type /Page /Contents 9 0 R>>"},
      {"inline annotation first", "<< /Annots [<< /Contents (note) >>] /Contents 4 0 R >>",
       "<< /Annots [<< /Contents (note) >>] /Contents 9 0 R >>"},
      {"only an inline annotation has one", "<< /Annots [<< /Contents 4 0 R >>] /Type /Page >>",
       "<< /Annots [<< /Contents 4 0 R >>] /Type /Page  /Contents 9 0 R >>"},
      {"inside a nested dictionary", "<< /Group << /Contents 4 0 R >> >>",
       "<< /Group << /Contents 4 0 R >>  /Contents 9 0 R >>"},
      {"inside a string", "<< /T (/Contents 4 0 R) /Contents 5 0 R >>", "<< /T (/Contents 4 0 R) /Contents 9 0 R >>"},
      {"inside a comment", "<< % /Contents 4 0 R\n/Contents 5 0 R >>", "<< % /Contents 4 0 R\n/Contents 9 0 R >>"},
      {"hex string before the end", "<< /Contents 4 0 R /ID <0A0B>>>", "<< /Contents 9 0 R /ID <0A0B>>>"},
      {"unclosed array stops at the end", "<< /Contents [4 0 R >>", "<< /Contents 9 0 R>>"},
      {"no dictionary end", "/Type /Page", "/Type /Page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(set_contents_ref(c.dict, "9 0 R"), c.expected);
  }
}

// One row: the key to remove, the dictionary text and the text expected after the removal.
struct RemoveCase {
  const char* name;
  const char* key;
  const char* dict;
  const char* expected;
};

TEST(DictEditTest, RemoveKey) {
  // The key and its value go but the spaces around them stay: removing "/Length 7 0 R" leaves two
  // spaces after <<. Only a top-level key that matches exactly is removed, so /Length1 and
  // /Length2 stay.
  const RemoveCase cases[] = {
      {"indirect length", "/Length", "<< /Length 7 0 R /Filter /FlateDecode >>", "<<  /Filter /FlateDecode >>"},
      {"direct length", "/Length", "<< /Subtype /Form /Length 120>>", "<< /Subtype /Form >>"},
      {"longer keys passed over", "/Length", "<< /Length1 300 /Length2 5 /Length 9 >>",
       "<< /Length1 300 /Length2 5  >>"},
      {"inside a string", "/Length", "<< /T (/Length 99) /Length 9 >>", "<< /T (/Length 99)  >>"},
      {"inside a nested dictionary", "/Length", "<< /R << /Length 3 >> /Length 9 >>", "<< /R << /Length 3 >>  >>"},
      {"absent", "/Length", "<< /Subtype /Form >>", "<< /Subtype /Form >>"},
      {"filter name", "/Filter", "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 >> >>",
       "<<  /DecodeParms << /Predictor 12 >> >>"},
      {"filter array", "/Filter", "<< /Filter [/ASCIIHexDecode /FlateDecode] /N 1 >>", "<<  /N 1 >>"},
      {"filter array right after the key", "/Filter", "<< /Filter[/AHx]/N 1 >>", "<< /N 1 >>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, because remove_key_from_dict edits the string in place.
    std::string dict = c.dict;
    remove_key_from_dict(dict, c.key);
    EXPECT_EQ(dict, c.expected);
  }
}

// A page object whose dictionary is written back with new content: as readers take it, or
// refused when the copy would lose keys for some readers or keep showing the old content.
TEST(DictEditTest, CopyPageDict) {
  // copy is empty in every row whose fault is not kNone.
  const struct {
    const char* name;
    const char* body;
    QvPageDictFault fault;
    const char* copy;
  } cases[] = {
      {"plain", "<< /Type /Page /Contents [4 0 R 5 0 R] /Rotate 90 >>", QvPageDictFault::kNone,
       "<< /Type /Page /Contents 9 0 R /Rotate 90 >>"},
      {"no /Contents", "<< /Type /Page >>", QvPageDictFault::kNone, "<< /Type /Page  /Contents 9 0 R >>"},
      {"hexadecimal string before the end", "<< /Contents 4 0 R /ID <0A0B>>>", QvPageDictFault::kNone,
       "<< /Contents 9 0 R /ID <0A0B>>>"},
      {"key in a string before it", "<< /T (/Contents 4 0 R) /Contents 5 0 R >>", QvPageDictFault::kNone,
       "<< /T (/Contents 4 0 R) /Contents 9 0 R >>"},
      {"string that never closes after it", "<< /Contents 4 0 R /T (x /Type /Page >>", QvPageDictFault::kNone,
       "<< /Contents 9 0 R /T (x /Type /Page >>"},
      {"string that never closes inside it", "<< /Contents [4 0 R (5 0 R] /Type /Page /Resources 6 0 R >>",
       QvPageDictFault::kContentsValue, ""},
      {"array that never closes", "<< /Contents [4 0 R /Type /Page >>", QvPageDictFault::kContentsValue, ""},
      {"string that never closes before it", "<< /T (x /Type /Page /Contents 4 0 R >>",
       QvPageDictFault::kContentsElsewhere, ""},
      {"value is a name", "<< /Contents /X /Type /Page >>", QvPageDictFault::kContentsElsewhere, ""},
      {">> inside a string", "<< /Type /Page /T (a>>b) /Contents 4 0 R >>", QvPageDictFault::kReadersDisagree, ""},
      {"hexadecimal string that never closes",
       "<< /Type /Page /T <ab /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
       QvPageDictFault::kReadersDisagree, ""},
      {">> inside a comment", "<< /Type /Page % >>\n/Contents 4 0 R >>", QvPageDictFault::kReadersDisagree, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QvPdfObject page;
    page.num = 3;
    page.body = c.body;
    page.dict = std::string(first_dict(page.body, QxDictEnd::kBracketPairs));  // as the reader takes it
    // In these rows, kContentsValue comes from a /Contents value that never closes.
    // kContentsElsewhere comes from a key behind an unclosed string or from a name value.
    // kReadersDisagree comes from a >> inside a string or comment, or from an unclosed hexadecimal
    // string before the key. A string left open after /Contents still gives a copy.
    const QvPageDictCopy copy = copy_page_dict(page, "9 0 R");
    EXPECT_EQ(copy.fault, c.fault);
    EXPECT_EQ(copy.text, c.copy);
  }
}

}  // namespace
}  // namespace QvExtract
