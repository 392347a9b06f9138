// The cross-reference reader: tables, streams, hybrids, chains and the repair scan.

#include <gtest/gtest.h>

#include "engine/document/document.h"
#include "tests/cpp/document/test_pdf.h"

namespace QvExtract {
namespace {

using testing::as_text;
using testing::big_endian;
using testing::open_text;
using testing::TestPdf;

std::string dict_of(const std::shared_ptr<QvPdfDocument>& doc, int num) { return doc->read_obj(num).dict; }

std::string entry(size_t offset, char type = 'n') {
  char line[32];
  snprintf(line, sizeof line, "%010zu 00000 %c \n", offset, type);
  return line;
}

// An incremental update: object 3 changes; the new table's /Prev names the old one.
TEST(DocumentXrefTest, NewestSectionWinsAndPrevIsFollowed) {
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog >>").obj(3, "<< /Old 1 >>").obj(4, "<< /OnlyOld 1 >>");
  const size_t first = pdf.xref();
  pdf.startxref(std::to_string(first));
  const size_t new3 = pdf.size();
  pdf.raw("3 0 obj\n<< /New 1 >>\nendobj\n");
  const size_t second = pdf.size();
  pdf.raw("xref\n3 1\n" + entry(new3) + "4 1\n" + entry(0, 'f') + "trailer\n<< /Prev " + std::to_string(first) +
          " >>\n");
  pdf.startxref(std::to_string(second));
  auto doc = open_text(pdf.text());
  EXPECT_EQ(dict_of(doc, 3), "<< /New 1 >>");
  EXPECT_EQ(dict_of(doc, 4), "<< /OnlyOld 1 >>");  // a free entry removes nothing
  EXPECT_EQ(dict_of(doc, 1), "<< /Type /Catalog >>");  // /Root from the older trailer

  // A last startxref without a number falls back to the one before it.
  auto fallback = open_text(pdf.text() + "startxref\nxyz\n%%EOF\n");
  EXPECT_EQ(dict_of(fallback, 3), "<< /New 1 >>");
}

TEST(DocumentXrefTest, PrevLoopsAndBadOffsetsEnd) {
  const std::string prevs[] = {"/Prev 0", "/Prev -1", "/Prev 999999", "/Prev 4294967296", "/XRefStm -1"};
  for (const auto& prev : prevs) {
    SCOPED_TRACE(prev);
    TestPdf pdf;
    pdf.obj(1, "<< /A 1 >>");
    const size_t at = pdf.xref(prev + " /Root 1 0 R");
    pdf.startxref(std::to_string(at));
    std::string text = pdf.text();
    // A /Prev pointing at its own section.
    if (prev == "/Prev 0") text.replace(text.find("/Prev 0"), 7, "/Prev " + std::to_string(at));
    EXPECT_EQ(dict_of(open_text(text), 1), "<< /A 1 >>");
  }
}

// Offsets are 64-bit: a /Prev of 2^32 + p lies beyond the file and does not read as p.
TEST(DocumentXrefTest, PrevBeyondFourGigabytesIsNotTruncated) {
  TestPdf pdf;
  pdf.obj(1, "<< /FromTable >>");
  pdf.raw("1 0 obj\n<< /Repaired >>\nendobj\n");
  const size_t first = pdf.xref();
  const size_t second = pdf.size();
  pdf.raw("xref\n0 0\ntrailer\n<< /Root 1 0 R /Prev " + std::to_string((uint64_t{1} << 32) + first) + " >>\n");
  pdf.startxref(std::to_string(second));
  // Nothing recorded: the repair scan takes the last header of object 1.
  EXPECT_EQ(dict_of(open_text(pdf.text()), 1), "<< /Repaired >>");
}

// Sections whose trailers nest, each opening a dictionary that closes only at the end of
// the file: a trailer ends before the next section's "trailer" keyword, so that no section
// scans all those after it, and a trailer that does not close there is none.
TEST(DocumentXrefTest, NestedTrailersAreReadInLinearTime) {
  constexpr int kSections = 20000;
  TestPdf pdf;
  pdf.obj(1, "<< /One >>");
  const size_t first = pdf.size();
  const size_t section_bytes = std::string("xref\ntrailer\n<< /Prev 0000000000 ").size();
  std::string text = pdf.text();
  for (int k = 0; k < kSections; ++k) {
    char section[64];
    snprintf(section, sizeof section, "xref\ntrailer\n<< /Prev %010zu ", first + (k + 1) * section_bytes);
    text += section;
  }
  for (int k = 0; k < kSections; ++k) text += ">> ";
  text += "\nstartxref\n" + std::to_string(first) + "\n%%EOF\n";
  auto doc = open_text(text);
  EXPECT_EQ(dict_of(doc, 1), "<< /One >>");  // no section records anything: the repair scan finds it
  // Each section pays for the stretch searched for its trailer: about the file once, where
  // a search to the end of the file would spend the whole budget.
  EXPECT_LT(doc->work_done(), 4 * text.size());
}

TEST(DocumentXrefTest, TableDetails) {
  TestPdf pdf;
  pdf.obj(1, "<< /One >>").obj(2, "<< /Two >>").obj(3, "<< /Three >>");
  const size_t at = pdf.size();
  // A count-0 subsection, an entry for object 0, an entry of type f, and a subsection
  // that announces one entry more than it has: the trailer line is used up as an entry.
  pdf.raw("xref\n5 0\n0 2\n" + entry(pdf.offset(1)) + entry(pdf.offset(1)) + "2 1\n" + entry(pdf.offset(2), 'f') +
          "3 2\n" + entry(pdf.offset(3)) + "trailer\n<< /Root 1 0 R >>\n");
  pdf.startxref(std::to_string(at));
  auto doc = open_text(pdf.text());
  EXPECT_EQ(dict_of(doc, 1), "<< /One >>");
  EXPECT_EQ(dict_of(doc, 3), "<< /Three >>");
  // Object 2 is free; with other entries recorded, no repair scan finds it either.
  EXPECT_TRUE(doc->read_obj(2).empty());
}

// Subsection numbers are taken modulo 2^32: the third entry after a first number of
// 2^63 - 1 is object 1, and no signed overflow happens on the way.
TEST(DocumentXrefTest, SubsectionNumbersWrapInThirtyTwoBits) {
  const std::pair<const char*, int> firsts[] = {{"4294967297", 0}, {"9223372036854775807", 2}};
  for (const auto& [first, position] : firsts) {
    SCOPED_TRACE(first);
    TestPdf pdf;
    pdf.raw("1 0 obj\n<< /Repaired >>\nendobj\n");
    pdf.obj(1, "<< /FromTable >>");
    const size_t at = pdf.size();
    std::string entries;
    for (int k = 0; k < 3; ++k) entries += entry(k == position ? pdf.offset(1) : 0);
    pdf.raw("xref\n" + std::string(first) + " 3\n" + entries + "trailer\n<< /Root 1 0 R >>\n");
    pdf.startxref(std::to_string(at));
    EXPECT_EQ(dict_of(open_text(pdf.text()), 1), "<< /FromTable >>");
  }
}

TEST(DocumentXrefTest, XrefFollowedByALetterIsReadAsAnObject) {
  TestPdf pdf;
  pdf.obj(1, "<< /One >>");
  const size_t at = pdf.size();
  pdf.raw("xrefs\n");
  pdf.startxref(std::to_string(at));
  // Neither a table nor a stream at the offset: nothing is recorded and the repair scan
  // finds the object.
  EXPECT_EQ(dict_of(open_text(pdf.text()), 1), "<< /One >>");
}

// A cross-reference stream without a filter, its dictionary given whole.
std::string xref_stream_object(int num, const std::string& dict, const std::string& data) {
  return std::to_string(num) + " 0 obj\n<< /Type /XRef " + dict + " /Length " + std::to_string(data.size()) +
         " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

TEST(DocumentXrefTest, StreamWidthsAndCounts) {
  TestPdf pdf;
  pdf.obj(1, "<< /One >>");
  const size_t offset1 = pdf.offset(1);
  struct Case {
    const char* name;
    std::string dict;
    std::string data;
    bool finds_one;
  };
  const Case cases[] = {
      // /W 0 2 1: every entry is type 1.
      {"no type field", "/W [0 2 1] /Index [1 1] /Root 1 0 R", big_endian(offset1, 2) + big_endian(0, 1), true},
      {"two widths", "/W [1 2] /Index [1 1] /Root 1 0 R", "\x01" + big_endian(offset1, 2), false},
      {"size gives the index", "/W [1 2 1] /Size 2 /Root 1 0 R",
       big_endian(0, 4) + "\x01" + big_endian(offset1, 2) + big_endian(0, 1), true},
      {"no index no size", "/W [1 2 1] /Root 1 0 R", "\x01" + big_endian(offset1, 2) + big_endian(0, 1), false},
      // Entries that consume nothing, and counts far beyond the data, end at once.
      {"zero widths", "/W [0 0 0] /Index [1 2000000000] /Root 1 0 R", "x", false},
      {"huge count", "/W [1 2 1] /Index [1 2000000000 5 2000000000] /Root 1 0 R",
       "\x01" + big_endian(offset1, 2) + big_endian(0, 1), true},
      // Without a type field, entries read past the data would be recorded at offset 0.
      {"huge count, no type field", "/W [0 2 1] /Index [1 2000000000] /Root 1 0 R",
       big_endian(offset1, 2) + big_endian(0, 1), true},
      {"short last field", "/W [1 2 4] /Index [1 1] /Root 1 0 R", "\x01" + big_endian(offset1, 2) + big_endian(0, 1), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestPdf copy = pdf;
    const size_t at = copy.size();
    copy.raw(xref_stream_object(9, c.dict, c.data));
    copy.startxref(std::to_string(at));
    auto doc = open_text(copy.text());
    // Entries past the data, or consuming none, are not read: recorded, each paid from the
    // budget, billions of them would spend all of it.
    EXPECT_LT(doc->work_done(), 8 * copy.size());
    // Object 1 is found either way (the repair scan takes its header too); the repair
    // scan alone also records the stream object 9.
    EXPECT_EQ(dict_of(doc, 1), "<< /One >>");
    EXPECT_EQ(doc->read_obj(9).has_stream, !c.finds_one);
  }
}

// Object numbers above 8,388,607, the PDF limit, are not indexed: a few bytes of
// compressed index could otherwise list hundreds of millions of them.
TEST(DocumentXrefTest, ObjectNumbersPastTheLimitAreNotIndexed) {
  constexpr int kLast = 8388607;
  TestPdf pdf;
  pdf.obj(1, "<< /One >>");
  const size_t one = pdf.offset(1);
  // An object stream whose header names the last number and the one past it.
  const std::string header = "8388607 0 8388608 4 ";
  pdf.stream(5, header + "[1] [2]", "/Type /ObjStm /N 2 /First " + std::to_string(header.size()));
  const size_t five = pdf.offset(5);
  const std::string rows = "\x01" + big_endian(one, 4) + big_endian(0, 1) + "\x01" + big_endian(five, 4) +
                           big_endian(0, 1) + "\x02" + big_endian(5, 4) + big_endian(0, 1) + "\x01" +
                           big_endian(one, 4) + big_endian(0, 1);
  TestPdf table = pdf, stream = pdf;
  const size_t at = table.size();
  table.raw("xref\n5 1\n" + entry(five) + "8388606 3\n" + entry(one) + entry(one) + entry(one) +
            "trailer\n<< /Root 1 0 R >>\n");
  table.startxref(std::to_string(at));
  stream.raw(xref_stream_object(9, "/W [1 4 1] /Index [1 1 5 1 8388607 2] /Root 1 0 R", rows));
  stream.startxref(std::to_string(at));
  const std::string repaired = "%PDF-1.7\n8388607 0 obj << /Last >> endobj\n8388608 0 obj << /Past >> endobj\n";
  for (const auto& text : {table.text(), stream.text(), repaired}) {
    auto doc = open_text(text);
    EXPECT_FALSE(doc->read_obj(kLast).empty());
    EXPECT_TRUE(doc->read_obj(kLast + 1).empty());
    EXPECT_EQ(doc->get_max_obj_id(), kLast);
  }
}

// A hybrid file: the newest table wins over its /XRefStm stream, which wins over /Prev.
TEST(DocumentXrefTest, HybridPrecedence) {
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog >>");
  pdf.obj(5, "<< /Five /Old >>").obj(6, "<< /Six /Old >>");
  const size_t old_table = pdf.xref();
  pdf.startxref(std::to_string(old_table));
  const size_t five_stream = pdf.size();
  pdf.raw("5 0 obj\n<< /Five /Stream >>\nendobj\n");
  const size_t six_stream = pdf.size();
  pdf.raw("6 0 obj\n<< /Six /Stream >>\nendobj\n");
  const size_t five_table = pdf.size();
  pdf.raw("5 0 obj\n<< /Five /Table >>\nendobj\n");
  const size_t stm = pdf.size();
  const std::string rows =
      "\x01" + big_endian(five_stream, 4) + big_endian(0, 1) + "\x01" + big_endian(six_stream, 4) + big_endian(0, 1);
  pdf.raw(xref_stream_object(30, "/W [1 4 1] /Index [5 2]", rows));
  const size_t table = pdf.size();
  pdf.raw("xref\n5 1\n" + entry(five_table) + "trailer\n<< /Root 1 0 R /XRefStm " + std::to_string(stm) +
          " /Prev " + std::to_string(old_table) + " >>\n");
  pdf.startxref(std::to_string(table));
  auto doc = open_text(pdf.text());
  EXPECT_EQ(dict_of(doc, 5), "<< /Five /Table >>");
  EXPECT_EQ(dict_of(doc, 6), "<< /Six /Stream >>");
  EXPECT_EQ(dict_of(doc, 1), "<< /Type /Catalog >>");
}

TEST(DocumentXrefTest, EncryptionIsNotedNotDecrypted) {
  TestPdf pdf;
  pdf.obj(1, "<< /A 1 >>");
  EXPECT_TRUE(open_text(TestPdf(pdf).build("/Root 1 0 R /Encrypt 2 0 R"))->is_encrypted());
  EXPECT_FALSE(open_text(TestPdf(pdf).build())->is_encrypted());
  // A stream at a section offset that names /Encrypt, cross-reference stream or not.
  TestPdf stream = pdf;
  const size_t at = stream.size();
  stream.raw("9 0 obj\n<< /Encrypt 3 0 R /Length 1 >>\nstream\nx\nendstream\nendobj\n").startxref(std::to_string(at));
  EXPECT_TRUE(open_text(stream.text())->is_encrypted());
}

// No cross-reference data: every header at a line start; of a number defined twice, the
// last definition that its "endobj" completes, as in an update appended to the file.
TEST(DocumentXrefTest, RepairScan) {
  const std::string text =
      "%PDF-1.7\n"
      "4 0 obj << /First >> endobj\n"
      "4 0 obj << /Second >> endobj\n"
      "5 0 obj << /Five >> endobj 6 0 obj << /Six >> endobj\n"
      "\v7 0 obj << /Seven >> endobj\n"
      "  8 0 obj << /Eight >> endobj\n"
      "9 0 obj << /Whole >> endobj\n"
      "9 0 obj << /CutShort >>\n"
      "10 0 obj << /Ten >> endobj\n"
      "11 0 obj << /CutShort >>\n";
  auto doc = open_text(text);
  EXPECT_EQ(dict_of(doc, 4), "<< /Second >>");
  EXPECT_EQ(dict_of(doc, 9), "<< /Whole >>");
  EXPECT_EQ(dict_of(doc, 11), "<< /CutShort >>");  // the only definition, complete or not
  // Cross-reference data that leads nowhere is no better than none.
  EXPECT_EQ(dict_of(open_text(text + "startxref\n99999\n%%EOF\n"), 4), "<< /Second >>");
  EXPECT_EQ(dict_of(doc, 5), "<< /Five >>");
  EXPECT_TRUE(doc->read_obj(6).empty());  // preceded on its line by "endobj"
  EXPECT_EQ(dict_of(doc, 7), "<< /Seven >>");  // vertical tab: whitespace for the header parse
  EXPECT_EQ(dict_of(doc, 8), "<< /Eight >>");
  EXPECT_EQ(open_text("")->count_pages(), 0);
}

// Three pages under a catalog, the file beginning with `start`; with `packed`, the catalog,
// the page tree and the pages sit in an object stream and a cross-reference stream indexes
// the file, so that only the index leads to them.
std::string three_pages(const std::string& start, bool packed) {
  TestPdf pdf(start);
  const std::vector<std::pair<int, std::string>> tree = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>"},
      {4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>"},
      {5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>"}};
  pdf.stream(6, "BT (x) Tj ET");
  if (packed) return pdf.object_stream(7, tree).build_with_xref_stream(8);
  for (const auto& [num, body] : tree) pdf.obj(num, body);
  return pdf.build();
}

// Bytes before the header ("%PDF-"): offsets counted from the header, as readers and this
// project's writers count them, or from the first byte, as some files have them.
TEST(DocumentXrefTest, BytesBeforeTheHeader) {
  for (const bool packed : {false, true}) {
    for (const size_t count : {1, 4, 7, 512, 1000}) {
      SCOPED_TRACE(std::to_string(count) + (packed ? " bytes, packed" : " bytes"));
      const std::string junk(count, '\0');
      for (const std::string& text : {junk + three_pages("%PDF-1.7\n", packed), three_pages(junk + "%PDF-1.7\n", packed)}) {
        auto doc = open_text(text);
        ASSERT_EQ(doc->count_pages(), 3);
        EXPECT_EQ(doc->page_object_number(2), 5);  // the page tree's pages, not text-like streams
        EXPECT_EQ(as_text(doc->get_page_content(2)), "BT (x) Tj ET\n");
      }
    }
  }
}

// An offset that leads to no header of its object, counted either way, gives way to where
// the scan finds the object: here object 3's entry names the header of object 4.
TEST(DocumentXrefTest, OffsetWithoutItsHeaderGivesWayToTheScan) {
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog >>");
  pdf.raw("3 0 obj\n<< /Three >>\nendobj\n");
  pdf.verbatim(3, "4 0 obj\n<< /Four >>\nendobj\n");
  auto doc = open_text(pdf.build());
  EXPECT_EQ(dict_of(doc, 3), "<< /Three >>");
  EXPECT_EQ(dict_of(doc, 1), "<< /Type /Catalog >>");

  // An object the scan does not find is read where its offset, counted from the header as
  // the others are, leads to the header of another (its number written wrong).
  TestPdf wrong;
  wrong.obj(1, "<< /Type /Catalog >>");
  wrong.verbatim(2, "3 0 obj\n<< /WrittenAsThree >>\nendobj\n");
  EXPECT_EQ(dict_of(open_text(std::string(7, '\0') + wrong.build()), 2), "<< /WrittenAsThree >>");
  // Nor where no header stands at all (its number damaged in place): counted from the header.
  TestPdf damaged;
  damaged.obj(1, "<< /Type /Catalog >>");
  damaged.verbatim(2, "x 0 obj\n<< /Damaged >>\nendobj\n");
  EXPECT_EQ(dict_of(open_text(std::string(1000, '\0') + damaged.build()), 2), "<< /Damaged >>");
}

// Many "obj" on one long line cost one header parse for the line, not one each.
TEST(DocumentXrefTest, RepairScanIsLinear) {
  std::string text(1 << 20, ' ');
  for (int i = 0; i < 200000; ++i) text += " obj";
  auto doc = open_text(text);
  EXPECT_EQ(doc->count_pages(), 0);
  // The stretch given to the header parse is paid: once per line is about the file's size,
  // once per "obj" would spend the whole budget.
  EXPECT_LT(doc->work_done(), 4 * text.size());
}

}  // namespace
}  // namespace QvExtract
