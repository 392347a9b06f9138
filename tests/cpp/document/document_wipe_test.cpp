// The page-content writers wiping what their update supersedes: every revision the source
// holds of the replaced streams and of the pages' old content streams, and nothing else.

#include <gtest/gtest.h>

#include <string>

#include "engine/document/document.h"
#include "engine/document/writers/superseded_streams.h"
#include "tests/cpp/document/test_pdf.h"
#include "tests/cpp/document/write_checks.h"

namespace QvExtract {
namespace {

using testing::as_text;
using testing::expect_qpdf_clean;
using testing::expect_well_linked;
using testing::open_text;
using testing::TestPdf;
using Bytes = std::vector<uint8_t>;
using ByteMap = std::map<int, Bytes>;

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

constexpr const char* kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
constexpr const char* kForm = "/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Filter /ASCIIHexDecode "
                              "/DecodeParms << /X 1 >>";

std::string hex(const std::string& text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out + ">";
}

// The page-content writer's update with what it supersedes wiped (content streams only).
std::string wiped(QvPdfDocument& doc, const ByteMap& pages, const ByteMap& streams) {
  std::vector<uint8_t> out = doc.save_multiple_pages_content_incremental_to_bytes(pages, streams);
  EXPECT_TRUE(doc.wipe_superseded_streams(out, pages, streams, {}));
  return as_text(out);
}

// Ends the revision: its section lists `only` (all objects when empty), chained to `prev`.
void end_revision(TestPdf& pdf, long prev, const std::vector<int>& only = {}) {
  const std::string trailer = "/Root 1 0 R" + (prev < 0 ? std::string() : " /Prev " + std::to_string(prev));
  pdf.startxref(std::to_string(pdf.xref(trailer, only)));
}

// Page 3 showing stream 4 and form 7 in two revisions each; page 5 showing stream 6, which
// holds the words of an embedded file: headers of objects 4 and 7 inside stream data.
std::string two_revisions() {
  TestPdf pdf;
  pdf.obj(1, kCatalog)
      .obj(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>")
      .obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>")
      .stream(4, "BT (SECRET-ONE) Tj ET")
      .obj(5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>")
      .stream(6, "% 4 0 obj\n4 0 obj\n<< /Length 3 >>\nstream\nKEEP\nendstream\n7 0 obj\nKEEP")
      .stream(7, hex("BT (SECRET-FORM) Tj ET"), kForm);
  const long first = static_cast<long>(pdf.size());
  end_revision(pdf, -1);
  pdf.stream(4, "BT (SECRET-TWO) Tj ET").stream(7, hex("q Q SECRET"), kForm);
  end_revision(pdf, static_cast<long>(pdf.text().find("xref", first)), {4, 7});
  return pdf.text();
}

TEST(DocumentWipeTest, EveryRevisionOfWhatTheUpdateReplaces) {
  const std::string source = two_revisions();
  auto doc = open_text(source);
  const ByteMap pages{{0, bytes("BT ET")}};
  const ByteMap forms{{7, bytes("q Q")}};
  const std::string out = wiped(*doc, pages, forms);
  ASSERT_GT(out.size(), source.size());
  // Nothing moved: the copy keeps its length and every offset.
  EXPECT_EQ(as_text(doc->save_multiple_pages_content_incremental_to_bytes(pages, forms)).size(), out.size());
  EXPECT_EQ(out.find("SECRET"), std::string::npos);
  EXPECT_EQ(out.find(hex("SECRET").substr(0, 8)), std::string::npos);
  // The old revisions read as unfiltered streams.
  EXPECT_EQ(out.substr(0, source.size()).find("/ASCIIHexDecode"), std::string::npos);
  EXPECT_EQ(out.substr(0, source.size()).find("/DecodeParms"), std::string::npos);
  // The other page's stream, headers and all, is as it was.
  EXPECT_NE(out.find("% 4 0 obj\n4 0 obj\n<< /Length 3 >>\nstream\nKEEP\nendstream\n7 0 obj\nKEEP"),
            std::string::npos);
  expect_well_linked(source, out);
  expect_qpdf_clean(source, out);

  auto now = open_text(out);
  EXPECT_EQ(as_text(now->get_page_content(0)), "BT ET\n");
  EXPECT_EQ(as_text(now->read_obj(7).stream), "q Q");
  // Each earlier revision still opens and reads its content as white space.
  for (size_t eof = out.find("%%EOF"); eof < source.size(); eof = out.find("%%EOF", eof + 1)) {
    auto earlier = open_text(out.substr(0, eof + 6));
    const std::string content = as_text(earlier->get_page_content(0));
    EXPECT_EQ(content.find_first_not_of(" \n"), std::string::npos) << content;
    EXPECT_EQ(as_text(earlier->get_page_content(1)).substr(0, 9), "% 4 0 obj");
    const std::string form = as_text(earlier->read_obj(7).stream);
    EXPECT_EQ(form.find_first_not_of(' '), std::string::npos) << form;
  }
}

TEST(DocumentWipeTest, WhatOtherPagesAndObjectsStillUse) {
  TestPdf pdf;
  pdf.obj(1, kCatalog)
      .obj(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>")
      .obj(3, "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 8 0 R 9 0 R] >>")
      .stream(4, "(SHARED) Tj")
      .obj(5, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>")
      .stream(8, "(OLD-ONLY) Tj")
      .stream(9, "(OLD-REUSED) Tj");
  const long first = static_cast<long>(pdf.size());
  end_revision(pdf, -1);
  // Page 3 now shows stream 10, and number 9 serves an image.
  pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R >>")
      .stream(10, "(NOW) Tj")
      .stream(9, "IMAGE-DATA", "/Subtype /Image /Width 1 /Height 1");
  end_revision(pdf, static_cast<long>(pdf.text().find("xref", first)), {3, 9, 10});
  const std::string source = pdf.text();

  auto doc = open_text(source);
  const std::string out = wiped(*doc, {{0, bytes("q Q")}}, {});
  EXPECT_NE(out.find("(SHARED) Tj"), std::string::npos);  // page 5 shows it
  EXPECT_EQ(out.find("(NOW) Tj"), std::string::npos);
  // What the first revision of page 3 showed, in an object nothing else names and in an
  // earlier revision of a number now used otherwise.
  EXPECT_EQ(out.find("(OLD-ONLY) Tj"), std::string::npos);
  EXPECT_EQ(out.find("(OLD-REUSED) Tj"), std::string::npos);
  EXPECT_NE(out.find("IMAGE-DATA"), std::string::npos);
  expect_qpdf_clean(source, out);
}

}  // namespace
}  // namespace QvExtract

namespace QvExtract {
namespace {

// Shapes in which a stream that only written pages drew, in some revision, escaped the wipe.
// Each source shows SECRET only there; page 0 is written.
struct ShapeCase {
  const char* name;
  std::string (*source)();
};

// Page 3 with content 4 (its object text `content`) in the first revision, and the objects
// that `second` adds in a second, whose section lists `listed`.
std::string revised(const std::string& content, void (*second)(TestPdf&), const std::vector<int>& listed) {
  TestPdf pdf;
  pdf.obj(1, kCatalog).obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>").verbatim(4, content);
  const long first = static_cast<long>(pdf.size());
  end_revision(pdf, -1);
  second(pdf);
  end_revision(pdf, static_cast<long>(pdf.text().find("xref", first)), listed);
  return pdf.text();
}

constexpr const char* kSecretStream = "4 0 obj\n<< /Length 11 >>\nstream\n(SECRET) Tj\nendstream\nendobj\n";

const ShapeCase kShapes[] = {
    {"page renumbered",
     [] {
       return revised(kSecretStream, [](TestPdf& pdf) {
         pdf.obj(2, "<< /Type /Pages /Kids [5 0 R] /Count 1 >>")
             .obj(5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>")
             .stream(6, "(NOW) Tj");
       }, {2, 5, 6});
     }},
    {"header after endobj on one line",
     [] {
       TestPdf pdf;
       pdf.obj(1, kCatalog).obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
       pdf.raw("3 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>\nendobj ");
       pdf.verbatim(4, kSecretStream);
       pdf.verbatim(3, "", static_cast<long>(pdf.text().find("3 0 obj")) - static_cast<long>(pdf.size()));
       return pdf.build();
     }},
    {"length shorter than the data",
     [] {
       return revised("4 0 obj\n<< /Length 4 >>\nstream\n(SECRET) Tj\nendstream\nendobj\n", [](TestPdf& pdf) {
         pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>").stream(5, "(NOW) Tj");
       }, {3, 5});
     }},
    {"earlier content naming the cross-reference stream",
     [] {
       TestPdf pdf;
       pdf.obj(1, kCatalog).obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
       pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 10 0 R] >>").verbatim(4, kSecretStream);
       pdf.build_with_xref_stream(10);
       const long xref_stream = static_cast<long>(pdf.offset(10));
       pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>").stream(5, "(NOW) Tj");
       end_revision(pdf, xref_stream, {3, 5});
       return pdf.text();
     }},
    {"offset of a reached object leading to a header that names another",
     [] {
       // Object 7, reached from the catalog, is listed where stream 4 stands.
       TestPdf pdf;
       pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /Extra 7 0 R >>").obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
       pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>").verbatim(4, kSecretStream);
       pdf.verbatim(7, "", static_cast<long>(pdf.offset(4)) - static_cast<long>(pdf.size()));
       return pdf.build();
     }},
};

TEST(DocumentWipeTest, StreamsOnlyWrittenPagesDrew) {
  for (const ShapeCase& c : kShapes) {
    SCOPED_TRACE(c.name);
    const std::string source = c.source();
    ASSERT_NE(source.find("SECRET"), std::string::npos);
    auto doc = open_text(source);
    const std::string out = wiped(*doc, {{0, bytes("q Q")}}, {});
    EXPECT_EQ(out.find("SECRET"), std::string::npos);
    EXPECT_EQ(as_text(open_text(out)->get_page_content(0)), "q Q\n");
  }
}

// A content stream whose "endstream" is damaged: readers end its data at the next stream's,
// over the objects in between. The wipe stops at the first of them that is still read; one
// inside the data as this reader ends it (by its /Length) cannot be spared, and nothing is
// wiped.
TEST(DocumentWipeTest, StreamRunningOverObjectsStillRead) {
  TestPdf spared;
  spared.stream(4, "BT (SECRET) Tj ET").obj(1, kCatalog).obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  spared.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>").stream(5, "(OTHER)");
  std::string source = spared.build();
  source.replace(source.find("endstream"), 9, "endstreaX");
  auto doc = open_text(source);
  const std::string out = wiped(*doc, {{0, bytes("q Q")}}, {});
  EXPECT_EQ(out.find("SECRET"), std::string::npos);
  EXPECT_NE(out.find(kCatalog), std::string::npos);
  EXPECT_EQ(as_text(open_text(out)->get_page_content(0)), "q Q\n");

  TestPdf inside;
  inside.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>").obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  const std::string catalog = "1 0 obj\n" + std::string(kCatalog) + "\nendobj\n";
  inside.verbatim(4, "4 0 obj\n<< /Length " + std::to_string(18 + catalog.size()) + " >>\nstream\nBT (SECRET) Tj ET\n");
  inside.verbatim(1, catalog).raw("endstream\nendobj\n");
  auto doc_inside = open_text(inside.build());
  const QvSupersededStreams superseded = doc_inside->find_superseded_streams({0}, {}, {});
  EXPECT_TRUE(superseded.live_object_inside);
  std::vector<uint8_t> update = doc_inside->save_multiple_pages_content_incremental_to_bytes({{0, bytes("q Q")}}, {});
  EXPECT_FALSE(doc_inside->wipe_superseded_streams(update, superseded));
}

// Every section chained to all before it: each revision reads the whole chain below it, so
// that wiping them all costs the square of the sections.
std::string many_revisions(int count) {
  TestPdf pdf;
  pdf.obj(1, kCatalog).obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>").stream(4, "(OLD) Tj");
  long prev = -1;
  for (int i = 0; i < count; ++i) {
    const long at = static_cast<long>(pdf.size());
    end_revision(pdf, prev, i == 0 ? std::vector<int>() : std::vector<int>{3, 4});
    prev = static_cast<long>(pdf.text().find("xref", at));
  }
  return pdf.text();
}

// Each call has a budget of its own: a wipe leaves the document's budget, and so every
// later call, as it found them; one that cannot finish says so.
TEST(DocumentWipeTest, EachCallHasItsOwnBudget) {
  const std::string source = two_revisions();
  auto doc = open_text(source);
  const ByteMap pages{{0, bytes("BT ET")}};
  const std::string first = wiped(*doc, pages, {});
  const uint64_t work = doc->work_done();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(wiped(*doc, pages, {}), first);
  EXPECT_EQ(doc->work_done(), work);

  auto large = open_text(many_revisions(20000));
  std::vector<uint8_t> out = large->save_multiple_pages_content_incremental_to_bytes(pages, {});
  ASSERT_FALSE(out.empty());
  EXPECT_FALSE(large->wipe_superseded_streams(out, pages, {}, {}));
  auto small = open_text(many_revisions(20));
  out = small->save_multiple_pages_content_incremental_to_bytes(pages, {});
  EXPECT_TRUE(small->wipe_superseded_streams(out, pages, {}, {}));
}

}  // namespace
}  // namespace QvExtract
