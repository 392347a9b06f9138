/*
 * Tests that ReadTextTaskMap and ReadRectTaskMap turn a JSON task list into tasks grouped by page,
 * and refuse bad input with a message naming the page, the task and the key. The list is either an
 * object keyed by page numbers or an array whose positions are the pages. Table-driven cases run
 * each input under SCOPED_TRACE. The helpers build a minimal valid text task and put the task
 * under test after it on page "0", so a failing task always shows as task 1. Defaults, booleans
 * and fractions read as numbers, padding arithmetic, range limits, malformed JSON and very deep
 * nesting are covered in turn.
 */
#include "insert_text/insert_tasks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorvex {
namespace {

// A small valid text task with the given extra members.
std::string text_task(const std::string& extra = "") {
  // Only rect and color are required (see "rect missing" and "color missing"), and extra members
  // follow a comma, so text_task(R"("text": "b")") gives {"rect": [1, 2, 3, 4], "color": [0, 0,
  // 0], "text": "b"}.
  return R"({"rect": [1, 2, 3, 4], "color": [0, 0, 0])" + (extra.empty() ? "" : ", " + extra) + "}";
}

// Reduces a page's tasks to their texts, so that whole page maps can be compared with one
// EXPECT_EQ.
std::vector<std::string> texts_of(const std::vector<QvInsertTextTask>& tasks) {
  std::vector<std::string> out;
  for (const auto& t : tasks) out.push_back(t.text);
  return out;
}

// Page keys are read as a leading integer: a leading blank and a + sign are skipped, and digits
// stop at the first non-digit, so "3abc" gives 3 and "0x1" gives 0. The whole int32 range is
// accepted, array positions become page numbers, and a null page value still yields the page with
// no tasks.
TEST(InsertTasksTest, TopLevelAndPageKeys) {
  struct Case {
    const char* name;
    std::string json;
    std::map<int32_t, std::vector<std::string>> pages;  // page to task texts
  };
  const std::vector<Case> cases = {
      {"empty object", "{}", {}},
      {"null", "null", {}},
      {"array positions", "[[], [" + text_task(R"("text": "b")") + "]]", {{0, {}}, {1, {"b"}}}},
      {"digits then letters", R"({"3abc": [)" + text_task(R"("text": "x")") + "]}", {{3, {"x"}}}},
      {"hex-looking key", R"({"0x1": [)" + text_task(R"("text": "x")") + "]}", {{0, {"x"}}}},
      {"lowest index", R"({"-2147483648": null, "\t\n2147483647": null})",
       {{-2147483648, {}}, {2147483647, {}}}},
      {"negative", R"({"-1": [)" + text_task() + "]}", {{-1, {""}}}},
      {"leading blank and sign", R"({" +2": [)" + text_task() + "]}", {{2, {""}}}},
      {"page value null", R"({"4": null})", {{4, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = ReadTextTaskMap(c.json);
    // An empty error string is how success is reported.
    EXPECT_EQ(result.error, "");
    std::map<int32_t, std::vector<std::string>> pages;
    // The "array position" case expects page 0 with an empty list, so every page read appears in
    // result.tasks, even when it has no tasks.
    for (const auto& [page, tasks] : result.tasks) pages[page] = texts_of(tasks);
    EXPECT_EQ(pages, c.pages);
  }
}

// When optional keys are absent, text is "", size is 12, all three flags are false and font_family
// is empty.
TEST(InsertTasksTest, TextTaskKeysAndDefaults) {
  const auto defaults = ReadTextTaskMap(R"({"0": [)" + text_task() + "]}");
  ASSERT_EQ(defaults.error, "");
  const QvInsertTextTask& d = defaults.tasks.at(0).at(0);
  EXPECT_EQ(d.text, "");
  EXPECT_EQ(d.rect, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(d.size, 12.0f);
  EXPECT_EQ(d.color, (std::array<int32_t, 3>{0, 0, 0}));
  EXPECT_FALSE(d.bold || d.italic || d.multiline);
  EXPECT_EQ(d.font_family, "");

  // The unknown key "other" is ignored, and color [true, 0, 0.9] reads true as 1 and cuts 0.9 to
  // 0.
  const auto full = ReadTextTaskMap(
      R"({"0": [{"text": "Hello", "rect": [72, 72.5, 300, 100], "size": 9.5, "color": [true, 0, 0.9],
                 "bold": true, "italic": true, "multiline": true, "font_family": "Arial", "other": null}]})");
  ASSERT_EQ(full.error, "");
  const QvInsertTextTask& f = full.tasks.at(0).at(0);
  EXPECT_EQ(f.text, "Hello");
  EXPECT_EQ(f.rect, (std::array<float, 4>{72, 72.5f, 300, 100}));
  EXPECT_EQ(f.size, 9.5f);
  EXPECT_EQ(f.color, (std::array<int32_t, 3>{1, 0, 0}));
  EXPECT_TRUE(f.bold && f.italic && f.multiline);
  EXPECT_EQ(f.font_family, "Arial");

  // Fractions are cut toward zero.
  const auto cut = ReadTextTaskMap(R"({"0": [{"rect": [0, 0, 1, 1], "color": [0.7, 255.9, -0.5]}]})");
  ASSERT_EQ(cut.error, "");
  // -0.5 cuts to 0 and is kept, while -1 is refused in TextTaskErrors; 255.9 cuts to 255.
  EXPECT_EQ(cut.tasks.at(0).at(0).color, (std::array<int32_t, 3>{0, 255, 0}));
}

// Each side of rect moves out by pad. Without pad, [10, 20, 30, 40] becomes [8, 18, 32, 42], a
// growth of 2. The rect reader takes true as 1 inside rect, so [0, 0, true, 10] with pad 0.5 gives
// x1 = 1 + 0.5 = 1.5, and pad true grows [0, 0, 1, 1] to [-1, -1, 2, 2].
TEST(InsertTasksTest, RectTaskKeysAndPadding) {
  const auto result = ReadRectTaskMap(
      R"([[{"rect": [10, 20, 30, 40], "color": [1, 2, 3]},
          {"rect": [0, 0, true, 10], "pad": 0.5, "color": [0, 0, 0]},
          {"rect": [0, 0, 1, 1], "pad": true, "color": [false, true, 2.5]}]])");
  ASSERT_EQ(result.error, "");
  const auto& tasks = result.tasks.at(0);
  ASSERT_EQ(tasks.size(), 3u);
  EXPECT_EQ((std::array<float, 4>{tasks[0].x0, tasks[0].y0, tasks[0].x1, tasks[0].y1}),
            (std::array<float, 4>{8, 18, 32, 42}));
  EXPECT_EQ((std::array<int32_t, 3>{tasks[0].r, tasks[0].g, tasks[0].b}), (std::array<int32_t, 3>{1, 2, 3}));
  EXPECT_EQ((std::array<float, 4>{tasks[1].x0, tasks[1].y0, tasks[1].x1, tasks[1].y1}),
            (std::array<float, 4>{-0.5f, -0.5f, 1.5f, 10.5f}));
  EXPECT_EQ((std::array<float, 4>{tasks[2].x0, tasks[2].y0, tasks[2].x1, tasks[2].y1}),
            (std::array<float, 4>{-1, -1, 2, 2}));
  EXPECT_EQ((std::array<int32_t, 3>{tasks[2].r, tasks[2].g, tasks[2].b}), (std::array<int32_t, 3>{0, 1, 2}));
}

