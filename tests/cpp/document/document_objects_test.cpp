// Reading objects: byte offsets, stream extents, /Length, object streams.

#include <gtest/gtest.h>

#include <array>

#include "engine/document/document.h"
#include "tests/cpp/document/test_pdf.h"

namespace QvExtract {
namespace {

using testing::as_text;
using testing::open_text;
using testing::TestPdf;

struct StreamCase {
  const char* name;
  std::string object_text;  // object 12, written verbatim
  bool has_stream;
  std::string stream;
};

// Object 7 holds the number 42; object 8 has an empty body.
TEST(DocumentObjectsTest, StreamExtent) {
  const std::string data42(42, 'x');
  const StreamCase cases[] = {
      {"crlf", "<< /Length 3 >>\nstream\r\nabc\nendstream", true, "abc"},
      {"lf", "<< /Length 3 >>\nstream\nabc\nendstream", true, "abc"},
      {"cr", "<< /Length 3 >>\nstream\rabc\nendstream", true, "abc"},
      {"space kept", "<< /Length 4 >>\nstream abc\nendstream", true, " abc"},
      {"zero length runs to endstream", "<< /Length 0 >>\nstream\nabc\r\nendstream", true, "abc\r\n"},
      {"indirect length", "<< /Length 7 0 R >>\nstream\n" + data42 + "\nendstream", true, data42},
      {"length1 passed over", "<< /Length1 100 /Length 3 >>\nstream\nabc\nendstream", true, "abc"},
      {"self reference is a direct length", "<< /Length 12 0 R >>\nstream\n0123456789ab\nendstream", true,
       "0123456789ab"},
      {"no length", "<< >>\nstream\nabc\nendstream", true, "abc\n"},
      {"negative length", "<< /Length -5 >>\nstream\nabc\nendstream", true, "abc\n"},
      {"length past the end", "<< /Length 99999 >>\nstream\nabc\nendstream", true, "abc\n"},
      {"missing length object", "<< /Length 30 0 R >>\nstream\nabc\nendstream", true, "abc\n"},
      // An unusable length ends the data at "endstream"; an empty body gives no length,
      // not the first number of the rest of the file.
      {"empty length object", "<< /Length 8 0 R >>\nstream\nabc\nendstream", true, "abc\n"},
      {"no length, no endstream", "<< >>\nstream\nabc", true, "abc\n"},  // up to the "endobj"
      // A length that "endstream" does not follow gives way to the "endstream" there is.
      {"short length", "<< /Length 2 >>\nstream\nabc\nendstream", true, "abc\n"},
      {"long length", "<< /Length 20 >>\nstream\nabc\nendstream", true, "abc\n"},
      {"short length, no endstream", "<< /Length 2 >>\nstream\nabc", true, "ab"},
      {"endobj before stream", "<< /Length 3 >>\nendobj\nstream\nabc\nendstream", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestPdf pdf;
    pdf.obj(7, " 42 ").verbatim(8, "8 0 obj endobj\n").obj(12, c.object_text);
    const QvPdfObject obj = open_text(pdf.build())->read_obj(12);
    EXPECT_EQ(obj.has_stream, c.has_stream);
    EXPECT_EQ(as_text(obj.stream), c.stream);
  }
}

// Without its "endobj", an object ends where the next object's header ("N G obj")
// starts: it must not run through every object after it, or a file of objects without
// "endobj" costs the square of its size in memory once they are read.
TEST(DocumentObjectsTest, ObjectWithoutEndobjEndsAtTheNextHeader) {
  struct Case {
    const char* name;
    std::string object_text;  // object 12, then "13 0 obj" and the rest
    std::string body;
    bool has_stream;
    std::string stream;
  };
  const Case cases[] = {
      {"no endobj", "<< /K (a 1 0 objection) >>\n", "<< /K (a 1 0 objection) >>\n", false, ""},
      {"header on the same line", "<< /K 1 >> ", "<< /K 1 >> ", false, ""},
      {"missing length", "<< >>\nstream\nabc\n", "<< >>\nstream\nabc\n", true, "abc\n"},
      {"zero length, endstream only later", "<< /Length 0 >>\nstream\nabc\n", "<< /Length 0 >>\nstream\nabc\n", false,
       ""},
      // A valid length is kept whatever the data hold.
      {"length over a header", "<< /Length 12 >>\nstream\n\n1 0 obj x\n\nendstream\nendobj\n",
       "<< /Length 12 >>\nstream\n\n1 0 obj x\n\nendstream\n", true, "\n1 0 obj x\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestPdf pdf;
    pdf.verbatim(12, "12 0 obj\n" + c.object_text);
    pdf.verbatim(13, "13 0 obj\n<< /Length 1 >>\nstream\nx\nendstream\nendobj\n");
    auto doc = open_text(pdf.build());
    const QvPdfObject obj = doc->read_obj(12);
    EXPECT_EQ(obj.body, c.body);
    EXPECT_EQ(obj.has_stream, c.has_stream);
    EXPECT_EQ(as_text(obj.stream), c.stream);
    EXPECT_EQ(as_text(doc->read_obj(13).stream), "x");
  }

  // Ten thousand objects without "endobj", found by the repair scan: their texts do not overlap.
  std::string text = "%PDF-1.7\n";
  for (int k = 1; k <= 10000; ++k) text += std::to_string(k) + " 0 obj << /K " + std::to_string(k) + " >>\n";
  auto doc = open_text(text);
  size_t total = 0;
  for (int k = 1; k <= 10000; ++k) total += doc->read_obj(k).body.size();
  EXPECT_LT(total, text.size());
  EXPECT_EQ(doc->read_obj(7).dict, "<< /K 7 >>");
}

TEST(DocumentObjectsTest, ZeroLengthWithoutEndstreamHasNoStream) {
  // No cross-reference data: the repair scan finds the header.
  const QvPdfObject obj = open_text("%PDF-1.7\n12 0 obj\n<< /Length 0 /K 1 >>\nstream\nabc")->read_obj(12);
  EXPECT_FALSE(obj.has_stream);
  EXPECT_EQ(obj.dict, "<< /Length 0 /K 1 >>");
}

TEST(DocumentObjectsTest, OffsetsAndHeaders) {
  TestPdf pdf;
  pdf.raw(std::string(20, ' '));
  pdf.verbatim(12, "12 0 obj\n<< /A 1 >>\nendobj\n", -10);  // offset 10 bytes early
  pdf.verbatim(14, "13 0 obj\n<< /B 2 >>\nendobj\n");         // another object's header
  pdf.raw(std::string(200, ' '));
  pdf.verbatim(15, "15 0 obj\n<< /C 3 >>\nendobj\n", -140);  // "obj" more than 128 bytes on
  pdf.verbatim(16, "16 0 obj endobj\n");
  auto doc = open_text(pdf.build());
  EXPECT_EQ(doc->read_obj(12).dict, "<< /A 1 >>");
  const QvPdfObject other = doc->read_obj(14);
  EXPECT_EQ(other.num, 13);
  EXPECT_EQ(other.dict, "<< /B 2 >>");
  EXPECT_EQ(doc->read_obj(14).num, 13);  // cached under 14
  const QvPdfObject missing = doc->read_obj(15);
  EXPECT_EQ(missing.num, 15);
  EXPECT_TRUE(missing.empty());
  EXPECT_EQ(doc->read_obj(16).body, "");
  EXPECT_TRUE(doc->read_obj(99).empty());
}

// Chains and loops of indirect lengths end at the read-depth cap instead of the stack.
TEST(DocumentObjectsTest, LengthChainsAreBounded) {
  TestPdf pdf;
  constexpr int kChain = 5000;
  for (int i = 1; i <= kChain; ++i) {
    pdf.obj(i, "<< /Length " + std::to_string(i + 1) + " 0 R >>\nstream\n7\nendstream");
  }
  pdf.obj(kChain + 1, "<< /Length 1 0 R >>\nstream\nabc\nendstream");  // back to the start
  auto doc = open_text(pdf.build());
  EXPECT_TRUE(doc->read_obj(1).has_stream);
  EXPECT_TRUE(doc->read_obj(kChain).has_stream);
}

// An object stream without a filter: header "10 0 11 30", /First F.
std::string object_stream(const std::string& header, const std::vector<std::string>& members, int n) {
  std::string payload;
  for (const auto& m : members) payload += m;
  const std::string data = header + payload;
  return "<< /Type /ObjStm /N " + std::to_string(n) + " /First " + std::to_string(header.size()) + " /Length " +
         std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A cross-reference stream without a filter: W [1 4 2]; rows of (type, field2, field3).
std::string xref_stream(const std::vector<std::array<uint64_t, 3>>& rows, const std::string& index,
                        const std::string& extra = "/Root 1 0 R") {
  std::string data;
  for (const auto& row : rows) {
    data.push_back(static_cast<char>(row[0]));
    for (int i = 3; i >= 0; --i) data.push_back(static_cast<char>(row[1] >> (8 * i)));
    for (int i = 1; i >= 0; --i) data.push_back(static_cast<char>(row[2] >> (8 * i)));
  }
  return "<< /Type /XRef /W [1 4 2] /Index [" + index + "] " + extra + " /Length " + std::to_string(data.size()) +
         " >>\nstream\n" + data + "\nendstream";
}

TEST(DocumentObjectsTest, ObjectStreams) {
  TestPdf pdf;
  const std::string member10 = "<< /Ten 10 >>" + std::string(17, ' ');
  pdf.obj(5, object_stream("10 0 11 30 10 30 ", {member10, " << /Eleven 11 >> "}, 3));
  pdf.obj(6, object_stream("20 0 ", {"<< /Twenty 20 >>"}, 0));   // bad /N
  pdf.obj(8, object_stream("40 0 ", {"<< /Forty 40 >>"}, 1));
  const std::string section = xref_stream(
      {{1, pdf.offset(5), 0}, {1, pdf.offset(6), 0}, {1, pdf.offset(8), 0}, {2, 5, 0}, {2, 5, 1}, {2, 6, 0},
       {2, 5, 7}, {2, 8, 9}, {2, uint64_t{1} << 31, 0}},
      "5 2 8 1 10 2 20 1 30 1 40 1 50 1");
  const size_t at = pdf.size();
  pdf.obj(9, section).startxref(std::to_string(at));
  auto doc = open_text(pdf.text());
  // Object 10 is listed twice: its last pair wins, so it reads from offset 30.
  EXPECT_EQ(doc->read_obj(10).dict, "<< /Eleven 11 >>");
  EXPECT_EQ(doc->read_obj(11).body, "<< /Eleven 11 >>");
  EXPECT_TRUE(doc->read_obj(20).empty());  // /N 0
  EXPECT_TRUE(doc->read_obj(30).empty());  // not in its stream's header
  EXPECT_EQ(doc->read_obj(40).dict, "<< /Forty 40 >>");  // index 9 is wrong: found by number
  EXPECT_TRUE(doc->read_obj(50).empty());  // stream number 2^31 ignored
}

TEST(DocumentObjectsTest, ObjectStreamLengthInsideItself) {
  // The object stream's /Length lives in the stream itself: the load must end.
  TestPdf pdf;
  pdf.obj(5, "<< /Type /ObjStm /N 1 /First 5 /Length 10 0 R >>\nstream\n10 0 42\nendstream");
  const std::string section = xref_stream({{1, pdf.offset(5), 0}, {2, 5, 0}}, "5 1 10 1");
  const size_t at = pdf.size();
  pdf.obj(9, section).startxref(std::to_string(at));
  auto doc = open_text(pdf.text());
  EXPECT_TRUE(doc->read_obj(5).has_stream);
  doc->read_obj(10);
}

// An object stream that does not load, whose decode parameters are ten members of its
// own: each of them would load the stream again, ten times as many at each level, until
// the read-depth cap. A stream is loaded once; a failed load is not tried again.
TEST(DocumentObjectsTest, FailedObjectStreamLoadIsNotRepeated) {
  TestPdf pdf;
  std::string parms;
  for (int n = 10; n < 20; ++n) parms += std::to_string(n) + " 0 R ";
  pdf.obj(5, "<< /Type /ObjStm /N 1 /First 4 /Filter /AHx /DecodeParms [" + parms + "] /Length 2 >>\nstream\n"
             "zz\nendstream");
  std::vector<std::array<uint64_t, 3>> rows{{1, pdf.offset(5), 0}};
  for (uint64_t i = 0; i < 10; ++i) rows.push_back({2, 5, i});
  const std::string section = xref_stream(rows, "5 1 10 10");
  const size_t at = pdf.size();
  pdf.obj(9, section).startxref(std::to_string(at));
  auto doc = open_text(pdf.text());
  EXPECT_TRUE(doc->read_obj(10).empty());
  EXPECT_TRUE(doc->read_obj(19).empty());
  // One load reads the file about once; the reloads would spend the whole budget.
  EXPECT_LT(doc->work_done(), 8 * pdf.size());
}

TEST(DocumentObjectsTest, OffsetWinsOverObjectStream) {
  TestPdf pdf;
  pdf.obj(5, object_stream("3 0 4 12 ", {"<< /InStm >>", "<< /InStm4 >>"}, 2));
  pdf.obj(3, "<< /AtOffset >>");
  pdf.verbatim(4, "4 0 obj endobj\n");
  const std::string section = xref_stream({{1, pdf.offset(3), 0}, {1, pdf.offset(4), 0}, {1, pdf.offset(5), 0}},
                                          "3 3");
  const size_t at = pdf.size();
  pdf.obj(9, section);
  const std::string compressed = xref_stream({{2, 5, 0}, {2, 5, 1}}, "3 2", "/Prev " + std::to_string(at));
  const size_t at2 = pdf.size();
  pdf.obj(10, compressed).startxref(std::to_string(at2));
  auto doc = open_text(pdf.text());
  // The newer section places both in the object stream; a byte offset still wins,
  // unless the object found there is empty.
  EXPECT_EQ(doc->read_obj(3).dict, "<< /AtOffset >>");
  EXPECT_EQ(doc->read_obj(4).dict, "<< /InStm4 >>");
}

}  // namespace
}  // namespace QvExtract
