/*
 * Checks how color-space values are classified and parsed into QvColorSpaceDef. The inputs are
 * bare names, inline arrays resolved against a resource dictionary's entries, indirect objects in
 * a built PDF, and whole color-space dictionaries. Each parse takes a depth that counts up toward
 * kMaxColorSpaceDepth, so alias chains and nested arrays end instead of recursing without bound.
 * expect_def compares only the family and component counts; white points, palettes, ICC matrices
 * and tint functions are checked field by field in their own tests. The last two tests meter
 * allocations, to show that hostile sizes stay bounded and that decoded streams draw from one
 * shared budget.
 */
#include "engine/resources/color_space.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/resources/pdf_function.h"
#include "engine/resources/resource_limits.h"
#include "tests/cpp/document/allocation_meter.h"
#include "tests/cpp/document/test_pdf.h"
#include "tests/cpp/resources/icc_builder.h"

namespace QvExtract {
namespace {

// Expected counts for one definition. base_family and base_components default to 0, so cases for
// spaces with no base list only the family and the components, e.g. {2, 3} for DeviceRGB.
struct Expected {
  uint32_t family;
  int32_t components;
  int32_t base_family = 0;
  int32_t base_components = 0;
};

// Each of the four fields fails separately, so a trace shows which count differs.
void expect_def(const QvColorSpaceDef& def, const Expected& e) {
  EXPECT_EQ(def.family, e.family);
  EXPECT_EQ(def.components, e.components);
  EXPECT_EQ(def.base_family, e.base_family);
  EXPECT_EQ(def.base_components, e.base_components);
}

TEST(ColorSpaceTest, ClassifyColorSpaceName) {
  const struct {
    const char* name;
    Expected def;
  } cases[] = {
      {"DeviceGray", {1, 1}}, {"G", {1, 1}},          {"CalGray", {1, 1}},   {"DeviceRGB", {2, 3}},
      {"RGB", {2, 3}},        {"CalRGB", {2, 3}},     {"DeviceCMYK", {3, 4}}, {"CMYK", {3, 4}},
      {"Lab", {4, 3}},        {"ICCBased", {5, 0}},   {"Separation", {6, 0}}, {"DeviceN", {7, 0}},
      {"Indexed", {8, 0}},    {"I", {8, 0}},          {"Pattern", {9, 0}},    {"DeviceRgb", {0, 0}},
      {"CalCMYK", {0, 0}},    {"", {0, 0}},           {"CS0", {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_def(classify_color_space_name(c.name), c.def);
  }
}

// Builds a DeviceN colorant array of count names; names_array(2) gives "[/C0 /C1 ]". It is used to
// probe exactly kMaxColorComponents and one more.
std::string names_array(int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) out += "/C" + std::to_string(i) + " ";
  return out + "]";
}

TEST(ColorSpaceTest, InlineValues) {
  // The entries the inline cases resolve names against: CS0 names itself, CS1 is a four-component
  // ICCBased space, Alias points at CS1, and Empty has no value. A name found here is parsed in
  // turn, so /Alias reaches {3, 4} through two lookups, and the self-naming CS0 gives {0, 0}.
  const QvDictEntries entries = parse_dict_entries_last_wins(
      "<< /CS0 /CS0 /CS1 [/ICCBased << /N 4 >>] /Alias /CS1 /Empty >>");
  // ICCBased with /N of 1, 3 or 4 reads as the matching device family, while /N 2 stays ICCBased
  // with 2. /N 0, a missing dictionary or an unresolved operand falls back to 3. Any /N above 32
  // fails, including 4294967299, which is 2^32 + 3 and must not be read as 3. DeviceN counts only
  // the name operands, so [/Cyan 5 (x) /Magenta /Yellow] gives 3, and an empty or unresolved array
  // gives 1.
  const struct {
    std::string value;
    Expected def;
  } cases[] = {
      {"/DeviceRGB", {2, 3}},
      {" /CS1 ", {3, 4}},
      {"/Alias", {3, 4}},
      {"/CS0", {0, 0}},
      {"/Empty", {0, 0}},
      {"/Missing", {0, 0}},
      {"/Pattern", {9, 0}},
      {"[/ICCBased << /N 3 >>]", {2, 3}},
      {"[/ICCBased << /N 1 >>]", {1, 1}},
      {"[/ICCBased << /N 4 /Alternate /DeviceCMYK >>]", {3, 4}},
      {"[/ICCBased << /N 2 >>]", {5, 2}},
      {"[/ICCBased << /N 0 >>]", {5, 3}},
      {"[/ICCBased << /Name /x /N 4 >>]", {3, 4}},
      {"[/ICCBased << /N 32 >>]", {5, 32}},
      {"[/ICCBased << /N 33 >>]", {0, 0}},
      {"[/ICCBased << /N 2000000000 >>]", {0, 0}},
      {"[/ICCBased << /N 4294967299 >>]", {0, 0}},
      {"[/ICCBased]", {5, 3}},
      {"[/ICCBased /DeviceRGB]", {5, 3}},
      {"[/ICCBased 5 0 R]", {5, 3}},
      {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", {4, 3}},
      {"[/Separation /Spot /DeviceCMYK]", {6, 1, 3, 4}},
      {"[/Separation /Spot [/ICCBased << /N 4 >>] << /FunctionType 2 /N 1 >>]", {6, 1, 3, 4}},
      {"[/Separation /Spot /Nothing]", {6, 1, 0, 0}},
      {"[/Separation]", {6, 1}},
      {"[/DeviceN [/Cyan /Magenta] /DeviceCMYK]", {7, 2, 3, 4}},
      {"[/DeviceN [/Cyan 5 (x) /Magenta /Yellow] /DeviceRGB]", {7, 3, 2, 3}},
      {"[/DeviceN [] /DeviceGray]", {7, 1, 1, 1}},
      {"[/DeviceN 12 0 R /DeviceCMYK]", {7, 1, 3, 4}},
      {"[/DeviceN " + names_array(kMaxColorComponents) + " /DeviceCMYK]", {7, kMaxColorComponents, 3, 4}},
      {"[/DeviceN " + names_array(kMaxColorComponents + 1) + " /DeviceCMYK]", {0, 0}},
      {"[/Indexed /DeviceRGB 255 <00FF00>]", {8, 1, 2, 3}},
      {"[/I /G 1 (ab)]", {8, 1, 1, 1}},
      {"[/Indexed [/ICCBased << /N 4 >>] 1 <00>]", {8, 1, 3, 4}},
      {"[/Pattern /DeviceRGB]", {9, 3, 2, 3}},
      {"[/Pattern /CS1]", {9, 4, 3, 4}},
      {"[/Pattern]", {9, 0}},
      {"[/CalRGB << /Gamma [2.2 2.2 2.2] >>]", {2, 3}},
      {"[/DeviceGray]", {1, 1}},
      {"[/Foo /DeviceRGB]", {0, 0}},
      {"[1 2]", {0, 0}},
      {"[]", {0, 0}},
      {"5 0 R", {0, 0}},
      {"(DeviceRGB)", {0, 0}},
      {"<< /N 3 >>", {0, 0}},
      {"", {0, 0}},
      {"[/Separation /S " + std::string(100000, '[') + "]", {6, 1}},
  };
  // Depth 0 and no document, so an indirect reference never resolves: a bare 5 0 R gives {0, 0},
  // while [/ICCBased 5 0 R] falls back to three components.
  for (const auto& c : cases) {
    // Only the first 80 characters go into the trace, since the last case's value is over 100000
    // characters long.
    SCOPED_TRACE(c.value.substr(0, 80));
    expect_def(parse_color_space(c.value, nullptr, entries, 0), c.def);
  }
}

// The depth limit is inclusive: a direct name still resolves at kMaxColorSpaceDepth, and nothing
// does one level past it.
TEST(ColorSpaceTest, DepthEndsAliasChains) {
  expect_def(parse_color_space("/DeviceRGB", nullptr, {}, kMaxColorSpaceDepth), {2, 3});
  expect_def(parse_color_space("/DeviceRGB", nullptr, {}, kMaxColorSpaceDepth + 1), {0, 0});
  // Each array level parses its elements one level deeper.
  expect_def(parse_color_space("[/Indexed [/Indexed /DeviceRGB]]", nullptr, {}, kMaxColorSpaceDepth - 1),
             {8, 1, 8, 1});
  // Here the outer Indexed resolves, but its inner array would be parsed past the limit, so only
  // the base counts drop to 0. One level shallower, the inner Indexed, itself {8, 1}, becomes the
  // base.
  expect_def(parse_color_space("[/Indexed [/Indexed /DeviceRGB]]", nullptr, {}, kMaxColorSpaceDepth), {8, 1});
  expect_def(parse_color_space("[/Indexed [/Indexed /DeviceRGB]]", nullptr, {}, kMaxColorSpaceDepth + 1), {0, 0});

  // B0 -> B1 -> ... -> B12 -> DeviceRGB: ten aliases resolve (from B2), eleven do not.
  std::string dict = "<<";
  // Keys B0 to B11 each name the next key; B12 names DeviceRGB directly, and Loop names itself.
  for (int i = 0; i < 12; ++i) dict += " /B" + std::to_string(i) + " /B" + std::to_string(i + 1);
  dict += " /B12 /DeviceRGB /Loop /Loop >>";
  std::unordered_map<std::string, QvColorSpaceDef> map;
  // No document is passed, so only names are resolved. Every key still gets an entry even when its
  // value fails, which gives 13 B keys plus Loop.
  parse_color_space_dict(nullptr, dict, map);
  ASSERT_EQ(map.size(), 14u);
  expect_def(map.at("B0"), {0, 0});
  expect_def(map.at("B1"), {0, 0});
  expect_def(map.at("B2"), {2, 3});
  expect_def(map.at("B12"), {2, 3});
  // A self-reference ends as {0, 0} rather than resolving.
  expect_def(map.at("Loop"), {0, 0});
}

// The full white point in the first case is kept as written. A zero middle value, only two
// numbers, a reference no document can resolve, or no dictionary at all each yield the same
// default triple. The /Range entry does not disturb the read.
TEST(ColorSpaceTest, LabWhitePoint) {
  const struct {
    const char* value;
    std::array<float, 3> white;
  } cases[] = {
      {"[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]", {0.9505f, 1, 1.089f}},
      {"[/Lab << /WhitePoint [0.9505 0 1.089] >>]", {0.9642f, 1, 0.8249f}},
      {"[/Lab << /WhitePoint [0.9505 1] >>]", {0.9642f, 1, 0.8249f}},
      {"[/Lab 8 0 R]", {0.9642f, 1, 0.8249f}},
      {"[/Lab]", {0.9642f, 1, 0.8249f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const QvColorSpaceDef def = parse_color_space(c.value, nullptr, {}, 0);
    expect_def(def, {4, 3});
    EXPECT_EQ(def.white_point, c.white);
  }
}

// Compresses with zlib's compress into a buffer of compressBound bytes, then shrinks it to the
// length compress wrote, giving a zlib stream that a /FlateDecode filter reads.
std::string deflate(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size());
  out.resize(size);
  return out;
}

// SetUp runs before each TEST_F, so every test gets a fresh document. Its objects 5 to 21 hold ICC
// streams of several /N values, arrays and names that point at them, self-references, an
// exponential and a sampled tint function, a colorant array, and Indexed lookup tables.
class ColorSpaceObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only object 6 carries this profile, deflated. Objects 5 and 7 hold bytes that are no
    // profile, so the cases expect has_icc_matrix for object 6 alone.
    const std::string matrix_profile =
        testing::as_text(testing::profile(testing::matrix_tags(testing::curv({}), testing::curv({}), testing::curv({}))));
    testing::TestPdf pdf;
    pdf.obj(1, "<< /Type /Catalog >>");
    // The body is not a profile, yet references to this object read as four-component CMYK from /N
    // alone.
    pdf.stream(5, "cmyk profile", "/N 4");
    pdf.stream(6, deflate(matrix_profile), "/N 3 /Filter /FlateDecode");
    pdf.stream(7, "not a profile", "/N 3");
    pdf.stream(8, "", "/N 2");
    pdf.stream(9, "", "/N 1");
    pdf.stream(10, "", "/N 33");
    pdf.stream(11, "", "/Name /Gray /N 4");
    pdf.obj(12, "[/ICCBased 5 0 R]");
    pdf.obj(13, "/DeviceGray");
    pdf.obj(14, "14 0 R");
    pdf.obj(15, "<< /FunctionType 2 /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>");
    // Two one-byte samples, 0 and 255, for one input and one output, as /Range [0 1] gives.
    pdf.stream(16, deflate(std::string("\x00\xFF", 2)),
               "/FunctionType 0 /Size [2] /BitsPerSample 8 /Range [0 1] /Filter /FlateDecode");
    pdf.stream(17, "", "/N 0 /Alternate /DeviceRGB");
    pdf.obj(18, "[/Cyan /Magenta]");
    // Six bytes, enough for two RGB palette entries when hival is 1.
    pdf.stream(19, deflate(std::string("\xFF\x00\x00\x00\x00\xFF", 6)), "/Filter /FlateDecode");
    pdf.obj(20, "<00FF00>");
    pdf.obj(21, "21 0 R");
    doc_ = testing::open_text(pdf.build());
  }
  // Parses at depth 0 against the fixture's document with no resource entries, so names other than
  // the device families do not resolve.
  QvColorSpaceDef parse(const std::string& value) { return parse_color_space(value, doc_.get(), {}, 0); }

  std::shared_ptr<QvPdfDocument> doc_;
};

// A bare reference to an ICC stream reads its /N as an inline ICCBased array would: 4 gives CMYK,
// 1 gives gray and 2 stays ICCBased. Some results depend on the form: object 10 (/N 33) and object
// 17 (/N 0 with /Alternate) give {0, 0} as bare references, while [/ICCBased 10 0 R] and
// [/ICCBased 99 0 R] fall back to three components. Self-reference 14 and missing object 99 give
// {0, 0}.
TEST_F(ColorSpaceObjectTest, References) {
  const struct {
    const char* value;
    Expected def;
    bool icc_matrix = false;
  } cases[] = {
      {"5 0 R", {3, 4}},
      {"6 0 R", {5, 3}, true},
      {"7 0 R", {5, 3}},
      {"8 0 R", {5, 2}},
      {"9 0 R", {1, 1}},
      {"10 0 R", {0, 0}},
      {"11 0 R", {3, 4}},
      {"12 0 R", {3, 4}},
      {"13 0 R", {1, 1}},
      {"14 0 R", {0, 0}},
      {"17 0 R", {0, 0}},
      {"99 0 R", {0, 0}},
      {"[/ICCBased 6 0 R]", {5, 3}, true},
      {"[/ICCBased 8 0 R]", {5, 2}},
      {"[/ICCBased 10 0 R]", {5, 3}},
      {"[/ICCBased 12 0 R]", {3, 4}},
      {"[/ICCBased 13 0 R]", {1, 1}},
      {"[/ICCBased 99 0 R]", {5, 3}},
      {"[/Separation /Spot [/ICCBased 5 0 R] 15 0 R]", {6, 1, 3, 4}},
      {"[/Indexed 12 0 R 3 <>]", {8, 1, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const QvColorSpaceDef def = parse(c.value);
    expect_def(def, c.def);
    EXPECT_EQ(def.has_icc_matrix, c.icc_matrix);
  }
  // parse_color_space_object takes an object number directly and keeps the same inclusive depth
  // limit; with no document it resolves nothing.
  expect_def(parse_color_space_object(5, doc_.get(), {}, kMaxColorSpaceDepth), {3, 4});
  expect_def(parse_color_space_object(5, doc_.get(), {}, kMaxColorSpaceDepth + 1), {0, 0});
  expect_def(parse_color_space_object(5, nullptr, {}, 0), {0, 0});
}

// Palette entries pack three 8-bit channels as 0xRRGGBB: bytes FF 00 00 00 00 FF with hival 1 give
// 0xFF0000 and 0x0000FF. The empty table from object 21 still yields one entry, 0x000000, and four
// zero CMYK bytes convert to white, 0xFFFFFF.
TEST_F(ColorSpaceObjectTest, IndexedLookupTables) {
  // A lookup table in a stream or a string object; one that names itself reads as empty.
  const struct {
    const char* value;
    std::vector<uint32_t> palette;
  } cases[] = {
      {"[/Indexed /DeviceRGB 1 19 0 R]", {0xFF0000, 0x0000FF}},
      {"[/Indexed /DeviceRGB 0 20 0 R]", {0x00FF00}},
      {"[/Indexed /DeviceRGB 0 21 0 R]", {0x000000}},
      {"[/Indexed 12 0 R 0 <00000000>]", {0xFFFFFF}},  // an ICC-based CMYK base
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const QvColorSpaceDef def = parse(c.value);
    ASSERT_TRUE(def.palette);
    EXPECT_EQ(*def.palette, c.palette);
  }
}

// function_type -1 means no function, as with an array of functions or /Identity. For exponential
// functions the cases take outputs from /C1's length, else from the base's components, else 1 when
// the base fails. A sampled function's outputs come from its /Range pairs. Its inputs follow the
// space's component count: 2 for the inline [/Cyan /Magenta], but 1 when the names are the
// reference 18 0 R.
TEST_F(ColorSpaceObjectTest, TintTransforms) {
  const struct {
    const char* value;
    int type;
    int inputs;
    int outputs;
  } cases[] = {
      {"[/Separation /Spot /DeviceCMYK 15 0 R]", 2, 1, 4},
      {"[/Separation /Spot [/ICCBased 5 0 R] << /FunctionType 2 /N 1 >>]", 2, 1, 4},
      {"[/Separation /Spot /Nothing << /FunctionType 2 /C1 [1 1] /N 1 >>]", 2, 1, 2},
      {"[/Separation /Spot /DeviceGray 16 0 R]", 0, 1, 1},
      {"[/DeviceN [/Cyan /Magenta] /DeviceCMYK 15 0 R]", 2, 1, 4},
      {"[/DeviceN [/Cyan /Magenta] /DeviceCMYK 16 0 R]", 0, 2, 1},
      {"[/DeviceN 18 0 R /DeviceRGB 16 0 R]", 0, 1, 1},
      {"[/Separation /Spot /DeviceCMYK [15 0 R 15 0 R]]", -1, 0, 0},
      {"[/Separation /Spot /DeviceCMYK /Identity]", -1, 0, 0},
      {"[/Separation /Spot [/ICCBased << /N 2000000000 >>] << /FunctionType 2 /N 1 >>]", 2, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const QvColorSpaceDef def = parse(c.value);
    EXPECT_EQ(def.function_type, c.type);
    EXPECT_EQ(def.has_function, c.type >= 0);
    EXPECT_EQ(def.function_inputs, c.inputs);
    EXPECT_EQ(def.function_outputs, c.outputs);
  }
  // The sampled function keeps its decoded bytes in samples, here the two from object 16.
  const QvColorSpaceDef sampled = parse("[/Separation /Spot /DeviceGray 16 0 R]");
  ASSERT_TRUE(sampled.samples);
  EXPECT_EQ(*sampled.samples, (std::vector<uint8_t>{0, 0xFF}));
}

// Parsing into a filled map replaces the keys the dictionary names, so CS0 becomes CMYK from
// object 5, and keeps the others, such as Parent. Later keys resolve names against earlier ones:
// CS1 goes through CS0, and CS2's base goes through CS1. CS3 has no value and adds nothing, which
// leaves four keys in all.
TEST_F(ColorSpaceObjectTest, DictionaryReplacesEntriesAndSkipsEmptyValues) {
  std::unordered_map<std::string, QvColorSpaceDef> map;
  map["Parent"] = init_color_space_def(kColorFamilyGray, 1);
  map["CS0"] = init_color_space_def(kColorFamilyGray, 1);
  parse_color_space_dict(doc_.get(), "<< /CS0 5 0 R /CS1 /CS0 /CS2 [/Indexed /CS1 3 <>] /CS3 >>", map);
  ASSERT_EQ(map.size(), 4u);
  expect_def(map.at("Parent"), {1, 1});
  expect_def(map.at("CS0"), {3, 4});
  expect_def(map.at("CS1"), {3, 4});
  expect_def(map.at("CS2"), {8, 1, 3, 4});
}

// Hostile counts and repeated references fail or are shared with small, bounded allocations.
TEST(ColorSpaceHostileTest, AllocationsStayBounded) {
  // Each S entry is a Separation over object 5; each A entry aliases Big, whose /C0 holds 100000
  // zeros.
  std::string many_entries = "<<";
  for (int i = 0; i < 2000; ++i) {
    many_entries += " /S" + std::to_string(i) + " [/Separation /Spot /DeviceCMYK 5 0 R]";
    many_entries += " /A" + std::to_string(i) + " /Big";
  }
  std::string c0;
  for (int i = 0; i < 100000; ++i) c0 += "0 ";
  many_entries += " /Big [/Separation /Spot /DeviceGray << /FunctionType 2 /C0 [" + c0 + "] >>]";
  many_entries += " /Bomb [/Separation /S [/ICCBased << /N 2000000000 >>] << /FunctionType 2 /N 1 >>]";
  many_entries += " /Sampled [/Separation /S /DeviceRGB 6 0 R]";
  many_entries += " /Wrapping [/DeviceN [/A /B /C] /DeviceGray 7 0 R] >>";
  // 2000 entries name object 5, which inflates to 8 MB for a function that needs 1 MiB, and
  // 2000 more alias a 200 KB entry. Object 6 asks for 2^31 - 1 samples of 32 outputs;
  // object 7 for 111620 · 429509837 · 384773 one-bit samples, 2^64 + 4 bits.
  std::string range;
  // /Range needs two numbers per output, so this builds kMaxColorComponents pairs.
  for (int i = 0; i < kMaxColorComponents; ++i) range += "0 1 ";
  testing::TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog >>");
  pdf.stream(5, deflate(std::string(size_t{8} << 20, '\x7F')),
             "/FunctionType 0 /Size [262144] /BitsPerSample 8 /Range [0 1 0 1 0 1 0 1] /Filter /FlateDecode");
  pdf.stream(6, "xx", "/FunctionType 0 /Size [2147483647] /BitsPerSample 32 /Range [" + range + "]");
  pdf.stream(7, "xx", "/FunctionType 0 /Size [111620 429509837 384773] /BitsPerSample 1 /Range [0 1]");
  const auto doc = testing::open_text(pdf.build());

  std::unordered_map<std::string, QvColorSpaceDef> map;
  uint64_t allocated = 0;
  {
    // Counts the allocations made while it is in scope, so the figure covers only
    // parse_color_space_dict.
    const testing::AllocationMeter meter(uint64_t{256} << 20);
    parse_color_space_dict(doc.get(), many_entries, map);
    allocated = meter.allocated();
  }
  EXPECT_LT(allocated, uint64_t{96} << 20);
  // 2000 S keys, 2000 A keys, and Big, Bomb, Sampled and Wrapping.
  ASSERT_EQ(map.size(), 4004u);
  EXPECT_EQ(map.at("S0").function_type, 0);
  EXPECT_EQ(map.at("S0").samples, map.at("S1999").samples) << "one object, one buffer";
  // 262144 entries × 4 outputs × 1 byte = 2^20 bytes; the rest of the 8 MiB of inflated data is
  // not kept.
  EXPECT_EQ(map.at("S0").samples->size(), size_t{1} << 20);
  EXPECT_EQ(map.at("A0").function_type, 2);
  EXPECT_EQ(map.at("A0").c0.size(), size_t{2} * kMaxColorComponents) << "an exponential function keeps 64 numbers";
  // The ICC base with /N 2000000000 fails, leaving the Separation with no base counts.
  expect_def(map.at("Bomb"), {6, 1, 0, 0});
  // Neither oversize sampled function, from object 6 or object 7, is kept.
  EXPECT_EQ(map.at("Sampled").has_function, 0);
  EXPECT_EQ(map.at("Wrapping").has_function, 0);
}

// Two hundred distinct functions of 1 MiB of samples each, from a kilobyte of stream each:
// the streams one dictionary decodes share one budget. Each function read allocates about
// four times its samples (inflation, the kept copy).
TEST(ColorSpaceHostileTest, DecodedStreamsShareOneBudget) {
  const std::string samples = deflate(std::string(kMaxFunctionSampleBytes, '\x7F'));
  testing::TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog >>");
  std::string dict = "<<";
  for (int i = 0; i < 200; ++i) {
    pdf.stream(10 + i, samples,
               "/FunctionType 0 /Size [262144] /BitsPerSample 8 /Range [0 1 0 1 0 1 0 1] /Filter /FlateDecode");
    dict += " /S" + std::to_string(i) + " [/Separation /Spot /DeviceCMYK " + std::to_string(10 + i) + " 0 R]";
  }
  const auto doc = testing::open_text(pdf.build());

  std::unordered_map<std::string, QvColorSpaceDef> map;
  uint64_t allocated = 0;
  {
    const testing::AllocationMeter meter(uint64_t{512} << 20);
    parse_color_space_dict(doc.get(), dict + " >>", map);
    allocated = meter.allocated();
  }
  ASSERT_EQ(map.size(), 200u);
  const auto with_samples = std::count_if(map.begin(), map.end(), [](const auto& e) { return e.second.has_function; });
  EXPECT_EQ(static_cast<uint64_t>(with_samples), kMaxColorSpaceStreamBytes / kMaxFunctionSampleBytes);
  EXPECT_LT(allocated, 5 * kMaxColorSpaceStreamBytes);
}

}  // namespace
}  // namespace QvExtract
