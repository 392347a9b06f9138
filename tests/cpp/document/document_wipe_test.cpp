// The page-content writers wiping what their update supersedes: every revision the source
// holds of the replaced streams and of the pages' old content streams, and nothing else.

#include <gtest/gtest.h>

#include <string>

#include "engine/document/document.h"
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
  const std::string out = as_text(doc->save_multiple_pages_content_incremental_to_bytes(
      pages, forms, QvSupersededStreams::kWiped));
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
  const std::string out = as_text(
      doc->save_multiple_pages_content_incremental_to_bytes({{0, bytes("q Q")}}, {}, QvSupersededStreams::kWiped));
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