// error holds the exact message expected from the reader being checked.
struct ErrorCase {
  const char* name;
  std::string json;
  std::string error;
};

// Each refused as invalid, naming where it stands, and nothing read.
void expect_errors(const std::vector<ErrorCase>& cases, bool rect_tasks) {
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both readers run on every input, and rect_tasks picks whose result is checked.
    const auto text = ReadTextTaskMap(c.json);
    const auto rect = ReadRectTaskMap(c.json);
    EXPECT_EQ(rect_tasks ? rect.error : text.error, c.error);
    // One bad task discards everything: even the valid task 0 and any other pages leave tasks
    // empty.
    EXPECT_TRUE(rect_tasks ? rect.invalid : text.invalid);
    EXPECT_TRUE(rect_tasks ? rect.tasks.empty() : text.tasks.empty());
  }
}

// A valid task comes first, so the task under test is task 1 on page "0", which matches each
// test's `at` prefix.
std::string page0(const std::string& task) { return R"({"0": [)" + text_task() + ", " + task + "]}"; }

// Page keys with no digits after an optional blank and sign are refused. Keys outside int32 are
// out of range, even past 64 bits. Two keys that read as the same number clash, and the message
// names them in byte order. Keys are quoted in the message with JSON escapes. Tasks are counted
// from 0, and size must lie in 1 to 4096.
TEST(InsertTasksTest, TextTaskErrors) {
  // Array positions are named the same way as object keys, e.g. "[[], [5]]" reports page "1", task
  // 0.
  const std::string at = R"(page "0", task 1, )";
  const std::string four = "must be an array of 4 numbers, not ";
  const std::string colour = R"("color": must be an array of 3 numbers from 0 to 255)";
  expect_errors(
      {
          {"key without number", R"({"abc": []})", R"(page key "abc" is not a number)"},
          {"key of a sign alone", R"({" -x": []})", R"(page key " -x" is not a number)"},
          {"empty key", R"({"": []})", R"(page key "" is not a number)"},
          {"key past 32 bits", R"({"2147483648": []})", R"(page key "2147483648" is out of range)"},
          {"key below 32 bits", R"({"-2147483649": []})", R"(page key "-2147483649" is out of range)"},
          {"key past 64 bits", R"({"99999999999999999999999": []})",
           R"(page key "99999999999999999999999" is out of range)"},
          {"key quoted", R"({"a\"b\n": []})", R"(page key "a\"b\n" is not a number)"},
          // Member names come in byte order: "01" before "1".
          {"same page twice", R"({"1": [], "01": []})", R"(page keys "01" and "1" both name page 1)"},
          {"top-level scalar", "5", "the task list is number, not an object or an array of pages"},
          {"top-level string", R"("0")", "the task list is string, not an object or an array of pages"},
          {"task not an object", page0("5"), R"(page "0", task 1: must be an object, not number)"},
          {"same key twice", R"({"0": [], "0": []})", R"(page keys "0" and "0" both name page 0)"},
          {"page value scalar", R"({"0": "x"})", R"(page "0": must be a list of tasks, not string)"},
          {"page value object", R"({"0": {"text": "x"}})", R"(page "0": must be a list of tasks, not object)"},
          {"array position as key", "[[], [5]]", R"(page "1", task 0: must be an object, not number)"},
          {"text number", page0(text_task(R"("text": 5)")), at + R"("text": must be a string, not number)"},
          {"text null", page0(text_task(R"("text": null)")), at + R"("text": must be a string, not null)"},
          {"rect missing", page0(R"({"color": [0, 0, 0]})"), at + R"("rect": is missing)"},
          {"rect short", page0(R"({"rect": [10, 20, 30], "color": [0, 0, 0]})"), at + R"("rect": )" + four + "an array of 3"},
          {"rect of five", page0(R"({"rect": [10, 20, 30, 40, 50], "color": [0, 0, 0]})"),
           at + R"("rect": )" + four + "an array of 5"},
          {"rect not array", page0(R"({"rect": 5, "color": [0, 0, 0]})"), at + R"("rect": )" + four + "number"},
          {"rect boolean", page0(R"({"rect": [0, 0, true, 10], "color": [0, 0, 0]})"), at + R"("rect": )" + four + "boolean"},
          {"rect inverted", page0(R"({"rect": [30, 20, 10, 40], "color": [0, 0, 0]})"),
           at + R"("rect": [30, 20, 10, 40] must have x0 < x1 and y0 < y1)"},
          {"rect without area", page0(R"({"rect": [10, 20, 30, 20], "color": [0, 0, 0]})"),
           at + R"("rect": [10, 20, 30, 20] must have x0 < x1 and y0 < y1)"},
          {"size string", page0(text_task(R"("size": "12")")), at + R"("size": must be a number, not string)"},
          {"size null", page0(text_task(R"("size": null)")), at + R"("size": must be a number, not null)"},
          {"size boolean", page0(text_task(R"("size": true)")), at + R"("size": must be a number, not boolean)"},
          {"size negative", page0(text_task(R"("size": -12)")), at + R"("size": must be from 1 to 4096 points, not -12)"},
          {"size zero", page0(text_task(R"("size": 0)")), at + R"("size": must be from 1 to 4096 points, not 0)"},
          {"size tiny", page0(text_task(R"("size": 1e-30)")), at + R"("size": must be from 1 to 4096 points, not 1e-30)"},
          {"size huge", page0(text_task(R"("size": 5000)")), at + R"("size": must be from 1 to 4096 points, not 5000)"},
          {"color missing", page0(R"({"rect": [0, 0, 1, 1]})"), at + R"("color": is missing)"},
          {"color short", page0(R"({"rect": [0, 0, 1, 1], "color": [1]})"), at + colour + ", not an array of 1"},
          {"color string", page0(R"({"rect": [0, 0, 1, 1], "color": ["red", 0, 0]})"), at + colour + ", not string"},
          {"color above 255", page0(R"({"rect": [0, 0, 1, 1], "color": [0, 256, 0]})"), at + colour},
          {"color negative", page0(R"({"rect": [0, 0, 1, 1], "color": [0, 0, -1]})"), at + colour},
          {"bold number", page0(text_task(R"("bold": 1)")), at + R"("bold": must be true or false, not number)"},
          {"italic null", page0(text_task(R"("italic": null)")), at + R"("italic": must be true or false, not null)"},
          {"multiline string", page0(text_task(R"("multiline": "yes")")),
           at + R"("multiline": must be true or false, not string)"},
          {"font_family array", page0(text_task(R"("font_family": [])")),
           at + R"("font_family": must be a string, not array)"},
          // Keys are read in table order: "text" fails before "rect".
          {"first failing key", page0(R"({"rect": 5, "text": 5})"), at + R"("text": must be a string, not number)"},
          {"rect past float", page0(R"({"rect": [0, 0, 1e39, 1], "color": [0, 0, 0]})"),
           at + R"("rect": is out of range: 1e+39)"},
          {"size past float", page0(text_task(R"("size": -1e39)")), at + R"("size": is out of range: -1e+39)"},
      },
      false);

  // At the edges: the extreme colours and the largest float are taken.
  const auto edges = ReadTextTaskMap(
      R"({"0": [{"rect": [-3.4028234e38, 0, 3.4028234e38, 1], "color": [0, 255, 255.9], "size": 4096}]})");
  // 4096 is accepted as a size, so the upper bound is inclusive; the largest float is taken as a
  // rect edge.
  ASSERT_EQ(edges.error, "");
  // 255.9 cuts to 255 and passes.
  EXPECT_EQ(edges.tasks.at(0).at(0).color, (std::array<int32_t, 3>{0, 255, 255}));
  EXPECT_EQ(edges.tasks.at(0).at(0).rect[2], 3.4028234e38f);
}

