/*
 * Tests MergePageFonts and PageFontNames, which find the font resource dictionary a page draws
 * from and either splice new entries into it or list the names it holds. document builds an
 * in-memory PDF from the given object bodies plus catalog object 1. reader lets the functions
 * under test fetch objects from that PDF by number. MergePageFonts returns the page dictionary's
 * text and, separately, the full text of every other object it rewrote. Reusing one
 * SharedFontTargets across pages keeps a shared ancestor or font dictionary from being returned
 * twice.
 */
#include "insert_text/font_merge.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "../document/test_pdf.h"
#include "engine/document/dict_reader_objects.h"
#include "engine/syntax/dict_reader.h"

namespace Quorvex {
namespace {

using QvExtract::QvPdfDocument;
using QvExtract::testing::TestPdf;

// The text MergePageFonts splices in: one name and reference with a trailing space. The expected
// outputs show where it lands in each case.
constexpr const char* kEntries = "/AHOVCJ+X 20 0 R ";

// A document of the given objects; object 1 is a catalog over page tree 2.
std::shared_ptr<QvPdfDocument> document(const std::map<int, std::string>& objects) {
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  for (const auto& [num, body] : objects) pdf.obj(num, body);
  const std::string text = pdf.build();
  // The PDF text is built and then parsed back, so each case's objects are read the way a written
  // document would be.
  return QvPdfDocument::open_from_memory({text.begin(), text.end()});
}

// The lambda captures doc by reference, so doc must outlive the returned reader; each test keeps
// its document alive for the whole call.
ObjectReader reader(QvPdfDocument& doc) {
  return [&doc](int num) { return doc.read_obj(num); };
}

TEST(FontMerge, FontsGoWhereThePageFontsComeFrom) {
  // One scenario: the objects besides catalog 1 (the page is always object 3) and the two parts of
  // MergePageFonts's result expected for it.
  struct Case {
    const char* name;
    std::map<int, std::string> objects;  // page 3
    std::string page;                    // the page's dictionary afterwards
    std::map<int, std::string> others;   // other objects stored
  };
  // A plain page tree with no resources, used by the cases whose resources live elsewhere.
  const std::string tree = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  // The cases show the search order: first the page's own /Resources, inline or by reference, then
  // each /Parent upward. The first dictionary found takes the entries, in its /Font if it has one
  // (directly or through a referenced object), otherwise in a new /Font. When nothing up the chain
  // has resources, the node where the walk stops gets a new /Resources. That node is the chain's
  // top or, when /Parent loops, the node the loop returns to: page 3 in one loop case and ancestor
  // 2 in the other.
  const Case cases[] = {
      {"own resources, inline /Font",
       {{2, tree}, {3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> >>"}},
       "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /AHOVCJ+X 20 0 R >> >> >>",
       {}},
      {"own resources without /Font, keys after them",
       {{2, tree}, {3, "<< /Type /Page /Resources << /ProcSet [/PDF] >> /MediaBox [0 0 612 792] /Parent 2 0 R >>"}},
       "<< /Type /Page /Resources << /ProcSet [/PDF]  /Font << /AHOVCJ+X 20 0 R >> >> /MediaBox [0 0 612 792] "
       "/Parent 2 0 R >>",
       {}},
      {"own empty resources",
       {{2, tree}, {3, "<< /Type /Page /Resources << >> /Parent 2 0 R /Contents 4 0 R >>"}},
       "<< /Type /Page /Resources <<  /Font << /AHOVCJ+X 20 0 R >> >> /Parent 2 0 R /Contents 4 0 R >>",
       {}},
      {"own resources, empty inline /Font",
       {{2, tree}, {3, "<< /Resources << /Font << >> >> /Type /Page /Parent 2 0 R >>"}},
       "<< /Resources << /Font << /AHOVCJ+X 20 0 R >> >> /Type /Page /Parent 2 0 R >>",
       {}},
      {"font dictionary object",
       {{2, tree}, {3, "<< /Type /Page /Parent 2 0 R /Resources << /Font 6 0 R >> >>"}, {6, "<< /F1 5 0 R >>"}},
       "<< /Type /Page /Parent 2 0 R /Resources << /Font 6 0 R >> >>",
       {{6, "6 0 obj\n<< /F1 5 0 R /AHOVCJ+X 20 0 R >>\nendobj\n"}}},
      {"resources object without /Font",
       {{2, tree}, {3, "<< /Type /Page /Parent 2 0 R /Resources 12 0 R >>"}, {12, "<< /ProcSet [/PDF] >>"}},
       "<< /Type /Page /Parent 2 0 R /Resources 12 0 R >>",
       {{12, "12 0 obj\n<< /ProcSet [/PDF]  /Font << /AHOVCJ+X 20 0 R >> >>\nendobj\n"}}},
      {"resources object, inline /Font",
       {{2, tree}, {3, "<< /Type /Page /Parent 2 0 R /Resources 12 0 R >>"}, {12, "<< /Font << /F1 5 0 R >> >>"}},
       "<< /Type /Page /Parent 2 0 R /Resources 12 0 R >>",
       {{12, "12 0 obj\n<< /Font << /F1 5 0 R /AHOVCJ+X 20 0 R >> >>\nendobj\n"}}},
      {"resources object, /Font by reference",
       {{2, tree}, {3, "<< /Resources 12 0 R /Type /Page /Parent 2 0 R >>"}, {12, "<< /Font 6 0 R >>"},
        {6, "<< /F1 5 0 R >>"}},
       "<< /Resources 12 0 R /Type /Page /Parent 2 0 R >>",
       {{6, "6 0 obj\n<< /F1 5 0 R /AHOVCJ+X 20 0 R >>\nendobj\n"}}},
      {"empty resources object",
       {{2, tree}, {3, "<< /Type /Page /Parent 2 0 R /Resources 12 0 R >>"}, {12, "<< >>"}},
       "<< /Type /Page /Parent 2 0 R /Resources 12 0 R >>",
       {{12, "12 0 obj\n<<  /Font << /AHOVCJ+X 20 0 R >> >>\nendobj\n"}}},
      {"inherited from the parent",
       {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 5 0 R >> >> >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"}},
       "<< /Type /Page /Parent 2 0 R >>",
       {{2, "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 5 0 R /AHOVCJ+X 20 0 R >> "
            ">> >>\nendobj\n"}}},
      {"inherited from the parent, without /Font",
       {{2, "<< /Resources << /ProcSet [/PDF] >> /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"}},
       "<< /Type /Page /Parent 2 0 R >>",
       {{2, "2 0 obj\n<< /Resources << /ProcSet [/PDF]  /Font << /AHOVCJ+X 20 0 R >> >> /Type /Pages /Kids [3 0 R] "
            "/Count 1 >>\nendobj\n"}}},
      {"inherited resources object",
       {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources 12 0 R >>"}, {3, "<< /Type /Page /Parent 2 0 R >>"},
        {12, "<< /ProcSet [/PDF] >>"}},
       "<< /Type /Page /Parent 2 0 R >>",
       {{12, "12 0 obj\n<< /ProcSet [/PDF]  /Font << /AHOVCJ+X 20 0 R >> >>\nendobj\n"}}},
      {"no resources anywhere: the top of the chain gets them",
       {{2, tree}, {3, "<< /Type /Page /Parent 2 0 R >>"}},
       "<< /Type /Page /Parent 2 0 R >>",
       {{2, "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1  /Resources << /Font << /AHOVCJ+X 20 0 R >> >> >>\n"
            "endobj\n"}}},
      {"parent chain looping back to the page",
       {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 3 0 R >>"}, {3, "<< /Type /Page /Parent 2 0 R >>"}},
       "<< /Type /Page /Parent 2 0 R  /Resources << /Font << /AHOVCJ+X 20 0 R >> >> >>",
       {}},
      {"parent chain looping between ancestors",
       {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 7 0 R >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"},
        {7, "<< /Type /Pages /Parent 2 0 R >>"}},
       "<< /Type /Page /Parent 2 0 R >>",
       {{2, "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 7 0 R  /Resources << /Font << /AHOVCJ+X 20 0 R "
            ">> >> >>\nendobj\n"}}},
      {"keys as whole names at the dictionary's own level",
       {{2, tree},
        {3, "<< /Type /Page /Annots [<< /Resources << /Font << >> >> >>] /ResourcesX 1 /Parent 2 0 R "
            "/Resources << /FontFile 5 0 R /XObject << /Font 1 >> /Font << /F1 5 0 R >> >> >>"}},
       "<< /Type /Page /Annots [<< /Resources << /Font << >> >> >>] /ResourcesX 1 /Parent 2 0 R "
       "/Resources << /FontFile 5 0 R /XObject << /Font 1 >> /Font << /F1 5 0 R /AHOVCJ+X 20 0 R >> >> >>",
       {}},
      {"unusable /Font value replaced, not shadowed",
       {{2, tree}, {3, "<< /Type /Page /Parent 2 0 R /Resources << /Font null /ProcSet [/PDF] >> >>"}},
       "<< /Type /Page /Parent 2 0 R /Resources << /Font << /AHOVCJ+X 20 0 R >> /ProcSet [/PDF] >> >>",
       {}},
      {"strings with brackets inside the dictionaries",
       {{2, tree}, {3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> /N (a>>b) >> >>"}},
       "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /AHOVCJ+X 20 0 R >> /N (a>>b) >> >>",
       {}},
  };
  // Each splice leaves the surrounding text as it was. New entries go just before the closing >>
  // of the dictionary they join, and a new /Font or /Resources key brings a leading space of its
  // own, hence the doubled spaces. Keys match only as whole names at the dictionary's own level,
  // so /ResourcesX, /FontFile, a /Font inside /XObject and dictionaries inside /Annots are passed
  // over. A non-dictionary /Font such as null is replaced in place. A >> inside a string does not
  // close a dictionary.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = document(c.objects);
    // A fresh SharedFontTargets for each case, so no case sees another's targets.
    SharedFontTargets targets;
    // Other objects come back only when rewritten, as full "N 0 obj ... endobj" text. The page
    // dictionary comes back in every case, changed or not.
    const FontMergeResult result = MergePageFonts(doc->read_obj(3), kEntries, reader(*doc), targets);
    EXPECT_EQ(result.page_dict, c.page);
    EXPECT_EQ(result.other_objects, c.others);
  }
}

// PageFontNames follows the same search, here inherited from tree 2 into the referenced font
// dictionary 6. It lists every key whatever its value. Names come back decoded, so the PDF escape
// #2B reads as +.
TEST(FontMerge, NamesTheTargetFontDictionaryHolds) {
  auto doc = document({{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font 6 0 R >> >>"},
                       {3, "<< /Type /Page /Parent 2 0 R >>"},
                       {6, "<< /F1 5 0 R /AHOVCJ#2BSans 7 0 R /Inline << /Type /Font >> >>"}});
  SharedFontTargets targets;
  const std::set<std::string> names = PageFontNames(doc->read_obj(3), reader(*doc), targets);
  EXPECT_TRUE(names.contains("F1"));
  EXPECT_TRUE(names.contains("AHOVCJ+Sans"));
  EXPECT_TRUE(names.contains("Inline"));
  EXPECT_FALSE(names.contains("AHOVCJ#2BSans"));
}

TEST(FontMerge, SharedObjectsTakeTheFontsOnce) {
  // Pages 3 and 4 inherit from 2; pages 5 and 6 share resources object 12 whose fonts are 13.
  auto doc = document({{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>"},
                       {3, "<< /Type /Page /Parent 2 0 R >>"},
                       {4, "<< /Type /Page /Parent 2 0 R >>"},
                       {5, "<< /Type /Page /Parent 2 0 R /Resources 12 0 R >>"},
                       {6, "<< /Type /Page /Parent 2 0 R /Resources 12 0 R >>"},
                       {12, "<< /Font 13 0 R >>"},
                       {13, "<< /F1 5 0 R >>"}});
  // One SharedFontTargets across all four pages.
  SharedFontTargets targets;
  std::map<int, std::string> stored;
  // The reader keeps returning the original objects, so only what targets holds from earlier calls
  // can differ between pages 3 and 4, or between pages 5 and 6.
  for (int page : {3, 4, 5, 6}) {
    const FontMergeResult result = MergePageFonts(doc->read_obj(page), kEntries, reader(*doc), targets);
    // Every page here takes its fonts from elsewhere, so each page dictionary comes back
    // unchanged, as the reader tokenises it.
    EXPECT_EQ(result.page_dict, QvExtract::object_dict(doc->read_obj(page), QvExtract::QxDictEnd::kTokens));
    // emplace fails when an object number is already stored, so a second write of the same object
    // fails here.
    for (const auto& [num, text] : result.other_objects) EXPECT_TRUE(stored.emplace(num, text).second) << num;
  }
  // Two objects in all: tree 2, given new /Resources for pages 3 and 4, and font dictionary 13 for
  // pages 5 and 6. Resources object 12 stays untouched because its /Font is a reference.
  EXPECT_EQ(stored.size(), 2u);
  EXPECT_NE(stored.at(2).find("/Resources << /Font << /AHOVCJ+X 20 0 R >> >>"), std::string::npos);
  EXPECT_EQ(stored.at(13), "13 0 obj\n<< /F1 5 0 R /AHOVCJ+X 20 0 R >>\nendobj\n");
}

}  // namespace
}  // namespace Quorvex
