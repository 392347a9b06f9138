/*
 * Tests PDF functions. parse_pdf_function turns a function dictionary, plus stream bytes for
 * sampled and calculator kinds, into a QvColorSpaceDef. evaluate_pdf_function maps input tints to
 * outputs. read_tint_transform resolves a tint-transform element, direct or by reference, against
 * a document under a depth limit and a QvWorkBudget. Exponential (type 2), sampled (type 0),
 * calculator (type 4) and stitching (type 3) functions are covered, along with the caps from
 * resource_limits.h. Every failed parse in these cases leaves has_function 0, function_type -1 and
 * no outputs.
 */
#include "engine/resources/pdf_function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/document/work_budget.h"
#include "engine/resources/resource_limits.h"
#include "tests/cpp/document/test_pdf.h"

namespace QvExtract {
namespace {

// Copies the outputs through a span view into a vector for comparison. Empty outputs give an empty
// vector.
std::vector<float> values_of(const QvColorValues& values) {
  const std::span<const float> view = values;
  return {view.begin(), view.end()};
}

// Evaluates a one-input function by passing a one-element span over the local tint.
std::vector<float> eval(const QvColorSpaceDef& def, float tint) {
  return values_of(evaluate_pdf_function(def, {&tint, 1}));
}

// Stops on a length mismatch, then compares each output within 1e-5. Float rounding passes, but a
// wrong count or value does not.
void expect_outputs(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t j = 0; j < want.size(); ++j) EXPECT_NEAR(got[j], want[j], 1e-5) << "output " << j;
}

// One exponential row: n is the output count passed to the parse, tint is the single input, and
// outputs are the expected results.
struct ExponentialCase {
  const char* dict;
  int n;
  float tint;
  std::vector<float> outputs;
};

TEST(PdfFunctionTest, Exponential) {
  const ExponentialCase cases[] = {
      {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.5 1 0] /N 1 >>", 4, 0.5f, {0, 0.25f, 0.5f, 0}},
      {"<< /FunctionType 2 /N 2 >>", 3, 0.5f, {0.25f, 0.25f, 0.25f}},
      {"<< /FunctionType 2 /N 0 >>", 1, 0.25f, {0.25f}},
      {"<< /FunctionType 2 /N -1 >>", 1, 0.25f, {4}},
      {"<< /FunctionType 2 /N -1 /Range [0 1] >>", 1, 0.25f, {1}},
      {"<< /FunctionType 2 /N inf >>", 1, 0.25f, {0.25f}},
      {"<< /FunctionType 2 /N nan >>", 1, 0.25f, {0.25f}},
      {"<< /FunctionType 2 /C0 [0.2] /N 1 >>", 3, 0, {0.2f, 0.2f, 0.2f}},
      {"<< /FunctionType 2 /C0 [0.2 0.4] /C1 [1 0] /N 1 >>", 3, 1, {1, 0, 0}},
      {"<< /FunctionType 2 /C0 [0 0] /C1 [1 1 1] /N 1 >>", 0, 0.5f, {0.5f, 0.5f, 0.5f}},
      {"<< /FunctionType 2 /C1 [0.5] /N 1 >>", -3, 1, {0.5f}},
      {"<< /FunctionType 2 /Domain [1 0] /N 1 >>", 1, 0.25f, {0.75f}},
      {"<< /FunctionType 2 /Domain [0 2] /N 1 >>", 1, 5, {1}},
      {"<< /FunctionType 2 /Domain [0.5 0.5] /C0 [0.3] /N 1 >>", 1, 0.9f, {0.3f}},
      {"<< /FunctionType 2 /N 1 /Range [0.2 0.1] >>", 1, 0.9f, {0.2f}},
      {"<< /FunctionType 2 /N 1 >>", 1, NAN, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    QvColorSpaceDef def;
    // One input, n outputs, and no stream, since type 2 reads none. The first row works out as C0
    // + tint^N (C1 - C0): 0.5 times [0 0.5 1 0] gives 0 0.25 0.5 0.
    ASSERT_TRUE(parse_pdf_function(c.dict, {}, 1, c.n, def));
    EXPECT_EQ(def.function_type, 2);
    // In these rows the count is the larger of n and the longer of C0 and C1. The [0 0]/[1 1 1]
    // row gives 3 with n 0, and C1 [0.5] gives 1 with n -3.
    EXPECT_EQ(def.function_outputs, static_cast<int>(c.outputs.size()));
    // Some rows show the edge results. Without C0 and C1 the output is tint^N, so 0.5^2 = 0.25,
    // and N -1 gives 1/0.25 = 4, which /Range [0 1] clips to 1. A non-finite N leaves the tint as
    // is, and a NaN tint gives 0.
    expect_outputs(eval(def, c.tint), c.outputs);
  }
}

// Samples packed most significant bit first.
std::vector<uint8_t> pack_samples(const std::vector<uint64_t>& values, int bits) {
  std::vector<uint8_t> out((values.size() * bits + 7) / 8);
  size_t bit = 0;
  for (uint64_t v : values) {
    for (int b = bits - 1; b >= 0; --b, ++bit) {
      // 0x80 >> (bit % 8) picks the bit within its byte from the top, so bit 9 sets 0x40 in byte
      // 1.
      if ((v >> b) & 1) out[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
    }
  }
  return out;
}

TEST(PdfFunctionTest, SampledBitsPerSample) {
  for (int bits : {1, 8, 12, 16, 32}) {
    SCOPED_TRACE(bits);
    // The shift is of a 64-bit one, so at 32 bits max is 2^32 - 1 with no overflow.
    const uint64_t max = (uint64_t{1} << bits) - 1;
    // Three samples, the middle one with only its top bit set: a shifted read shows.
    const std::vector<uint8_t> stream = pack_samples({0, (max + 1) / 2, max}, bits);
    const std::string dict = "<< /FunctionType 0 /Size [3] /BitsPerSample " + std::to_string(bits) + " /Range [0 1] >>";
    QvColorSpaceDef def;
    ASSERT_TRUE(parse_pdf_function(dict, stream, 1, 1, def));
    // samples holds the packed stream bytes as given, one byte for three 1-bit samples and 12 for
    // three 32-bit ones.
    EXPECT_EQ(def.samples->size(), stream.size());
    // mid is the middle sample over the largest, just above one half: 128/255 at 8 bits.
    const double mid = static_cast<double>((max + 1) / 2) / static_cast<double>(max);
    expect_outputs(eval(def, 0), {0});
    expect_outputs(eval(def, 0.5f), {static_cast<float>(mid)});
    // With /Size [3], tint 0.5 lands on sample 1, and 0.75 falls halfway between samples 1 and 2.
    // Its output is therefore the linear mean (mid + 1) / 2.
    expect_outputs(eval(def, 0.75f), {static_cast<float>((mid + 1) / 2)});
    expect_outputs(eval(def, 1), {1});
  }
}

TEST(PdfFunctionTest, SampledDefaultsEncodeAndDecode) {
  // Size [2] with four outputs at 8 bits: the first four bytes are the sample for tint 0 and the
  // last four the sample for tint 1.
  const std::vector<uint8_t> four_outputs = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  QvColorSpaceDef def;
  ASSERT_TRUE(parse_pdf_function("<< /FunctionType 0 /Size [2] /BitsPerSample 8 /Range [0 1 0 1 0 1 0 1] >>",
                                 four_outputs, 1, 0, def));
  // The four outputs come from /Range's four pairs, not from n, which is 0 here.
  EXPECT_EQ(def.function_outputs, 4);
  EXPECT_EQ(def.decode, def.range);
  // Without /Encode the default is [0 Size-1], here [0 1]. Without /Decode, decode copies /Range.
  EXPECT_EQ(def.encode, (std::vector<float>{0, 1}));
  expect_outputs(eval(def, 0.5f), {0.5f, 0.5f, 0.5f, 0.5f});

  // Three 8-bit samples, 0, 128 and 255, for the cases below.
  const std::vector<uint8_t> ramp = {0, 0x80, 0xFF};
  const struct {
    const char* dict;
    float tint;
    std::vector<float> outputs;
  } cases[] = {
      // No /Range: the caller's n outputs, decoded through 0 1.
      {"<< /FunctionType 0 /Size [3] /BitsPerSample 8 >>", 1, {1}},
      {"<< /FunctionType 0 /Size [3] /BitsPerSample 8 /Decode [1 0] >>", 1, {0}},
      {"<< /FunctionType 0 /Size [3] /BitsPerSample 8 /Decode [0 2] /Range [0 1.5] >>", 1, {1.5f}},
      {"<< /FunctionType 0 /Size [3] /BitsPerSample 8 /Encode [0 1] >>", 1, {128 / 255.0f}},
      {"<< /FunctionType 0 /Size [3] /BitsPerSample 8 /Encode [2 2] >>", 0, {1}},
      {"<< /FunctionType 0 /Size [3 /x (y)] /BitsPerSample 8 /Domain [0 2] >>", 1, {128 / 255.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    QvColorSpaceDef sampled;
    ASSERT_TRUE(parse_pdf_function(c.dict, ramp, 1, 1, sampled));
    // Some rows show the edge results. /Encode [0 1] maps tint 1 to sample 1, 128/255, not the
    // end, while [2 2] reads sample 2 for any tint. Decode [0 2] gives 2, which /Range clips to
    // 1.5. In /Size [3 /x (y)] the non-numbers are passed over. With /Domain [0 2], tint 1 is the
    // middle, sample 1.
    expect_outputs(eval(sampled, c.tint), c.outputs);
  }
}

// "[v v ... v]" with `count` copies of `v`.
std::string repeated_array(const char* v, int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) out += std::string(v) + " ";
  return out + "]";
}

TEST(PdfFunctionTest, UnreadableFunctionsLeaveNoFunction) {
  const std::vector<uint8_t> two_bytes = {0, 0xFF};
  // One more than kMaxColorComponents: as an output count, array length, /Range pair count or
  // /Size input count, it must fail.
  const int over_cap = kMaxColorComponents + 1;
  const struct {
    std::string dict;
    size_t stream_bytes;
    int n;
  } cases[] = {
      {"", 2, 1},
      {"<< >>", 2, 1},
      {"<< /FunctionType 3 /Functions [1 0 R] >>", 2, 1},
      {"<< /FunctionType 4 /Domain [0 1] >>", 2, 1},
      {"<< /Domain [0 1] /N 1 >>", 2, 1},
      {"<< /FunctionType 2 /N 1 >>", 2, over_cap},
      {"<< /FunctionType 2 /C0 " + repeated_array("0", over_cap) + " >>", 2, 0},
      {"<< /FunctionType 0 /Size [2] /BitsPerSample 8 >>", 1, 1},
      {"<< /FunctionType 0 /Size [2] /BitsPerSample 0 >>", 2, 1},
      {"<< /FunctionType 0 /Size [2] /BitsPerSample 33 >>", 2, 1},
      {"<< /FunctionType 0 /Size [0] /BitsPerSample 8 >>", 2, 1},
      {"<< /FunctionType 0 /Size [2 -1] /BitsPerSample 8 >>", 2, 1},
      {"<< /FunctionType 0 /Size [/a] /BitsPerSample 8 >>", 2, 1},
      {"<< /FunctionType 0 /Size 5 0 R /BitsPerSample 8 >>", 2, 1},
      {"<< /FunctionType 0 /BitsPerSample 8 >>", 2, 1},
      {"<< /FunctionType 0 /Size [2] /BitsPerSample 8 /Range " + repeated_array("0 1", over_cap) + " >>", 2, 1},
      {"<< /FunctionType 0 /Size " + repeated_array("1", over_cap) + " /BitsPerSample 8 >>", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    QvColorSpaceDef def;
    // first(c.stream_bytes) hands over one or both of the two bytes, so Size [2] at 8 bits with
    // one byte is too short. The other rows fail in other ways: no dictionary or no /FunctionType,
    // a stitching reference with no document, type 4 bytes that are no program, 0 or 33 bits, or a
    // /Size that is zero, negative, a name, a reference or absent.
    EXPECT_FALSE(parse_pdf_function(c.dict, std::span(two_bytes).first(c.stream_bytes), 1, c.n, def));
    EXPECT_EQ(def.has_function, 0);
    EXPECT_EQ(def.function_type, -1);
    // A def whose parse failed still evaluates to no outputs.
    EXPECT_TRUE(eval(def, 0.5f).empty());
  }
}

TEST(PdfFunctionTest, SampledSizeIsCheckedAsAWhole) {
  // 111620 · 429509837 · 384773 is 2^64 + 4: a wrapping product asks for one byte.
  QvColorSpaceDef def;
  EXPECT_FALSE(parse_pdf_function(
      "<< /FunctionType 0 /Size [111620 429509837 384773] /BitsPerSample 1 /Range [0 1] >>",
      std::vector<uint8_t>{0xFF}, 0, 1, def));
  // 2147483647 samples of 32 bits need about 8 GiB against 16 bytes given, so the product check
  // rejects it.
  EXPECT_FALSE(parse_pdf_function("<< /FunctionType 0 /Size [2147483647] /BitsPerSample 32 /Range [0 1] >>",
                                  std::vector<uint8_t>(16, 0xFF), 1, 1, def));
  // def was written by neither failed parse.
  EXPECT_EQ(def.has_function, 0);

  // A definition whose sizes disagree with its samples reads nothing outside them.
  ASSERT_TRUE(parse_pdf_function("<< /FunctionType 0 /Size [2] /BitsPerSample 8 >>", std::vector<uint8_t>{0, 0xFF},
                                 1, 1, def));
  def.size = {2147483647};
  def.function_outputs = kMaxColorComponents;
  // Changing size after parsing makes the definition claim 2147483647 samples of
  // kMaxColorComponents outputs while holding two bytes. Evaluating at the far end gives no
  // outputs rather than reading past them.
  EXPECT_TRUE(eval(def, 1).empty());
}

TEST(PdfFunctionTest, MultiInputSampledIsReadNotEvaluated) {
  QvColorSpaceDef def;
  ASSERT_TRUE(parse_pdf_function("<< /FunctionType 0 /Size [2 2] /BitsPerSample 8 /Range [0 1] >>",
                                 std::vector<uint8_t>{0, 1, 2, 3}, 0, 1, def));
  // Two /Size entries make two inputs even with m 0. Each input gets /Domain [0 1] and /Encode [0
  // Size-1], here [0 1].
  EXPECT_EQ(def.function_inputs, 2);
  EXPECT_EQ(def.domain, (std::vector<float>{0, 1, 0, 1}));
  EXPECT_EQ(def.encode, (std::vector<float>{0, 1, 0, 1}));
  // Only the parse is supported: a one-tint evaluation of this two-input function gives nothing.
  EXPECT_TRUE(eval(def, 0.5f).empty());
}

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

TEST(PdfFunctionTest, Calculator) {
  const struct {
    const char* dict;
    const char* program;
    int m, n;
    std::vector<float> tints;
    std::vector<float> outputs;  // empty: no outputs
  } cases[] = {
      // Cyan and magenta to RGB: every tint is an input.
      {"<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] >>", "{ 1 exch sub exch 1 exch sub exch 1 }",
       2, 3, {1, 0}, {0, 1, 1}},
      {"<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] >>", "{ dup 0 }", 1, 3, {2}, {1, 1, 0}},  // clipped in
      {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{ 2 mul }", 1, 1, {0.75f}, {1}},  // clipped out
      {"<< /FunctionType 4 /Domain [0 1] >>", "{ 0.5 }", 1, 1, {0}, {0.5f}},  // the caller's count
      {"<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >>", "{ add }", 2, 1, {0.25f}, {}},  // a tint missing
      {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{ 1 0 div }", 1, 1, {0.5f}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    QvColorSpaceDef def;
    ASSERT_TRUE(parse_pdf_function(c.dict, bytes_of(c.program), c.m, c.n, def));
    EXPECT_EQ(def.function_type, 4);
    // All tints go in at once. Input 2 is clipped to /Domain [0 1] before dup, giving 1 1 0. 0.75
    // times 2 is 1.5, which /Range clips to 1. Without /Range the output count is n. One tint for
    // two /Domain pairs, or a division by zero, gives no outputs.
    expect_outputs(values_of(evaluate_pdf_function(def, c.tints)), c.outputs);
  }
  // An empty program, an unclosed brace, and numbers with no braces each fail to parse.
  for (const char* program : {"", "{ 1", "1 2 3"}) {
    QvColorSpaceDef def;
    EXPECT_FALSE(parse_pdf_function("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", bytes_of(program), 1, 1, def))
        << program;
  }
  QvColorSpaceDef no_domain;
  // The program is valid, so the failure rests on the absent /Domain alone.
  EXPECT_FALSE(parse_pdf_function("<< /FunctionType 4 /Range [0 1] >>", bytes_of("{ }"), 1, 1, no_domain));
}

TEST(PdfFunctionTest, Stitching) {
  // Rising on [0, 0.5), falling on [0.5, 1]; each half encoded onto the whole of its function.
  const std::string up = "<< /FunctionType 2 /C0 [0] /C1 [1] /N 1 >>";
  const std::string down = "<< /FunctionType 2 /C0 [1] /C1 [0] /N 1 >>";
  const std::string stitched =
      "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [" + up + " " + down + "] >>";
  QvColorSpaceDef def;
  ASSERT_TRUE(parse_pdf_function(stitched, {}, 1, 1, def));
  EXPECT_EQ(def.function_type, 3);
  const struct {
    float tint, output;
  } points[] = {{0, 0}, {0.25f, 0.5f}, {0.5f, 1}, {0.75f, 0.5f}, {1, 0}, {-1, 0}, {2, 0}};
  // For 0.25, the first half encodes (0.25 - 0) / 0.5 = 0.5, so up gives 0.5. Tints outside
  // /Domain are clamped, so -1 reads as 0 and 2 as 1, both giving 0.
  for (const auto& p : points) expect_outputs(eval(def, p.tint), {p.output});

  // Encode [1 0] reverses a function; a stitching function inside another one.
  QvColorSpaceDef nested;
  ASSERT_TRUE(parse_pdf_function("<< /FunctionType 3 /Domain [0 2] /Bounds [1] /Encode [1 0 0 1] /Functions [" + up +
                                     " " + stitched + "] >>",
                                 {}, 1, 1, nested));
  // 0.25 lies in [0, 1), and /Encode [1 0] reverses it to 0.75, so up gives 0.75.
  expect_outputs(eval(nested, 0.25f), {0.75f});
  // 1.75 lies in [1, 2] and encodes to 0.75 for the inner function. There it falls in the falling
  // half as (0.75 - 0.5) / 0.5 = 0.5, and down gives 1 - 0.5.
  expect_outputs(eval(nested, 1.75f), {0.5f});

  for (const std::string& bad : {
           "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1 0 1] /Functions [" + up + " " + down + "] >>",
           "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1] /Functions [" + up + " " + down + "] >>",
           "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [" + up +
               " << /FunctionType 2 /C1 [1 1] /N 1 >>] >>",  // two outputs beside one
           "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [" + up + " /Foo] >>",
           "<< /FunctionType 3 /Domain [1 0] /Bounds [] /Encode [0 1] /Functions [" + up + "] >>",
       }) {
    SCOPED_TRACE(bad);
    QvColorSpaceDef failed;
    // Each fails differently. Bounds is empty for two functions. Encode has one pair for two
    // functions. Output counts differ between functions. One element is no function. The last has
    // a reversed /Domain. n is 0, so no count is forced from outside.
    EXPECT_FALSE(parse_pdf_function(bad, {}, 1, 0, failed));
    EXPECT_EQ(failed.has_function, 0);
  }
}

TEST(PdfFunctionTest, StitchedFunctionsAreCounted) {
  // One function named many times counts each time, at every level together; a function
  // that names itself ends at the depth limit.
  const auto stitching_of = [](size_t count, const char* element) {
    std::string functions, bounds, encode;
    for (size_t i = 0; i < count; ++i) {
      functions += std::string(element) + " ";
      encode += "0 1 ";
      if (i > 0) bounds += std::to_string(static_cast<double>(i) / static_cast<double>(count)) + " ";
    }
    return "<< /FunctionType 3 /Domain [0 1] /Bounds [" + bounds + "] /Encode [" + encode + "] /Functions [" +
           functions + "] >>";
  };
  testing::TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog >>");
  pdf.obj(6, "<< /FunctionType 2 /C1 [0.5] /N 1 >>");
  // Object 7 names object 6 kMaxStitchedFunctions - 1 times and is read. Object 8 names it
  // kMaxStitchedFunctions times and is not. Object 9 names itself twice.
  pdf.obj(7, stitching_of(kMaxStitchedFunctions - 1, "6 0 R"));
  pdf.obj(8, stitching_of(kMaxStitchedFunctions, "6 0 R"));
  pdf.obj(9, stitching_of(2, "9 0 R"));
  const auto doc = testing::open_text(pdf.build());
  for (const auto& [element, reads] : {std::pair{"7 0 R", true}, {"8 0 R", false}, {"9 0 R", false}}) {
    SCOPED_TRACE(element);
    QvColorSpaceDef def;
    QvWorkBudget budget(kMaxFunctionSampleBytes);
    // Depth 0 and a budget of kMaxFunctionSampleBytes, so only the count of stitched functions
    // limits these reads.
    read_tint_transform(element, doc.get(), 1, 1, def, 0, budget);
    EXPECT_EQ(def.has_function, reads);
  }
}

TEST(PdfFunctionTest, ReadTintTransform) {
  testing::TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog >>");
  // A sampled function as a stream: two 8-bit samples, 0 and 255.
  pdf.stream(7, std::string("\x00\xFF", 2), "/FunctionType 0 /Size [2] /BitsPerSample 8 /Range [0 1]");
  pdf.obj(8, "<< /FunctionType 2 /C1 [0.5] /N 1 >>");
  const auto doc = testing::open_text(pdf.build());

  const struct {
    const char* element;
    int depth;
    int type;
  } cases[] = {
      {"7 0 R", 0, 0},
      {" 8 0 R ", 0, 2},
      {"<< /FunctionType 2 /N 1 >>", 0, 2},
      {"<< /FunctionType 2 /N 1 >>", kMaxColorSpaceDepth, 2},
      {"<< /FunctionType 2 /N 1 >>", kMaxColorSpaceDepth + 1, -1},
      {"[<< /FunctionType 2 /N 1 >> << /FunctionType 2 /N 1 >>]", 0, -1},
      {"/Identity", 0, -1},
      {"9 0 R", 0, -1},
      {"", 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    QvColorSpaceDef def;
    QvWorkBudget budget(kMaxFunctionSampleBytes);
    read_tint_transform(c.element, doc.get(), 1, 1, def, c.depth, budget);
    EXPECT_EQ(def.function_type, c.type);
    // Spaces around a reference are accepted. kMaxColorSpaceDepth still reads, but one level more
    // does not. An array of functions, a name, a missing object 9 and empty text each leave no
    // function.
    EXPECT_EQ(def.has_function, c.type >= 0);
  }
  QvWorkBudget budget(kMaxFunctionSampleBytes);
  QvColorSpaceDef without_document;
  // Without a document the reference cannot be resolved, so no function is read.
  read_tint_transform("8 0 R", nullptr, 1, 1, without_document, 0, budget);
  EXPECT_EQ(without_document.has_function, 0);

  // The budget pays for the decoded samples; spent, a sampled function reads none.
  QvWorkBudget two_bytes(2);
  QvColorSpaceDef first, second;
  read_tint_transform("7 0 R", doc.get(), 1, 1, first, 0, two_bytes);
  read_tint_transform("7 0 R", doc.get(), 1, 1, second, 0, two_bytes);
  EXPECT_EQ(first.function_type, 0);
  EXPECT_EQ(second.has_function, 0);
  // The first read spends both bytes on object 7's two samples. The second finds nothing left and
  // fails.
  EXPECT_EQ(two_bytes.remaining(), 0u);
}

}  // namespace
}  // namespace QvExtract