// An absent pad is allowed, but a null one is refused. Growth is checked against float range: 3e38
// + 1e38 = 4e38 is reported on "pad". A negative pad is checked for inversion: [10, 10, 20, 20]
// with pad -6 gives 10 + 6 = 16 and 20 - 6 = 14.
TEST(InsertTasksTest, RectTaskErrors) {
  const std::string at = R"(page "0", task 1, )";
  expect_errors(
      {
          {"pad string", page0(R"({"rect": [0, 0, 1, 1], "pad": "x", "color": [0, 0, 0]})"),
           at + R"("pad": must be a number, not string)"},
          {"pad null", page0(R"({"rect": [0, 0, 1, 1], "pad": null, "color": [0, 0, 0]})"),
           at + R"("pad": must be a number, not null)"},
          {"rect null element", page0(R"({"rect": [0, null, 1, 1], "color": [0, 0, 0]})"),
           at + R"("rect": must be an array of 4 numbers, not null)"},
          {"rect object", page0(R"({"rect": {"a": 1}, "color": [0, 0, 0]})"),
           at + R"("rect": must be an array of 4 numbers, not object)"},
          {"growth past float", page0(R"({"rect": [0, 0, 3e38, 1], "pad": 1e38, "color": [0, 0, 0]})"),
           at + R"("pad": grows "rect" out of range: 4e+38)"},
          // A negative pad larger than the rectangle would draw another one.
          {"pad past the rectangle", page0(R"({"rect": [10, 10, 20, 20], "pad": -6, "color": [0, 0, 0]})"),
           at + R"("pad": -6 leaves [16, 16, 14, 14], which must have x0 < x1 and y0 < y1)"},
      },
      true);
}

// The inputs are empty text, an unclosed object, a trailing comma, trailing text, a comment, and a
// number beyond double range. Each fails in the parser, and its message is kept after the "JSON
// parse error: " prefix.
TEST(InsertTasksTest, MalformedJson) {
  for (const char* json : {"", "{", "[1,]", "{\"0\": []} x", "// c\n{}", "1e400"}) {
    SCOPED_TRACE(json);
    const auto result = ReadTextTaskMap(json);
    // rfind(prefix, 0) == 0 tests that the error starts with the prefix.
    EXPECT_EQ(result.error.rfind("JSON parse error: [json.exception.", 0), 0u) << result.error;
    EXPECT_TRUE(result.tasks.empty());
  }
}

TEST(InsertTasksTest, DeepNestingEndsInAnError) {
  // The parser accepts 100,000 levels of nesting. The reader then stops at page 0's first task,
  // which is an array, instead of reporting the depth.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(ReadTextTaskMap(deep).error, R"(page "0", task 0: must be an object, not array)");
}

}  // namespace
}  // namespace Quorvex
