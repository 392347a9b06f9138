// The content reader: operators with their operands, and where inline images end, in the
// shapes other readers agree on.

#include "engine/content/content_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/content/content_limits.h"
#include "engine/document/document.h"
#include "tests/cpp/document/corpus.h"
#include "tests/cpp/document/filter_test_data.h"

namespace QvExtract {
namespace {

using namespace std::string_literals;

// Every operation as "keyword(operand count)", images as "BI[their bytes]", joined by spaces.
std::string operations(std::string_view content, const QvNamedComponents& named = nullptr) {
  QvContentReader reader(content, named);
  QvContentOperation operation;
  std::string out;
  while (reader.next(operation)) {
    if (!out.empty()) out += " ";
    out.append(operation.keyword).append("(").append(std::to_string(reader.operands().size())).append(")");
    if (!operation.image.empty()) out.append("[").append(operation.image).append("]");
  }
  return out;
}

TEST(ContentReaderTest, Operations) {
  struct Case {
    const char* name;
    std::string content;
    const char* operations;
  } cases[] = {
      {"operands before each operator", "/F1 12 Tf (A) Tj ET", "Tf(2) Tj(1) ET(0)"},
      {"NUL ends a keyword", std::string("0 -300 Td\0(A)Tj\0BT\0", 19), "Td(2) Tj(1) BT(0)"},
      {"stray delimiters skipped", "1 ) } 2 x", "x(2)"},
      {"operands at the end dropped", "q 1 2", "q(0)"},
      {"unterminated dictionary ends the stream", "q << /A 1 Q", "q(0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(operations(c.content), c.operations);
  }
}

// The text of each operation runs from its first operand through its keyword, what lies
// between included, so that it can be written back as it was.
TEST(ContentReaderTest, OperationTextAsWritten) {
  QvContentReader reader("  1 % c\n ) 2 Td\n[(A) true] TJ BI /W 1 /H 1 /BPC 8 /CS /G ID aEI q", nullptr);
  QvContentOperation operation;
  std::vector<std::string> texts;
  while (reader.next(operation)) texts.emplace_back(operation.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"1 % c\n ) 2 Td", "[(A) true] TJ", "BI /W 1 /H 1 /BPC 8 /CS /G ID aEI",
                                             "q"}));
}

TEST(ContentReaderTest, InlineImageEnds) {
  struct Case {
    const char* name;
    std::string content;
    std::string operations;
  } cases[] = {
      // Unfiltered data is as long as its size says; the first EI after it ends the image.
      {"data running straight into EI", "BI /W 4 /H 1 /BPC 8 /CS /G ID abcdEI Q", "BI(0)[BI /W 4 /H 1 /BPC 8 /CS /G ID abcdEI] Q(0)"},
      {"EI inside the data", "BI /W 5 /H 1 /BPC 8 /CS /G ID a EI EI Q", "BI(0)[BI /W 5 /H 1 /BPC 8 /CS /G ID a EI EI] Q(0)"},
      {"what follows EI read at once", "BI /W 1 /H 1 /BPC 8 /CS /G ID aEIBT", "BI(0)[BI /W 1 /H 1 /BPC 8 /CS /G ID aEI] BT(0)"},
      {"bytes after the data before EI", "BI /W 1 /H 1 /BPC 8 /CS /G ID axyEI Q", "BI(0)[BI /W 1 /H 1 /BPC 8 /CS /G ID axyEI] Q(0)"},
      {"long names, a mask, rows padded", "BI /Width 9 /Height 2 /ImageMask true ID abcdEI Q",
       "BI(0)[BI /Width 9 /Height 2 /ImageMask true ID abcdEI] Q(0)"},
      {"RGB at 16 bits", "BI /W 1 /H 1 /BPC 16 /CS /RGB ID 123456EI Q", "BI(0)[BI /W 1 /H 1 /BPC 16 /CS /RGB ID 123456EI] Q(0)"},
      {"indexed", "BI /W 2 /H 1 /BPC 8 /CS [/I /G 1 <00FF>] ID abEI Q",
       "BI(0)[BI /W 2 /H 1 /BPC 8 /CS [/I /G 1 <00FF>] ID abEI] Q(0)"},
      {"a colour space of the resources", "BI /W 1 /H 1 /BPC 8 /CS /Cs1 ID abcEI Q",
       "BI(0)[BI /W 1 /H 1 /BPC 8 /CS /Cs1 ID abcEI] Q(0)"},
      {"CR LF after ID", "BI /W 2 /H 1 /BPC 8 /CS /G ID\r\nabEI Q", "BI(0)[BI /W 2 /H 1 /BPC 8 /CS /G ID\r\nabEI] Q(0)"},
      {"run-length data to its end byte", "BI /W 4 /H 1 /BPC 8 /CS /G /F /RL ID \x03" "abcd\x80" "EI Q",
       "BI(0)[BI /W 4 /H 1 /BPC 8 /CS /G /F /RL ID \x03" "abcd\x80" "EI] Q(0)"},
      {"run-length data until it gave the image", "BI /W 4 /H 1 /BPC 8 /CS /G /F /RL ID \x03" "abcd EI Q",
       "BI(0)[BI /W 4 /H 1 /BPC 8 /CS /G /F /RL ID \x03" "abcd EI] Q(0)"},
      {"longer than the stream", "BI /W 8 /H 1 /BPC 8 /CS /G ID abcdEI Q", "BI(0)[BI /W 8 /H 1 /BPC 8 /CS /G ID abcdEI Q]"},
      // Without a length, the data ends at the first EI that stands as a keyword.
      {"no size", "BI /BPC 8 /CS /G ID aEIb EI Q", "BI(0)[BI /BPC 8 /CS /G ID aEIb EI] Q(0)"},
      {"ASCIIHex data ending in >", "BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 6162>EI Q",
       "BI(0)[BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 6162>EI] Q(0)"},
      {"filtered data", "BI /W 2 /H 1 /BPC 8 /CS /G /F /Fl ID xEI\x01 EI Q", "BI(0)[BI /W 2 /H 1 /BPC 8 /CS /G /F /Fl ID xEI\x01 EI] Q(0)"},
      // ASCII85 and ASCIIHex data run to their end marker, Flate data as far as it inflates:
      // EI and operators inside are data, and the first EI after the end closes the image.
      {"EI and delimiters inside ASCII85 data", "BI /F /A85 ID a]EI[ (s) Tj~>EI Q",
       "BI(0)[BI /F /A85 ID a]EI[ (s) Tj~>EI] Q(0)"},
      {"ASCII85 first in a filter array", "BI /Filter [/ASCII85Decode /FlateDecode] ID a EI b~> EI Q",
       "BI(0)[BI /Filter [/ASCII85Decode /FlateDecode] ID a EI b~> EI] Q(0)"},
      {"ASCII85 data running into EI", "BI /F [/A85] ID ab~>xEI Q", "BI(0)[BI /F [/A85] ID ab~>xEI] Q(0)"},
      // Decoding stopped short: the first EI keyword from there, or from the start for ASCII85
      // data with none after.
      {"a byte no ASCII85 data holds", "BI /F /A85 ID EI a{ EI Q (~>)", "BI(0)[BI /F /A85 ID EI a{ EI] Q(0)"},
      {"ASCII85 data without its end", "BI /F /A85 ID ab EI Q", "BI(0)[BI /F /A85 ID ab EI] Q(0)"},
      {"ASCIIHex data without its end", "BI /F /AHx ID 6 EI Q", "BI(0)[BI /F /AHx ID 6 EI] Q(0)"},
      {"Flate data running past the content", "BI /F /Fl ID x\x01\x00\xff\x00\x00\xff EI Q"s,
       "BI(0)[BI /F /Fl ID x\x01\x00\xff\x00\x00\xff EI Q]"s},
      {"Flate data failing after EI", "BI /F /Fl ID x\x01\x00\x01\x00\xfe\xff EI \x00 EI Q"s,
       "BI(0)[BI /F /Fl ID x\x01\x00\x01\x00\xfe\xff EI \x00 EI] Q(0)"s},
      {"ASCIIHex data running into EI", "BI /F /AHx ID 61 62>xEI Q", "BI(0)[BI /F /AHx ID 61 62>xEI] Q(0)"},
      {"Flate data holding EI", "BI /F /Fl ID x\x01\x01\x0b\x00\xf4\xff EI (x) Tj \x0e\xd3\x02\x96 EI Q"s,
       "BI(0)[BI /F /Fl ID x\x01\x01\x0b\x00\xf4\xff EI (x) Tj \x0e\xd3\x02\x96 EI] Q(0)"s},
      {"Flate data running into EI", "BI /F /FlateDecode ID x\xda" "c`\x18\x05\xc4\x02\x00\x01,\x00\x01" "EI Q"s,
       "BI(0)[BI /F /FlateDecode ID x\xda" "c`\x18\x05\xc4\x02\x00\x01,\x00\x01" "EI] Q(0)"s},
      {"LZW data holding EI", "BI /F /LZW ID \x00 EI (\x02\x02" "EI Q"s, "BI(0)[BI /F /LZW ID \x00 EI (\x02\x02" "EI] Q(0)"s},
      // Inflating is paid for by the stream's size; past that the image ends at an EI keyword.
      {"inflating within the stream's allowance",
       "BI /F /Fl ID \x78\xda\x63\x60\x18\x1e\x00\x00\x00\xc8\x00\x01" "xEI Q"s,
       "BI(0)[BI /F /Fl ID \x78\xda\x63\x60\x18\x1e\x00\x00\x00\xc8\x00\x01" "xEI] Q(0)"s},
      {"inflating past the stream's allowance",
       "BI /F /Fl ID \x78\xda\xed\xc1\x01\x0d\x00\x00\x00\xc2\xa0\xf7\x4f\x6d\x0e\x37\xa0\x00\x00\x00\x00"
       "\x00\x00\x00\x00\x00\xe0\xdf\x00\x27\x10\x00\x01" "xEI Q"s,
       "BI(0)[BI /F /Fl ID \x78\xda\xed\xc1\x01\x0d\x00\x00\x00\xc2\xa0\xf7\x4f\x6d\x0e\x37\xa0\x00\x00\x00\x00"
       "\x00\x00\x00\x00\x00\xe0\xdf\x00\x27\x10\x00\x01" "xEI Q]"s},
      // An abbreviation stands over its full name, wherever either stands.
      {"a full name after the abbreviation", "BI /F /AHx /Filter /A85 ID 61>EI Q ~> EI",
       "BI(0)[BI /F /AHx /Filter /A85 ID 61>EI] Q(0) ~(0) EI(0)"},
      {"a full name before the abbreviation", "BI /Width 3 /W 1 /H 1 /BPC 8 /CS /G ID aEIb EI Q",
       "BI(0)[BI /Width 3 /W 1 /H 1 /BPC 8 /CS /G ID aEI] b(0) EI(0) Q(0)"},
      {"an unknown colour space", "BI /W 1 /H 1 /BPC 8 /CS /Cs9 ID aEIb EI Q", "BI(0)[BI /W 1 /H 1 /BPC 8 /CS /Cs9 ID aEIb EI] Q(0)"},
      {"ID after a name that starts with ID", "BI /IDx 1 ID\r\n\xff EI Q", "BI(0)[BI /IDx 1 ID\r\n\xff EI] Q(0)"},
      {"no ID", "BI /W 1 (x) <<>>", "BI(0)[BI /W 1 (x) <<>>]"},
      {"no EI", "BI /W 1 /H 1 /BPC 8 /CS /G ID ab Q", "BI(0)[BI /W 1 /H 1 /BPC 8 /CS /G ID ab Q]"},
  };
  const QvNamedComponents named = [](std::string_view name) { return name == "Cs1" ? 3 : 0; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(operations(c.content, named), c.operations);
  }
}

// Four images, one of them ASCII85 data that holds "]EI[": no byte of any image is read as
// an operator.
TEST(ContentReaderTest, LargeInlineImageOfTheCorpus) {
  const std::filesystem::path path = testing::corpus_dir() / "qpdf/qtest/qpdf/large-inline-image.pdf";
  if (!std::filesystem::exists(path)) {
    GTEST_SKIP() << "no corpus";
  }
  const std::vector<uint8_t> content = QvPdfDocument::open(path.string())->get_page_content(0);
  const std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
  QvContentReader reader(text, nullptr);
  QvContentOperation operation;
  std::string keywords;
  while (reader.next(operation)) {
    keywords.append(operation.keyword);
    if (!operation.image.empty()) keywords.append("...").append(operation.image.substr(operation.image.size() - 2));
    keywords.append(" ");
  }
  EXPECT_EQ(keywords, "q cm BI...EI Q q cm BI...EI Q q cm BI...EI Q q cm BI...EI ");
}

// LZW data read with the early change its parameters give; with another, it does not decode
// and ends at its first EI keyword (none here).
TEST(ContentReaderTest, InlineLzwImageEarlyChange) {
  const std::vector<int> codes = testing::lzw_codes(testing::sample_text(6000));
  const struct {
    const char* parms;
    int early_change;
    bool decodes;
  } cases[] = {
      {"", 1, true},
      {"/DP << /EarlyChange 0 >>", 0, true},
      {"/DecodeParms [<< /Predictor 1 /EarlyChange 1 >>]", 1, true},
      {"/DP << /EarlyChange 0 >>", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.parms) + ", data of early change " + std::to_string(c.early_change));
    const std::string image = "BI /F [/LZW] " + std::string(c.parms) + " ID " + testing::lzw_pack(codes, c.early_change);
    EXPECT_EQ(operations(image + "xEI Q"), "BI(0)[" + image + (c.decodes ? "xEI] Q(0)" : "xEI Q]"));
  }
}

