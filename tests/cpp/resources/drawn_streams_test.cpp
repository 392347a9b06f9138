// The streams a page draws: its content, its forms, and what it draws outside them (tiling
// patterns, soft mask groups written every way, Type 3 glyph procedures, annotation
// appearances), each listed once, with what leads to the hidden ones.

#include "engine/resources/drawn_streams.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/document/document.h"
#include "tests/cpp/document/test_pdf.h"

namespace QvExtract {
namespace {

using testing::open_text;
using testing::TestPdf;

// Every form object in the fixture shares this header; object 21 adds resources that draw 22.
constexpr const char* kForm = "/Type /XObject /Subtype /Form /BBox [0 0 10 10]";

// Page 3 with content 4, the resources, page keys and objects given, and streams 20 to 24:
// 20 to 22 forms, 23 a tiling pattern, 24 a glyph procedure.
std::string page(const std::string& resources, const std::string& page_keys = "",
                 const std::vector<std::pair<int, std::string>>& objects = {}) {
  // Object 23's resources draw form 21, which draws 22, so the tiling pattern leads two forms
  // deep.
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources + " " + page_keys +
                  " /Contents 4 0 R >>")
      .stream(4, "")
      .stream(20, "", kForm)
      .stream(21, "", std::string(kForm) + " /Resources << /XObject << /In 22 0 R >> >>")
      .stream(22, "", kForm)
      .stream(23, "", "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                      "/Resources << /XObject << /Fm 21 0 R >> >>")
      .stream(24, "");
  // Extra objects are added after the fixed ones, so the cases use numbers from 30 up for fonts,
  // graphics states and annotations.
  for (const auto& [num, body] : objects) pdf.obj(num, body);
  return pdf.build();
}

// drawn lists every stream object number once, content first. hidden lists each path to a stream
// drawn outside the content's forms, so an object can appear there more than once (20 under both
// annotations) and also in drawn (21 in the pattern case).
TEST(DrawnStreamsTest, EveryKindOnce) {
  struct Case {
    const char* name;
    std::string source;
    std::vector<int> drawn;
    // Each entry is the object number, a colon and the description page_streams gives it, joined
    // as in the loop below.
    std::vector<std::string> hidden;  // "num: what"
  };
  // Both glyph names map to object 24, which is still listed once in drawn and once in hidden.
  const std::string type3 =
      "<< /Type /Font /Subtype /Type3 /CharProcs << /a 24 0 R /b 24 0 R >> /FontMatrix [1 0 0 1 0 0] >>";
  // The expected order follows discovery: in the pattern case, 21 comes from the page's XObjects
  // before 23, and 22, reached through 21, comes last.
  const Case cases[] = {
      {"forms, nested and named twice", page("<< /XObject << /A 20 0 R /B 21 0 R /C 20 0 R >> >>"), {4, 20, 21, 22}, {}},
      {"a pattern and the forms it draws, besides the same form drawn in the content",
       page("<< /XObject << /B 21 0 R >> /Pattern << /P 23 0 R >> >>"),
       {4, 21, 23, 22},
       {"23: tiling pattern /P (object 23)", "21: form /Fm (object 21) inside tiling pattern /P (object 23)",
        "22: form /In (object 22) inside form /Fm (object 21) inside tiling pattern /P (object 23)"}},
      {"soft mask inline in an inline state", page("<< /ExtGState << /G0 << /SMask << /G 20 0 R >> >> >> >>"),
       {4, 20}, {"20: soft mask group (object 20)"}},
      {"soft mask by reference in an inline state",
       page("<< /ExtGState << /G0 << /SMask 30 0 R >> >> >>", "", {{30, "<< /S /Alpha /G 20 0 R >>"}}),
       {4, 20}, {"20: soft mask group (object 20)"}},
      {"soft mask inline in a state by reference",
       page("<< /ExtGState << /G0 30 0 R >> >>", "", {{30, "<< /SMask << /S /Alpha /G 20 0 R >> >>"}}),
       {4, 20}, {"20: soft mask group (object 20)"}},
      {"soft mask by reference in a state by reference",
       page("<< /ExtGState << /G0 30 0 R >> >>", "", {{30, "<< /SMask 31 0 R >>"}, {31, "<< /S /Alpha /G 20 0 R >>"}}),
       {4, 20}, {"20: soft mask group (object 20)"}},
      {"Type 3 glyph procedures", page("<< /Font << /T 30 0 R >> >>", "", {{30, type3}}),
       {4, 24}, {"24: Type 3 glyph procedure of font /T (object 24)"}},
      {"annotation appearances, one and states",
       page("<< >>", "/Annots [30 0 R 31 0 R]",
            {{30, "<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 20 0 R >> >>"},
             {31, "<< /Subtype /Widget /Rect [0 0 10 10] /AP << /N << /On 21 0 R /Off 20 0 R >> >> >>"}}),
       {4, 20, 21, 22},
       {"20: appearance stream (object 20) of annotation object 30",
        "21: appearance stream (object 21) of annotation object 31",
        "20: appearance stream (object 20) of annotation object 31",
        "22: form /In (object 22) inside appearance stream (object 21) of annotation object 31"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = open_text(c.source);
    // Each fixture has one page, index 0.
    const QvPageStreams streams = page_streams(*doc, 0);
    EXPECT_EQ(streams.drawn, c.drawn);
    // No case expects the traversal to be cut short.
    EXPECT_FALSE(streams.cut);
    std::vector<std::string> hidden;
    for (const QvHiddenStream& h : streams.hidden) hidden.push_back(std::to_string(h.num) + ": " + h.what);
    EXPECT_EQ(hidden, c.hidden);
    // page_drawn_streams must return the same list as page_streams gives in drawn.
    EXPECT_EQ(page_drawn_streams(*doc, 0), c.drawn);
  }
}

// annotation_rect carries the annotation's /Rect as four floats. A page index past the last page
// gives an empty drawn list.
TEST(DrawnStreamsTest, AnnotationKeepsItsRect) {
  const auto doc = open_text(page("<< >>", "/Annots [30 0 R]", {{30, "<< /Rect [1 2 3 4] /AP << /N 20 0 R >> >>"}}));
  const QvPageStreams streams = page_streams(*doc, 0);
  ASSERT_EQ(streams.hidden.size(), 1u);
  ASSERT_TRUE(streams.hidden[0].annotation_rect);
  EXPECT_EQ(*streams.hidden[0].annotation_rect, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_TRUE(page_streams(*doc, 1).drawn.empty());
}

}  // namespace
}  // namespace QvExtract
