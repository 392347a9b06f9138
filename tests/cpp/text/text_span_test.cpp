/*
 * Checks how group_line_spans splits one text line into spans and what each span records.
 * make_line turns short Ch descriptions into a QvTextLine of 5-wide, 10-tall boxes laid left to
 * right. describe prints the resulting spans back as text, so each Grouping case reads as input
 * characters against the expected span text. SpanRecord checks a span's box, ascender and writing
 * mode, and that its characters point into the line; Flags checks the bits span_flags sets.
 */
#include "engine/text/text_span.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/text/output_code_point.h"

namespace QvExtract {
namespace {

struct Ch {
  int32_t cp;
  const char* font = "F1";
  float size = 12;
  bool synthetic = false;
  // Applied last in make_line, after font, size and synthetic are set, so it can override any of
  // them.
  void (*look)(QvTextChar&) = nullptr;  // changes colour or style
};

void red(QvTextChar& ch) { ch.color = 0xFF0000; }
void bold(QvTextChar& ch) { ch.bold = true; }
void italic(QvTextChar& ch) { ch.italic = true; }
void serif(QvTextChar& ch) { ch.serif = true; }
void monospace(QvTextChar& ch) { ch.monospace = true; }
void taller(QvTextChar& ch) { ch.ascender = 1.5f; }

// Characters refer to their fonts by index into the page's names, as the extractor numbers
// them: one index per distinct name.
QvTextLine make_line(const std::vector<Ch>& chars) {
  QvTextLine line;
  std::vector<std::string> fonts;
  float x = 0;
  for (const Ch& c : chars) {
    QvTextChar ch;
    ch.code_point = c.cp;
    const auto known = std::find(fonts.begin(), fonts.end(), c.font);
    // The distance to the match is the index. For a new name it equals fonts.size(), the index the
    // name gets once appended, so fonts "F1", "F2", "F1" get 0, 1, 0.
    ch.font = static_cast<uint32_t>(known - fonts.begin());
    if (known == fonts.end()) fonts.emplace_back(c.font);
    ch.size = c.size;
    ch.synthetic = c.synthetic;
    if (c.look) c.look(ch);
    // Corners go top-left, top-right, bottom-left, bottom-right, so two characters cover x 0 to
    // 10, the box SpanRecord expects for "ab".
    ch.quad = {x, 10, x + 5, 10, x, 0, x + 5, 0};
    x += 5;
    line.chars.push_back(ch);
  }
  return line;
}

// Spans as text, split by "|"; a list marker is written "*".
std::string describe(const std::vector<QvTextSpan>& spans) {
  std::string out;
  for (const QvTextSpan& span : spans) {
    if (!out.empty()) out += "|";
    if (span.list_marker) out += "*";
    for (const QvTextChar& ch : span.chars) encode_output_code_point(out, ch.code_point, QvOutputForm::character);
  }
  return out;
}

TEST(TextSpanTest, Grouping) {
  struct Case {
    const char* name;
    std::vector<Ch> chars;
    const char* spans;
  } cases[] = {
      {"sizes within 0.01 stay together", {{'a', "F1", 12}, {'b', "F1", 12.005f}}, "ab"},
      {"sizes 0.02 apart split", {{'a', "F1", 12}, {'b', "F1", 12.02f}}, "a|b"},
      {"font names compare as bytes", {{'a', "F1"}, {'b', "f1"}}, "a|b"},
      {"a real space joins its neighbours", {{'a'}, {' '}, {'b'}}, "a b"},
      {"colour", {{'a'}, {'b', "F1", 12, false, red}}, "a|b"},
      {"bold", {{'a'}, {'b', "F1", 12, false, bold}}, "a|b"},
      {"italic", {{'a'}, {'b', "F1", 12, false, italic}}, "a|b"},
      {"serif", {{'a'}, {'b', "F1", 12, false, serif}}, "a|b"},
      {"monospace", {{'a'}, {'b', "F1", 12, false, monospace}}, "a|b"},
      {"ascender alone does not split", {{'a'}, {'b', "F1", 12, false, taller}}, "ab"},
      {"synthetic spaces stand alone", {{'a', "F1"}, {'b'}, {' ', "F1", 12, true}, {'c'}}, "ab| |c"},
      {"number, marker space, word", {{'1'}, {' ', "F2"}, {'W', "F2"}}, "1|* |W"},
      {"several digits", {{'1'}, {'2'}, {' ', "F2"}, {'W', "F2"}}, "12|* |W"},
      {"single letter", {{'a'}, {' ', "F2"}, {'b', "F2"}}, "a|* |b"},
      {"a digit and a letter are no marker", {{'1'}, {'a'}, {' ', "F2"}, {'W', "F2"}}, "1a| W"},
      {"two letters are no marker", {{'a'}, {'b'}, {' ', "F2"}, {'W', "F2"}}, "ab| W"},
      {"only right after the first span", {{'x', "F3"}, {'1'}, {' ', "F2"}, {'W', "F2"}}, "x|1| W"},
      {"a second space stays with the marker", {{'1'}, {' ', "F2"}, {' ', "F2"}, {'W', "F2"}}, "1|*  W"},
  };
  for (const Case& c : cases) {
    // Names the failing case in the report, since every case shares one EXPECT line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(group_line_spans(make_line(c.chars))), c.spans);
  }
}

TEST(TextSpanTest, SpanRecord) {
  QvTextLine line = make_line({{'a'}, {'b'}, {'c', "F2"}});
  line.wmode = 1;
  line.chars[0].bold = true;
  line.chars[1].bold = true;
  line.chars[0].ascender = 0.7f;
  const auto spans = group_line_spans(line);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].bbox, (std::array<float, 4>{0, 0, 10, 10}));
  // Equal addresses show the span refers to the line's own characters rather than copies, so
  // `line` must outlive `spans`.
  EXPECT_EQ(&spans[0].chars[1], &line.chars[1]);
  EXPECT_FLOAT_EQ(spans[0].ascender, 0.7f);
  EXPECT_EQ(spans[0].wmode, 1);
  // Only bold is set on the first span, giving 16; Flags shows italic alone gives 2.
  EXPECT_EQ(span_flags(spans[0]), 16);
  // An empty line yields no spans at all, not one empty span.
  EXPECT_TRUE(group_line_spans(QvTextLine{}).empty());
}

TEST(TextSpanTest, Flags) {
  QvTextSpan span;
  span.italic = true;
  EXPECT_EQ(span_flags(span), 2);
  span.serif = span.monospace = span.bold = true;
  EXPECT_EQ(span_flags(span), 30);
}

}  // namespace
}  // namespace QvExtract
