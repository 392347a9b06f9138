#include "engine/document/filters/stream_filters.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/document/work_budget.h"
#include "tests/cpp/document/deflate_writer.h"
#include "tests/cpp/document/filter_test_data.h"

namespace QvExtract {
namespace {

using namespace testing;  // the filter test data

// Unsupported filters anywhere in a chain fail it; steps hand their output on.
TEST(StreamFiltersTest, Chains) {
  const FilterCase cases[] = {
      {"unsupported", "/Filter /DCTDecode", "abc", ""},
      {"unsupported later", "/Filter [/AHx /DCTDecode]", "41>", ""},
      {"crypt", "/Filter /Crypt", "abc", ""},
      {"hex then a85", "/Filter [ /AHx /A85 ]", "3C7E7A7E3E>", std::string(4, '\0')},
  };
  expect_decoded(cases);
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
  const std::string damaged_after = stored_deflate(text).substr(0, 3000);
  const PrefixCase cases[] = {
      {"no filter", text, "", 0, 8, text.substr(0, 8)},
      {"flate", stored_deflate(text), "/Filter /FlateDecode", 1 << 20, 8, text.substr(0, 8)},
      {"flate damaged after the prefix", damaged_after, "/Filter /FlateDecode", 1 << 20, 8, text.substr(0, 8)},
      {"flate that does not inflate", text, "/Filter /FlateDecode", 1 << 20, 8, text.substr(0, 8)},
      {"flate past the budget", stored_deflate(text), "/Filter /FlateDecode", 100, 8, stored_deflate(text).substr(0, 8)},
      {"png rows", stored_deflate(kPngRows), "/Filter /Fl /DecodeParms << /Predictor 15 /Columns 3 >>", 1 << 20, 5,
       kPngDecoded.substr(0, 5)},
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

// The first bytes of a stream whose decoding passes the budget: unfiltered data, or what its
// last filter, FlateDecode, inflates up to there; none where the stream decodes within it,
// fails, or ends in another filter or a predictor.
TEST(StreamFiltersTest, DecodedHeadPastTheBudget) {
  const std::string text = sample_text(5000);
  std::string hex;
  for (const unsigned char c : stored_deflate(text)) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    hex += {kDigits[c >> 4], kDigits[c & 15]};
  }
  hex += '>';
  struct HeadCase {
    const char* name;
    std::string raw;
    const char* dict;
    uint64_t budget;
    std::optional<std::string> expected;
  };
  const HeadCase cases[] = {
      {"no filter", text, "", 8, text.substr(0, 8)},
      {"no filter within the budget", text, "", 5000, std::nullopt},
      {"flate", stored_deflate(text), "/Filter /FlateDecode", 100, text.substr(0, 100)},
      {"hex then flate", hex, "/Filter [/AHx /Fl]", 1 << 20, std::nullopt},
      {"hex then flate past the budget", hex, "/Filter [/AHx /Fl]",
       stored_deflate(text).size() + 100, text.substr(0, 100)},
      {"flate within the budget", stored_deflate(text), "/Filter /FlateDecode", 1 << 20, std::nullopt},
      {"flate that does not inflate", text, "/Filter /FlateDecode", 100, std::nullopt},
      {"a predictor", stored_deflate(kPngRows), "/Filter /Fl /DecodeParms << /Predictor 15 /Columns 3 >>", 4,
       std::nullopt},
      {"lzw", lzw_pack(lzw_codes(text), 1), "/Filter /LZWDecode", 100, std::nullopt},
  };
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.name);
    QvWorkBudget budget(c.budget);
    const std::optional<std::vector<uint8_t>> head = decode_stream_head(bytes(c.raw), c.dict, nullptr, budget);
    ASSERT_EQ(head.has_value(), c.expected.has_value());
    if (head) {
      EXPECT_EQ(as_text(*head), *c.expected);
    }
  }
}

// What a reader that must see all of a stream is told: data that inflates in full to nothing
// decodes; a failed step, data handed on undecoded and a spent budget do not.
TEST(StreamFiltersTest, DecodedInFull) {
  struct DecodedCase {
    const char* name;
    std::string raw;
    const char* dict;
    uint64_t budget;
    bool decoded;
  };
  const DecodedCase cases[] = {
      {"flate of nothing", stored_deflate(""), "/Filter /FlateDecode", 1 << 20, true},
      {"flate of nothing, then hex", stored_deflate(""), "/Filter [/FlateDecode /AHx]", 1 << 20, true},
      {"flate", stored_deflate("BT ET"), "/Filter /FlateDecode", 1 << 20, true},
      {"flate that does not inflate", "BT ET", "/Filter /FlateDecode", 1 << 20, false},
      {"unsupported", "BT ET", "/Filter /DCTDecode", 1 << 20, false},
      {"no filter past the budget", "BT ET", "", 2, false},
  };
  for (const DecodedCase& c : cases) {
    SCOPED_TRACE(c.name);
    QvWorkBudget budget(c.budget);
    bool decoded = true;
    decode_stream(bytes(c.raw), c.dict, nullptr, budget, &decoded);
    EXPECT_EQ(decoded, c.decoded);
  }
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
