#include "engine/document/filters/stream_filter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/cpp/document/filter_test_data.h"
#include "tests/cpp/document/test_pdf.h"

namespace QvExtract {
namespace {

using namespace testing;  // the filter test data

// /Filter names and abbreviations, /DecodeParms and /DP, and the parameters they carry.
TEST(StreamFilterTest, NamesAndParameters) {
  const std::string rows_png = lzw_pack(lzw_codes(kPngRows), 1);
  const std::string tiff = lzw_pack(lzw_codes(kTiffRows), 1);
  const FilterCase cases[] = {
      {"no filter", "/Length 3", "abc", "abc"},
      {"indirect filter", "/Filter 12 0 R", "abc", "abc"},
      {"longer key", "/FilterX /ASCIIHexDecode", "41>", "41>"},
      {"hex abbreviated array", "/Filter[/AHx]", "61 62>", "ab"},
      {"dp abbreviation", "/Filter /LZW /DP << /Predictor 12 /Columns 3 >>", rows_png, kPngDecoded},
      {"dp ignored beside DecodeParms", "/Filter /LZW /DecodeParms << >> /DP << /Predictor 12 /Columns 3 >>",
       rows_png, kPngRows},
      {"bpc overrides", "/Filter /LZW /DecodeParms << /Predictor 2 /BitsPerComponent 8 /BPC 4 /Colors 2 /Columns 6 >>",
       tiff, std::string("\x01\x03\x06\x07\x08\x09\x05\x0a\x0f\x10\x11\x12", 12)},
      {"colors 0 counts as 1", "/Filter /LZW /DecodeParms << /Predictor 2 /Colors 0 /Columns 12 >>", tiff,
       std::string("\x01\x03\x06\x07\x08\x09\x0e\x13\x18\x19\x1a\x1b", 12)},
  };
  expect_decoded(cases);
}

TEST(StreamFilterTest, ParametersPairWithTheirFilter) {
  // Hex-encoded LZW data whose rows only decode right with the TIFF predictor.
  const std::string lzw = lzw_pack(lzw_codes(std::string("\x01\x02\x03\x01\x01\x01\x05\x05\x05\x01\x01\x01", 12)), 1);
  std::string hex;
  for (unsigned char c : lzw) {
    char pair[3];
    snprintf(pair, sizeof pair, "%02X", c);
    hex += pair;
  }
  hex += ">";
  const std::string expected("\x01\x02\x03\x02\x03\x04\x05\x05\x05\x06\x06\x06", 12);
  EXPECT_EQ(decode(hex, "/Filter [/AHx /LZW] /DecodeParms [null << /Predictor 2 /Colors 3 /Columns 2 >>]"), expected);
  // One entry belongs to the first filter only.
  EXPECT_NE(decode(hex, "/Filter [/AHx /LZW] /DecodeParms << /Predictor 2 /Colors 3 /Columns 2 >>"), expected);
}

// A /Filter given by reference is followed in the document, like the other values of a
// stream's dictionary; without a document the stream stays as it is.
TEST(StreamFilterTest, IndirectFilter) {
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog >>").obj(12, "[/AHx]").obj(13, "/AHx").obj(14, "<< /A 1 >>");
  const auto doc = open_text(pdf.build());
  const struct {
    const char* dict;
    const char* expected;
  } cases[] = {
      {"/Filter 12 0 R", "ab"},
      {"/Filter 13 0 R", "ab"},
      {"/Filter 14 0 R", "61 62>"},
      {"/Filter 99 0 R", "61 62>"},
  };
  for (const auto& c : cases) EXPECT_EQ(as_text(decode_stream(bytes("61 62>"), c.dict, doc.get())), c.expected) << c.dict;
}

// The filters ask of a document only the objects that indirect values name, through the
// resolver: a stub stands in for it.
TEST(StreamFilterTest, IndirectValuesThroughTheResolver) {
  class Objects final : public QvObjectResolver {
   public:
    std::vector<int> asked;
    std::string resolved_dict(int num) override {
      asked.push_back(num);
      return num == 20 ? "<< /Predictor 12 /Columns 3 >>" : "";
    }
    std::string resolved_body(int num) override {
      asked.push_back(-num);
      return num == 21 ? "[/LZW]" : "";
    }
  };
  const std::string rows_png = lzw_pack(lzw_codes(kPngRows), 1);
  const struct {
    const char* dict;
    std::vector<int> asked;  // dictionaries by number, bodies by minus their number
  } cases[] = {
      {"/Filter 21 0 R /DecodeParms 20 0 R", {-21, 20}},
      {"/Filter /LZW /DecodeParms [20 0 R]", {20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    Objects objects;
    EXPECT_EQ(as_text(decode_stream(bytes(rows_png), c.dict, &objects)), kPngDecoded);
    EXPECT_EQ(objects.asked, c.asked);
  }
}

}  // namespace
}  // namespace QvExtract