// Readers given one allowance (the runs of a page) pay from it in turn: what the first
// inflates, the second cannot, and its image runs on from where inflating stopped.
TEST(ContentReaderTest, SharedDecodeAllowance) {
  const std::string content = "BI /F /Fl ID \x78\xda\x63\x60\x18\x1e\x00\x00\x00\xc8\x00\x01" "xEI Q"s;  // 200 zeros
  uint64_t allowance = 250;
  std::string read;
  for (int i = 0; i < 2; ++i) {
    QvContentReader reader(content, nullptr, &allowance);
    QvContentOperation operation;
    while (reader.next(operation)) read.append(operation.image.empty() ? operation.keyword : "BI[...]").append(" ");
  }
  EXPECT_EQ(read, "BI[...] Q BI[...] ");
  EXPECT_EQ(allowance, 0u);
}

TEST(ContentReaderTest, OperandsBeforeAnOperatorKeepTheirArrays) {
  // A dash pattern: the array below the top keeps its items.
  QvContentReader reader("[3 1] 0 d", nullptr);
  QvContentOperation operation;
  ASSERT_TRUE(reader.next(operation));
  ASSERT_EQ(reader.operands().size(), 2u);
  EXPECT_EQ(reader.operands().from_top(1).array_items.size(), 2u);
}

