#include "engine/document/stream_filters.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/document/limits.h"
#include "engine/document/work_budget.h"
#include "tests/cpp/document/deflate_writer.h"
#include "tests/cpp/document/test_pdf.h"

namespace QvExtract {
namespace {

using testing::as_text;

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string decode(const std::string& raw, const std::string& dict) {
  return as_text(decode_stream(bytes(raw), dict, nullptr));
}

// LZW codes for `data`, one entry added per code as the decoder does.
std::vector<int> lzw_codes(const std::string& data) {
  std::map<std::string, int> table;
  for (int i = 0; i < 256; ++i) table[std::string(1, static_cast<char>(i))] = i;
  int next = 258;
  std::vector<int> codes{256};
  std::string w;
  for (char c : data) {
    if (table.count(w + c)) {
      w += c;
      continue;
    }
    codes.push_back(table[w]);
    if (next < 4096) table[w + c] = next++;
    w = std::string(1, c);
  }
  if (!w.empty()) codes.push_back(table[w]);
  codes.push_back(257);
  return codes;
}

// Packs codes most significant bit first, widening them when the decoder would.
std::string lzw_pack(const std::vector<int>& codes, int early_change) {
  std::string out;
  uint64_t buffer = 0;
  int bits = 0, width = 9, next = 258;
  bool previous = false;
  for (int code : codes) {
    buffer = (buffer << width) | static_cast<uint64_t>(code);
    bits += width;
    while (bits >= 8) out.push_back(static_cast<char>(buffer >> (bits -= 8)));
    if (code == 256) {
      width = 9;
      next = 258;
      previous = false;
      continue;
    }
    if (previous && next <= 4095 && ++next == (1 << width) - early_change && width <= 11) ++width;
    previous = true;
  }
  if (bits) out.push_back(static_cast<char>(buffer << (8 - bits)));
  return out;
}

// `data` as one final stored Deflate block: Flate data that any prefix of reads plainly.
std::string stored_deflate(const std::string& data) {
  const size_t n = data.size();
  const char header[5] = {1, static_cast<char>(n & 0xFF), static_cast<char>(n >> 8), static_cast<char>(~n & 0xFF),
                          static_cast<char>((~n >> 8) & 0xFF)};
  return std::string(header, 5) + data;
}

std::string sample_text(size_t n) {
  std::string s;
  uint32_t x = 12345;
  while (s.size() < n) {
    x = x * 1103515245 + 12345;
    s.push_back(static_cast<char>('a' + (x >> 16) % 7));
  }
  return s;
}

struct FilterCase {
  const char* name;
  std::string dict;
  std::string raw;
  std::string expected;  // empty: the chain fails
};

TEST(StreamFiltersTest, Chains) {
  // PNG rows of types None, Sub, Up, Average and Paeth.
  const std::string png_rows("\x00\x01\x02\x03\x01\x01\x02\x03\x02\x01\x01\x01\x03\x04\x04\x04\x04\x01\x02\x03", 20);
  const std::string png_decoded("\x01\x02\x03\x01\x03\x06\x02\x04\x07\x05\x08\x0b\x06\x0a\x0e", 15);
  const std::string rows_png = lzw_pack(lzw_codes(png_rows), 1);
  const std::string tiff = lzw_pack(lzw_codes(std::string("\x01\x02\x03\x01\x01\x01\x05\x05\x05\x01\x01\x01", 12)), 1);
  const FilterCase cases[] = {
      {"no filter", "/Length 3", "abc", "abc"},
      {"indirect filter", "/Filter 12 0 R", "abc", "abc"},
      {"longer key", "/FilterX /ASCIIHexDecode", "41>", "41>"},
      {"unsupported", "/Filter /DCTDecode", "abc", ""},
      {"unsupported later", "/Filter [/AHx /DCTDecode]", "41>", ""},
      {"crypt", "/Filter /Crypt", "abc", ""},
      {"hex", "/Filter /ASCIIHexDecode", "41 42 4>", "AB@"},
      {"hex abbreviated array", "/Filter[/AHx]", "61 62>", "ab"},
      {"hex whitespace only", "/Filter /AHx", "  \n", ""},
      {"a85", "/Filter /ASCII85Decode", "<~87cURD]j7BEbo7~>", "Hello world"},
      {"a85 z", "/Filter /A85", "<~z~>", std::string(4, '\0')},
      {"a85 two digits", "/Filter /A85", "<~!!~>", std::string(1, '\0')},
      {"a85 one digit", "/Filter /A85", "<~!~>", ""},
      {"a85 z in group", "/Filter /A85", "<~!z~>", ""},
      {"a85 bare prefix", "/Filter /A85", "<~", ""},
      {"run length", "/Filter /RunLengthDecode", "\xFE" "A\x80", "AAA"},
      {"run length literal", "/Filter /RL", std::string("\x02xyz\x80", 5), "xyz"},
      {"run length truncated", "/Filter /RL", "\x05" "ab", ""},
      {"hex then a85", "/Filter [ /AHx /A85 ]", "3C7E7A7E3E>", std::string(4, '\0')},
      {"lzw bare end", "/Filter /LZWDecode", lzw_pack({256, 257}, 1), ""},
      {"lzw invalid code", "/Filter /LZW", lzw_pack({256, 300, 257}, 1), ""},
      {"png predictor", "/Filter /LZWDecode /DecodeParms << /Predictor 15 /Columns 3 >>", rows_png, png_decoded},
      {"png predictor row length", "/Filter /LZW /DecodeParms << /Predictor 12 /Columns 5 >>", rows_png, ""},
      {"png row type 5", "/Filter /LZW /DecodeParms << /Predictor 12 /Columns 3 >>",
       lzw_pack(lzw_codes(std::string("\x05\x01\x02\x03", 4)), 1), ""},
      {"dp abbreviation", "/Filter /LZW /DP << /Predictor 12 /Columns 3 >>", rows_png, png_decoded},
      {"dp ignored beside DecodeParms", "/Filter /LZW /DecodeParms << >> /DP << /Predictor 12 /Columns 3 >>",
       rows_png, png_rows},
      {"tiff predictor", "/Filter /LZW /DecodeParms << /Predictor 2 /Colors 3 /Columns 2 >>", tiff,
       std::string("\x01\x02\x03\x02\x03\x04\x05\x05\x05\x06\x06\x06", 12)},
      {"bpc overrides", "/Filter /LZW /DecodeParms << /Predictor 2 /BitsPerComponent 8 /BPC 4 /Colors 2 /Columns 6 >>",
       tiff, std::string("\x01\x03\x06\x07\x08\x09\x05\x0a\x0f\x10\x11\x12", 12)},
      // Bits per row in 32-bit arithmetic: (2^31 - 1)^3 wraps to 2^31 - 1, a row longer than the data.
      {"row bits wrap", "/Filter /Fl /DecodeParms << /Predictor 2 /Colors 2147483647 /BPC 2147483647 "
       "/Columns 2147483647 >>", "xy", ""},
      {"colors 0 counts as 1", "/Filter /LZW /DecodeParms << /Predictor 2 /Colors 0 /Columns 12 >>", tiff,
       std::string("\x01\x03\x06\x07\x08\x09\x0e\x13\x18\x19\x1a\x1b", 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.raw, c.dict), c.expected);
  }
}

// Each RunLength step turns 0x81 0x81 into 128 bytes 0x81; FlateDecode passes them through.
// The steps of one chain share one output budget of twice what a single step may produce.
TEST(StreamFiltersTest, ChainsShareOneOutputBudget) {
  std::string passes;
  for (int i = 0; i < 14; ++i) passes += " /Fl";
  // 2 bytes, then 128, 8 KiB, 512 KiB and 32 MiB: 15 steps of 32 MiB stay within 512 MiB.
  EXPECT_EQ(decode("\x81\x81", "/Filter [/RL /RL /RL /RL" + passes + "]").size(), size_t{32} << 20);
  EXPECT_TRUE(decode("\x81\x81", "/Filter [/RL /RL /RL /RL" + passes + " /Fl]").empty());
}

// A pass over data that inflates past the ratio cap writes 1024 times its size before it
// gives up, and that counts: 64 passes fit the chain's budget, 65 do not. Passes that
// counted only what they kept would let a chain inflate that much once per step.
TEST(StreamFiltersTest, FailedInflationsCountTowardsTheChainBudget) {
  const std::vector<unsigned char> past_ratio = testing::zeros_stream(8159 * 1024 + 1, 8159);
  const std::vector<uint8_t> raw(past_ratio.begin(), past_ratio.end());
  std::string passes;
  for (int i = 0; i < 64; ++i) passes += " /Fl";
  EXPECT_TRUE(decode_stream(raw, "/Filter [" + passes + "]", nullptr) == raw);
  EXPECT_TRUE(decode_stream(raw, "/Filter [" + passes + " /Fl]", nullptr).empty());
}

struct BudgetCase {
  const char* name;
  std::string raw;
  std::string dict;
  uint64_t budget;
  std::string expected;
  uint64_t left;
};

// A document's own decoding pays for what its steps write, kept or not, and for the copy
// of unfiltered bytes; past its budget the result is empty.
TEST(StreamFiltersTest, DecodingWithinADocumentBudget) {
  const std::string text(100, 't');
  const BudgetCase cases[] = {
      {"flate at the budget", stored_deflate(text), "/Filter /Fl", 100, text, 0},
      {"flate past the budget", stored_deflate(text), "/Filter /Fl", 99, "", 0},
      {"no filter at the budget", "abcde", "", 5, "abcde", 0},
      {"no filter past the budget", "abcde", "", 4, "", 4},
      {"unsupported", "abcde", "/Filter /DCTDecode", 4, "", 4},
      {"chain", "74 74>", "/Filter [/AHx /RL]", 10, "", 8},  // RunLength of "tt" is cut short
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.name);
    QvWorkBudget budget(c.budget);
    EXPECT_EQ(as_text(decode_stream(bytes(c.raw), c.dict, nullptr, budget)), c.expected);
    EXPECT_EQ(budget.remaining(), c.left);
  }
}

struct PrefixCase {
  const char* name;
  std::string raw;
  std::string dict;
  uint64_t budget;
  size_t max_output;
  std::string expected;
};

// The first bytes of the decoded stream, or of the raw bytes when decoding gives nothing.
// FlateDecode alone is inflated only that far, so that damage further on goes unseen.
TEST(StreamFiltersTest, DecodedPrefix) {
  const std::string text = sample_text(5000);
  const std::string png_rows("\x00\x01\x02\x03\x01\x01\x02\x03\x02\x01\x01\x01\x03\x04\x04\x04\x04\x01\x02\x03", 20);
  const std::string png_decoded("\x01\x02\x03\x01\x03", 5);
  const std::string damaged_after = stored_deflate(text).substr(0, 3000);
  const PrefixCase cases[] = {
      {"no filter", text, "", 0, 8, text.substr(0, 8)},
      {"flate", stored_deflate(text), "/Filter /FlateDecode", 1 << 20, 8, text.substr(0, 8)},
      {"flate damaged after the prefix", damaged_after, "/Filter /FlateDecode", 1 << 20, 8, text.substr(0, 8)},
      {"flate that does not inflate", text, "/Filter /FlateDecode", 1 << 20, 8, text.substr(0, 8)},
      {"flate past the budget", stored_deflate(text), "/Filter /FlateDecode", 100, 8, stored_deflate(text).substr(0, 8)},
      {"png rows", stored_deflate(png_rows), "/Filter /Fl /DecodeParms << /Predictor 15 /Columns 3 >>", 1 << 20, 5,
       png_decoded},
      {"unsupported", text, "/Filter /DCTDecode", 1 << 20, 8, text.substr(0, 8)},
      {"other chains whole", lzw_pack(lzw_codes(text), 1), "/Filter /LZWDecode", 1 << 20, 8, text.substr(0, 8)},
  };
  for (const PrefixCase& c : cases) {
    SCOPED_TRACE(c.name);
    QvWorkBudget budget(c.budget);
    const std::vector<uint8_t> raw = bytes(c.raw);
    EXPECT_EQ(as_text(decode_stream_prefix(raw, c.dict, nullptr, c.max_output, budget)), c.expected);
  }
}

TEST(StreamFiltersTest, ParametersPairWithTheirFilter) {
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

TEST(StreamFiltersTest, LzwWidensCodesAtTheEarlyChangePoint) {
  const std::string data = sample_text(6000);
  const std::vector<int> codes = lzw_codes(data);
  ASSERT_GT(codes.size(), 1100u);  // past 511, 1023 and 2047 entries
  EXPECT_EQ(decode(lzw_pack(codes, 1), "/Filter /LZWDecode"), data);
  EXPECT_EQ(decode(lzw_pack(codes, 0), "/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>"), data);
  EXPECT_EQ(decode(lzw_pack(codes, 1), "/Filter /LZWDecode /DecodeParms << /EarlyChange 5 >>"), data);
  EXPECT_NE(decode(lzw_pack(codes, 1), "/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>"), data);
}

// Codes whose output is exactly `total` bytes: the growing run 0, 258, 259 ... fills
// the table, then the longest entry and single bytes make up the rest.
std::vector<int> lzw_codes_for_size(size_t total) {
  std::vector<int> codes{256, 0};
  size_t out = 1;
  for (int code = 258; code < 4096; ++code) {
    codes.push_back(code);
    out += static_cast<size_t>(code - 256);
  }
  constexpr size_t kLongest = 4095 - 256;
  for (; out + kLongest <= total; out += kLongest) codes.push_back(4095);
  for (; out < total; ++out) codes.push_back(0);
  codes.push_back(257);
  return codes;
}

TEST(StreamFiltersTest, OutputCappedAtTheFlateCeiling) {
  EXPECT_EQ(decode_stream(bytes(lzw_pack(lzw_codes_for_size(kMaxFilterOutputBytes), 1)), "/Filter /LZW", nullptr).size(),
            kMaxFilterOutputBytes);
  EXPECT_TRUE(decode_stream(bytes(lzw_pack(lzw_codes_for_size(kMaxFilterOutputBytes + 1), 1)), "/Filter /LZW", nullptr)
                  .empty());
  std::string runs;
  for (size_t i = 0; i < kMaxFilterOutputBytes / 128; ++i) runs += "\x81x";
  EXPECT_EQ(decode_stream(bytes(runs), "/Filter /RL", nullptr).size(), kMaxFilterOutputBytes);
  runs += std::string("\x00y", 2);
  EXPECT_TRUE(decode_stream(bytes(runs), "/Filter /RL", nullptr).empty());
}

TEST(StreamFiltersTest, HasFlateFilter) {
  const std::pair<const char*, bool> cases[] = {
      {"/Filter /Fl", true},   {"/Filter[/Fl", true},        {"/Length 3 /Filter /FlateDecode", true},
      {"/Filter [/Fl]", false}, {"/Filter /LZWDecode", false}, {"", false},
  };
  for (const auto& [dict, expected] : cases) {
    SCOPED_TRACE(dict);
    EXPECT_EQ(QvPdfDocument::has_flate_filter(dict), expected);
  }
}

}  // namespace
}  // namespace QvExtract
