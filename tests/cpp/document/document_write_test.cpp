// The incremental writers: exact bytes for small sources, and every output read back by
// this project's reader and, where installed, checked by qpdf and pdftotext.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/document/document.h"
#include "engine/document/file_offsets.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"
#include "tests/cpp/document/test_pdf.h"
#include "tests/cpp/document/write_checks.h"

namespace QvExtract {
namespace {

namespace fs = std::filesystem;
using testing::as_text;
using testing::expect_qpdf_clean;
using testing::expect_well_linked;
using testing::open_text;
using testing::read_file;
using testing::run_tool;
using testing::ScratchDir;
using testing::TestPdf;
using testing::tool_available;
using testing::ToolRun;
using Bytes = std::vector<uint8_t>;
using ByteMap = std::map<int, Bytes>;

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// --- Sources ---------------------------------------------------------------------------

constexpr const char* kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
constexpr const char* kIdAndInfo = "/Root 1 0 R /Info 9 0 R /ID [<0A0B> <0C0D>]";

// One page without /Contents; a classic trailer with /ID and /Info.
std::string page_without_contents() {
  return TestPdf()
      .obj(1, kCatalog)
      .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>")
      .obj(9, "<< /Title (t) >>")
      .build(kIdAndInfo);
}

// Two pages, one with a /Contents array, one with an array right after the key; the file
// ends in "%%EOF" without an end-of-line.
std::string two_pages_without_final_eol() {
  std::string text = TestPdf()
                         .obj(1, kCatalog)
                         .obj(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>")
                         .obj(3, "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 6 0 R] >>")
                         .stream(4, "q Q")
                         .obj(5, "<< /Type /Page /Parent 2 0 R /Contents[4 0 R] >>")
                         .stream(6, "Q")
                         .build();
  text.pop_back();
  return text;
}

// A page of generation 2 whose /Contents value follows the key without a space, indexed
// by a cross-reference stream that holds /ID and /Info.
std::string generation_two_page_in_stream_xref() {
  return TestPdf()
      .obj(1, kCatalog)
      .obj(2, "<< /Type /Pages /Kids [3 2 R] /Count 1 >>")
      .obj(3, "<< /Type /Page /Parent 2 0 R /Contents4 0 R >>", 2)
      .stream(4, "q Q")
      .obj(9, "<< /Title (t) >>")
      .build_with_xref_stream(10, kIdAndInfo);
}

// A page whose dictionary holds an inline annotation with /Contents before its own; a form
// with an indirect /Length and a filter array. Both dictionaries end in a hexadecimal
// string.
std::string annotated_page_and_filtered_form() {
  return TestPdf()
      .obj(1, kCatalog)
      .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, "<< /Type /Page /Parent 2 0 R /Annots [<< /Subtype /Text /Rect [0 0 9 9] /Contents (note) >>] "
              "/Contents 4 0 R /Tag <C0FFEE>>>")
      .stream(4, "q Q")
      .obj(7, "<< /Type /XObject /Subtype /Form /BBox [0 0 9 9] /Length 8 0 R /Filter [/ASCIIHexDecode] "
              "/Tag <C0FFEE>>>\nstream\n712051>\nendstream")
      .obj(8, "7")
      .build();
}

// --- Page-content writer: exact bytes ---------------------------------------------------

struct PageWriteCase;
void expect_reader_sees(const std::string& out, const PageWriteCase& c);

struct PageWriteCase {
  const char* name;
  std::string (*source)();
  ByteMap pages;
  ByteMap streams;
  const char* update;  // the bytes after the source
};

// The output re-opened: each written page shows its new content, each replaced stream
// its new data, unfiltered.
void expect_reader_sees(const std::string& out, const PageWriteCase& c) {
  auto doc = open_text(out);
  for (const auto& [index, content] : c.pages) {
    if (index < 0 || index >= doc->count_pages()) continue;
    // An empty stream (/Length 0) reads up to "endstream", the line feed before it included.
    const std::string expected = content.empty() ? "\n\n" : as_text(content) + "\n";
    EXPECT_EQ(as_text(doc->get_page_content(index)), expected) << "page " << index;
  }
  for (const auto& [num, data] : c.streams) {
    const QvPdfObject obj = doc->read_obj(num);
    if (!obj.has_stream) continue;
    EXPECT_EQ(obj.stream, data) << "object " << num;
    EXPECT_EQ(obj.dict.find("/Filter"), std::string::npos);
  }
}

TEST(DocumentWriteTest, PageContentUpdateBytes) {
  const PageWriteCase cases[] = {
      {"page without /Contents", page_without_contents, {{0, bytes("BT ET")}}, {},
       "10 0 obj\n<< /Length 5 >>\nstream\nBT ET\nendstream\nendobj\n"
       "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]  /Contents 10 0 R >>\nendobj\n"
       "xref\n3 1\n0000000461 00000 n \n10 1\n0000000406 00000 n \n"
       "trailer\n<< /Size 11 /Root 1 0 R /Prev 218 /ID [<0A0B> <0C0D>] /Info 9 0 R >>\nstartxref\n"
       "550\n%%EOF\n"},
      {"two pages, no final end-of-line", two_pages_without_final_eol, {{0, bytes("")}, {1, bytes("q\r")}}, {},
       "\n"
       "7 0 obj\n<< /Length 0 >>\nstream\n\nendstream\nendobj\n"
       "3 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>\nendobj\n"
       "8 0 obj\n<< /Length 2 >>\nstream\nq\rendstream\nendobj\n"
       "5 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>\nendobj\n"
       "xref\n3 1\n0000000612 00000 n \n5 1\n0000000725 00000 n \n7 2\n0000000563 00000 n \n"
       "0000000675 00000 n \n"
       "trailer\n<< /Size 9 /Root 1 0 R /Prev 360 >>\nstartxref\n788\n%%EOF\n"},
      {"generation 2, stream trailer", generation_two_page_in_stream_xref, {{0, bytes("q\n")}}, {},
       "11 0 obj\n<< /Length 2 >>\nstream\nq\nendstream\nendobj\n"
       "3 2 obj\n<< /Type /Page /Parent 2 0 R /Contents 11 0 R >>\nendobj\n"
       "xref\n3 1\n0000000537 00002 n \n11 1\n0000000486 00000 n \n"
       "trailer\n<< /Size 12 /Root 1 0 R /Prev 262 /ID [<0A0B> <0C0D>] /Info 9 0 R >>\nstartxref\n"
       "601\n%%EOF\n"},
      {"inline annotation, hex string, replaced form", annotated_page_and_filtered_form, {{0, bytes("Q")}},
       {{7, bytes("0 g")}, {42, bytes("missing object")}},
       "9 0 obj\n<< /Length 1 >>\nstream\nQ\nendstream\nendobj\n"
       "3 0 obj\n<< /Type /Page /Parent 2 0 R /Annots [<< /Subtype /Text /Rect [0 0 9 9] /Contents (note) >>] "
       "/Contents 9 0 R /Tag <C0FFEE>>>\nendobj\n"
       "7 0 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 9 9]   /Tag <C0FFEE> /Length 3 >>\n"
       "stream\n0 g\nendstream\nendobj\n"
       "xref\n3 1\n0000000723 00000 n \n7 1\n0000000863 00000 n \n9 1\n0000000673 00000 n \n"
       "trailer\n<< /Size 10 /Root 1 0 R /Prev 470 >>\nstartxref\n977\n%%EOF\n"},
      {"only a replaced stream is writable", annotated_page_and_filtered_form, {{1, bytes("Q")}, {-1, bytes("Q")}},
       {{7, bytes("0 g\n")}},
       "7 0 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 9 9]   /Tag <C0FFEE> /Length 4 >>\n"
       "stream\n0 g\nendstream\nendobj\n"
       "xref\n7 1\n0000000673 00000 n \n"
       "trailer\n<< /Size 9 /Root 1 0 R /Prev 470 >>\nstartxref\n787\n%%EOF\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = c.source();
    auto doc = open_text(source);
    const std::string out = as_text(doc->save_multiple_pages_content_incremental_to_bytes(c.pages, c.streams));
    ASSERT_GT(out.size(), source.size());
    EXPECT_EQ(out.substr(0, source.size()), source);
    EXPECT_EQ(out.substr(source.size()), c.update);
    expect_well_linked(source, out);
    expect_qpdf_clean(source, out);
    expect_reader_sees(out, c);
  }
}

struct FailureCase {
  const char* name;
  std::string source;
  ByteMap pages;
  ByteMap streams;
};

// Nothing to write, or nowhere to chain it: no bytes, never a partial update.
TEST(DocumentWriteTest, PageContentUpdateFailures) {
  std::string no_startxref = page_without_contents();
  no_startxref.replace(no_startxref.rfind("startxref"), 9, "startxrefs");
  const std::string encrypted =
      TestPdf().obj(1, kCatalog).obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>").obj(3, "<< /Type /Page >>").build(
          "/Root 1 0 R /Encrypt 4 0 R");
  const std::string fallback_only = TestPdf().stream(4, "BT /F1 9 Tf (x) Tj ET").build("");
  const FailureCase cases[] = {
      {"no page content, only a readable stream", annotated_page_and_filtered_form(), {}, {{7, bytes("x")}}},
      {"page index equal to the page count", page_without_contents(), {{1, bytes("x")}}, {}},
      {"negative page index", page_without_contents(), {{-1, bytes("x")}}, {}},
      {"unreadable replaced stream only", page_without_contents(), {{5, bytes("x")}}, {{42, bytes("x")}}},
      {"no startxref number", no_startxref, {{0, bytes("x")}}, {}},
      {"encrypted", encrypted, {{0, bytes("x")}}, {}},
      {"fallback pages only", fallback_only, {{0, bytes("x")}}, {}},
      {"empty source", "", {{0, bytes("x")}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(open_text(c.source)->save_multiple_pages_content_incremental_to_bytes(c.pages, c.streams).empty());
  }
}

// A last "startxref" followed by letters gives way to the one before it.
TEST(DocumentWriteTest, PrevFromTheLastUsableStartxref) {
  const std::string source = page_without_contents() + "startxref\nnone\n%%EOF\n";
  const std::string out =
      as_text(open_text(source)->save_multiple_pages_content_incremental_to_bytes({{0, bytes("q")}}, {}));
  EXPECT_NE(out.find(" /Prev 218 "), std::string::npos);
}

// A source whose cross-reference data is unusable is read through the repair scan. The
// update's section is then the only one a reader finds (and no repair scan runs), so it
// must list every object the scan found, or the re-opened file loses its pages.
TEST(DocumentWriteTest, RepairedSourceKeepsEveryObject) {
  std::string source = page_without_contents();
  source.replace(source.find("xref\n"), 4, "xre?");
  auto doc = open_text(source);
  ASSERT_EQ(doc->count_pages(), 1);
  const std::vector<std::vector<uint8_t>> updates = {
      doc->save_multiple_pages_content_incremental_to_bytes({{0, bytes("BT (new) Tj ET")}}, {}),
      doc->save_incremental_update({{9, "9 0 obj\n<< /Title (u) >>\nendobj\n"}}, {}),
  };
  for (const auto& update : updates) {
    ASSERT_FALSE(update.empty());
    testing::expect_well_linked(source, as_text(update));
    auto reopened = QvPdfDocument::open_from_memory(update);
    EXPECT_EQ(reopened->count_pages(), 1);
    EXPECT_EQ(reopened->read_obj(2).dict, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  }
  EXPECT_EQ(as_text(QvPdfDocument::open_from_memory(updates[0])->get_page_content(0)), "BT (new) Tj ET\n");
}

// Bytes before the header, up to and past the last place where the header is looked for:
// every update of either writer reads back with all its pages, the written one showing its
// new content. Within the window the writers count the update's offsets from the header, as
// the reader does; past it, neither finds a header and both count from the first byte.
TEST(DocumentWriteTest, BytesBeforeTheHeaderOnEachSideOfTheWindow) {
  const std::string source = TestPdf()
                                 .obj(1, kCatalog)
                                 .obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>")
                                 .obj(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>")
                                 .obj(4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>")
                                 .obj(5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>")
                                 .stream(6, "q Q")
                                 .build();
  for (size_t count = 0; count <= kHeaderWindow + 64; ++count) {
    SCOPED_TRACE(count);
    auto doc = open_text(std::string(count, ' ') + source);
    ASSERT_EQ(doc->count_pages(), 3);
    const std::vector<uint8_t> updates[] = {
        doc->save_multiple_pages_content_incremental_to_bytes({{2, bytes("BT (new) Tj ET")}}, {}),
        doc->save_incremental_update({{5, "5 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>\nendobj\n"}},
                                     {{7, "7 0 obj\n<< /Length 14 >>\nstream\nBT (new) Tj ET\nendstream\nendobj\n"}}),
    };
    for (const auto& update : updates) {
      auto reopened = QvPdfDocument::open_from_memory(update);
      ASSERT_EQ(reopened->count_pages(), 3);
      EXPECT_EQ(reopened->page_object_number(2), 5);
      EXPECT_EQ(as_text(reopened->get_page_content(2)).substr(0, 14), "BT (new) Tj ET");
      EXPECT_EQ(as_text(reopened->get_page_content(0)), "q Q\n");
    }
  }
}

// --- Object-text writer: exact bytes ----------------------------------------------------

struct ObjectWriteCase {
  const char* name;
  std::string source;
  std::map<int, std::string> changed;
  std::map<int, std::string> added;
  const char* update;
};

TEST(DocumentWriteTest, ObjectTextUpdateBytes) {
  std::string prev_past_end = page_without_contents();
  prev_past_end.replace(prev_past_end.rfind("218"), 3, "99999");
  const ObjectWriteCase cases[] = {
      {"table trailer with /ID and /Info", page_without_contents(),
       {{3, "3 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 10 0 R >>\nendobj\n"}},
       {{10, "10 0 obj\n<< /Length 3 >>\nstream\n\nq\n\nendstream\nendobj"}},
       "3 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 10 0 R >>\nendobj\n"
       "10 0 obj\n<< /Length 3 >>\nstream\n\nq\n\nendstream\nendobj\n"
       "xref\n3 1\n0000000406 00000 n \n10 1\n0000000470 00000 n \n"
       "trailer\n<< /Size 11 /Root 1 0 R /Prev 218 /ID [<0A0B> <0C0D>] /Info 9 0 R >>\nstartxref\n"
       "523\n%%EOF\n"},
      {"stream trailer, generation 2, carriage return", generation_two_page_in_stream_xref(),
       {{3, "3 2 obj\n<< /Type /Page /Parent 2 0 R /Contents 12 0 R >>\nendobj\r"}},
       {{11, "11 0 obj\n<< /Producer (w) >>\nendobj\n"}, {12, "12 0 obj\n<< /Length 0 >>\nstream\n\nendstream\nendobj\n"}},
       "3 2 obj\n<< /Type /Page /Parent 2 0 R /Contents 12 0 R >>\nendobj\r\n"
       "11 0 obj\n<< /Producer (w) >>\nendobj\n"
       "12 0 obj\n<< /Length 0 >>\nstream\n\nendstream\nendobj\n"
       "xref\n3 1\n0000000486 00002 n \n11 2\n0000000551 00000 n \n0000000587 00000 n \n"
       "trailer\n<< /Size 13 /Root 1 0 R /Prev 262 /ID [<0A0B> <0C0D>] /Info 9 0 R /XRefStm 262 >>\n"
       "startxref\n637\n%%EOF\n"},
      // No usable cross-reference data: the repair scan's objects are listed again.
      {"previous data past the end", prev_past_end, {}, {{10, "10 0 obj\n(x)\nendobj\n"}},
       "10 0 obj\n(x)\nendobj\n"
       "xref\n1 3\n0000000009 00000 n \n0000000058 00000 n \n0000000115 00000 n \n"
       "9 2\n0000000186 00000 n \n0000000408 00000 n \n"
       "trailer\n<< /Size 11 /Root 1 0 R /Prev 99999 >>\nstartxref\n428\n%%EOF\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = open_text(c.source);
    const std::string out = as_text(doc->save_incremental_update(c.changed, c.added));
    ASSERT_GT(out.size(), c.source.size());
    EXPECT_EQ(out.substr(0, c.source.size()), c.source);
    EXPECT_EQ(out.substr(c.source.size()), c.update);
    expect_well_linked(c.source, out);
    expect_qpdf_clean(c.source, out);
    // The re-opened update reads every written object as its text gives it.
    auto reopened = open_text(out);
    for (const auto* texts : {&c.changed, &c.added}) {
      for (const auto& [num, text] : *texts) {
        const QvPdfObject obj = reopened->read_obj(num);
        EXPECT_EQ(obj.num, num);
        EXPECT_EQ(obj.dict, first_dict(text, QxDictEnd::kBracketPairs)) << "object " << num;
      }
    }
  }
}

// What the new trailer hands on from the previous one: its own /ID array, whole, and its
// own /Info reference; nothing from a nested dictionary.
TEST(DocumentWriteTest, TrailerKeysHandedOn) {
  const std::pair<const char*, const char*> cases[] = {
      {"/ID [(a]b) <0C>] /Info 9 0 R", " /ID [(a]b) <0C>] /Info 9 0 R"},
      {"/Info 9 0 R", " /Info 9 0 R"},
      {"/ID[<0A>]/Info 9 0 R", " /ID [<0A>] /Info 9 0 R"},
      {"/X << /Info 9 0 R /ID [<0A>] >>", ""},
      {"/Info << /Title (t) >> /ID (x)", ""},
  };
  for (const auto& [keys, extras] : cases) {
    SCOPED_TRACE(keys);
    const std::string source = TestPdf().obj(1, kCatalog).build("/Root 1 0 R " + std::string(keys));
    const std::string out =
        as_text(open_text(source)->save_incremental_update({}, {{5, "5 0 obj\n1\nendobj\n"}}));
    const std::string prev = "/Prev " + std::to_string(testing::last_startxref(source));
    const size_t from = out.rfind(prev) + prev.size();
    EXPECT_EQ(out.substr(from, out.find(" >>\nstartxref", from) - from), extras);
  }
}

TEST(DocumentWriteTest, ObjectTextUpdateFailures) {
  const std::map<int, std::string> one{{10, "10 0 obj\n1\nendobj\n"}};
  std::string no_startxref = page_without_contents();
  no_startxref.replace(no_startxref.rfind("startxref"), 9, "startxrefs");
  const std::string encrypted = TestPdf().obj(1, kCatalog).build("/Root 1 0 R /Encrypt 4 0 R");
  EXPECT_TRUE(open_text(page_without_contents())->save_incremental_update({}, {}).empty());
  EXPECT_TRUE(open_text(no_startxref)->save_incremental_update(one, one).empty());
  EXPECT_TRUE(open_text(encrypted)->save_incremental_update(one, one).empty());
  EXPECT_TRUE(open_text(TestPdf().obj(1, "<< >>").build(""))->save_incremental_update(one, one).empty());
  EXPECT_TRUE(open_text("")->save_incremental_update(one, one).empty());
}

// A number that only a reference names is in use too: a new object given it would become
// what the reference points at. Stream data holds no references.
TEST(DocumentWriteTest, MaxObjectId) {
  const auto with_stream = [](const std::string& data, const std::string& trailer) {
    return TestPdf().obj(1, kCatalog).obj(2, "<< /Type /Pages /Kids [] /Count 0 >>").stream(3, data).build(trailer);
  };
  const struct {
    const char* name;
    std::string source;
    int expected;
  } cases[] = {
      {"objects and /Info", page_without_contents(), 9},
      {"cross-reference stream", generation_two_page_in_stream_xref(), 10},
      {"only a catalog reference", "trailer << /Root 12 0 R >>", 12},
      {"empty", "", 0},
      {"dangling /Info", with_stream("q Q", "/Root 1 0 R /Info 21 0 R"), 21},
      {"dangling reference in an object", with_stream("q Q", "/Root 1 0 R /Foo [1 0 R 30 0 R]"), 30},
      {"reference-like stream data", with_stream("99 0 R\nendstream", "/Root 1 0 R"), 3},
      {"stream data without endstream", "1 0 obj\n<< /Length 9 >>\nstream\n77 0 R\ntrailer << /Root 1 0 R >>", 1},
      {"beyond the largest object number", with_stream("q Q", "/Root 1 0 R /Info 8388608 0 R"), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open_text(c.source)->get_max_obj_id(), c.expected);
  }
}

// --- What other readers see -------------------------------------------------------------

constexpr const char* kOldText = "BT /F1 18 Tf 20 100 Td (Old words) Tj ET";
constexpr const char* kNewText = "BT /F1 18 Tf 20 100 Td (New words) Tj ET";
constexpr const char* kTextPageDict =
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>";

// One page of text in a standard font, indexed by a table or by a stream.
std::string text_page(bool xref_stream) {
  TestPdf pdf;
  pdf.obj(1, kCatalog)
      .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, kTextPageDict)
      .stream(4, kOldText)
      .obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  return xref_stream ? pdf.build_with_xref_stream(6) : pdf.build();
}

// The page's text replaced through the object-text writer, the way insertion does it: a
// new content stream and a rewritten page dictionary.
std::string replace_text_with_objects(QvPdfDocument& doc) {
  const int stream = doc.get_max_obj_id() + 1;
  std::string page = kTextPageDict;
  page.replace(page.find("/Contents 4 0 R"), 15, "/Contents " + std::to_string(stream) + " 0 R");
  const std::string data = kNewText;
  return as_text(doc.save_incremental_update(
      {{3, "3 0 obj\n" + page + "\nendobj\n"}},
      {{stream, std::to_string(stream) + " 0 obj\n<< /Length " + std::to_string(data.size()) + " >>\nstream\n" +
                    data + "\nendstream\nendobj\n"}}));
}

std::string replace_text_with_pages(QvPdfDocument& doc) {
  return as_text(doc.save_multiple_pages_content_incremental_to_bytes({{0, bytes(kNewText)}}, {}));
}

// Both writers, on both kinds of cross-reference data, and once more on their own output:
// this reader, qpdf and pdftotext all see the new text and not the old.
TEST(DocumentWriteTest, OtherReadersSeeTheNewText) {
  const bool have_pdftotext = tool_available("pdftotext");
  for (const bool xref_stream : {false, true}) {
    for (const auto writer : {replace_text_with_objects, replace_text_with_pages}) {
      SCOPED_TRACE(std::string(xref_stream ? "stream" : "table") +
                   (writer == replace_text_with_objects ? ", object texts" : ", page contents"));
      std::string source = text_page(xref_stream);
      for (int round = 0; round < 2; ++round) {
        const std::string out = writer(*open_text(source));
        ASSERT_FALSE(out.empty());
        expect_well_linked(source, out);
        expect_qpdf_clean(source, out);
        EXPECT_EQ(as_text(open_text(out)->get_page_content(0)), std::string(kNewText) + "\n");
        if (have_pdftotext) {
          const ScratchDir dir;
          const ToolRun text = run_tool("pdftotext '" + dir.file("out.pdf", out) + "' -");
          EXPECT_EQ(text.status, 0);
          EXPECT_NE(text.output.find("New words"), std::string::npos) << text.output;
          EXPECT_EQ(text.output.find("Old words"), std::string::npos) << text.output;
        }
        source = out;
      }
    }
  }
}

// --- Files -------------------------------------------------------------------------------

TEST(DocumentWriteTest, WritesOverItsOwnSource) {
  const ScratchDir dir;
  const std::string path = dir.file("doc.pdf", text_page(false));
  auto doc = QvPdfDocument::open(path);
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(doc->save_multiple_pages_content_incremental({{0, bytes(kNewText)}}, path, {}));
  // The open document keeps reading the revision it was opened from.
  EXPECT_EQ(as_text(doc->get_page_content(0)), std::string(kOldText) + "\n");
  EXPECT_EQ(as_text(QvPdfDocument::open(path)->get_page_content(0)), std::string(kNewText) + "\n");
  // Once more from the same document: the file holds its source plus this one update.
  ASSERT_TRUE(doc->save_page_content_incremental(0, bytes("BT ET"), path));
  EXPECT_EQ(read_file(path), as_text(doc->save_multiple_pages_content_incremental_to_bytes({{0, bytes("BT ET")}}, {})));
}

TEST(DocumentWriteTest, FileWritersFailCleanly) {
  const ScratchDir dir;
  auto doc = open_text(text_page(false));
  const ByteMap page{{0, bytes(kNewText)}};
  const std::string missing_dir = dir.path("missing") + "/out.pdf";
  EXPECT_FALSE(doc->save_multiple_pages_content_incremental(page, missing_dir, {}));
  EXPECT_FALSE(doc->save_page_content_incremental(0, bytes(kNewText), missing_dir));
  EXPECT_FALSE(fs::exists(dir.path("missing")));
  EXPECT_FALSE(doc->save_multiple_pages_content_incremental(page, "", {}));
  EXPECT_FALSE(doc->save_page_content_incremental(0, bytes(kNewText), ""));

  // Refused paths and updates that cannot be made leave an existing file as it was.
  const std::string existing = dir.file("existing.pdf", "keep");
  const std::string with_nul = existing + std::string("\0.pdf", 5);
  EXPECT_FALSE(doc->save_multiple_pages_content_incremental(page, with_nul, {}));
  EXPECT_FALSE(doc->save_page_content_incremental(0, bytes(kNewText), with_nul));
  EXPECT_FALSE(doc->save_multiple_pages_content_incremental({{1, bytes("x")}}, existing, {}));
  EXPECT_FALSE(doc->save_page_content_incremental(1, bytes("x"), existing));
  EXPECT_FALSE(doc->save_page_content_incremental(-1, bytes("x"), existing));
  auto encrypted = open_text(TestPdf()
                                 .obj(1, kCatalog)
                                 .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
                                 .obj(3, "<< /Type /Page /Parent 2 0 R >>")
                                 .build("/Root 1 0 R /Encrypt 4 0 R"));
  EXPECT_FALSE(encrypted->save_multiple_pages_content_incremental(page, existing, {}));
  EXPECT_FALSE(encrypted->save_page_content_incremental(0, bytes(kNewText), existing));
  EXPECT_EQ(read_file(existing), "keep");
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(existing).parent_path()), {}), 1);
}

}  // namespace
}  // namespace QvExtract