// An operand as text: numbers, (strings), /names, [arrays].
std::string operand_text(const QvContentOperand& operand) {
  switch (operand.kind) {
    case QvOperandKind::number:
      return std::to_string(static_cast<int>(operand.number));
    case QvOperandKind::name:
      return std::string("/").append(operand.name);
    case QvOperandKind::string:
      return std::string("(").append(operand.string_bytes.begin(), operand.string_bytes.end()).append(")");
    case QvOperandKind::array: {
      std::string text = "[";
      for (const QvContentOperand& item : operand.array_items) {
        if (text.size() > 1) text.append(" ");
        text.append(operand_text(item));
      }
      return text.append("]");
    }
    case QvOperandKind::dictionary:
      return std::string(operand.dict_text);
  }
  return {};
}

TEST(ContentReaderTest, ArraysReadAfterOthersHoldOnlyTheirOwnItems) {
  // Each array is read where the one before lay, longer, shorter, nested or not.
  QvContentReader reader(
      "[(abc) 1 [2 (q)] /N] TJ [(x)] TJ [[1] (yz) 3 4 5] TJ [] TJ [(a) <4142> [[7]]] TJ (s) Tj [) (t)] TJ", nullptr);
  const char* expected[] = {"[(abc) 1 [2 (q)] /N]", "[(x)]", "[[1] (yz) 3 4 5]", "[]", "[(a) (AB) [[7]]]", "(s)",
                            "[(t)]"};
  QvContentOperation operation;
  for (const char* operands : expected) {
    ASSERT_TRUE(reader.next(operation));
    ASSERT_EQ(reader.operands().size(), 1u);
    EXPECT_EQ(operand_text(reader.operands().from_top(0)), operands);
  }
  EXPECT_FALSE(reader.next(operation));
}

TEST(ContentReaderTest, HeldArrayItemsAreBounded) {
  // Arrays of 100,000 numbers each, 64 of them before one operator: the oldest give their
  // items back, the newest keep theirs.
  std::string wide = "[";
  for (int i = 0; i < 100000; ++i) wide += "1 ";
  wide += "] ";
  std::string content;
  for (int i = 0; i < 64; ++i) content += wide;
  content += "TJ";
  QvContentReader reader(content, nullptr);
  QvContentOperation operation;
  ASSERT_TRUE(reader.next(operation));
  size_t held = 0;
  for (const QvContentOperand& operand : reader.operands().all()) held += operand.array_items.size();
  EXPECT_LE(held, kMaxContentArrayItems);
  EXPECT_EQ(reader.operands().from_top(0).array_items.size(), 100000u);
}

}  // namespace
}  // namespace QvExtract
