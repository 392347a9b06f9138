#include "pdfium/page_draw_check.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/document/document.h"
#include "pdfium/page_preview.h"
#include "tests/cpp/pdfium/pdf_fixture.h"

namespace quorvex {
namespace {

using QvExtract::testing::TestPdf;

constexpr const char* kRepeats = ", which PDFium would repeat until it runs out of memory or time";
constexpr const char* kForm = "/Type /XObject /Subtype /Form /BBox [0 0 100 100] ";
constexpr const char* kDrawn =
    "the page draws more than 33554432 operators, path segments, glyphs and image pixels, each counted as often as it "
    "is drawn, through ";
constexpr const char* kUnbounded = ", which PDFium would take unbounded memory or time to draw";
constexpr const char* kTiling = "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 ";

// One page (object 3) with `page_extra` in its dictionary, showing `content`; the streams
// given are objects 5 on, each its dictionary and its data, then the plain objects given.
std::string page_pdf(const std::string& page_extra, const std::string& content,
                     const std::vector<std::pair<std::string, std::string>>& streams,
                     const std::map<int, std::string>& objects = {}) {
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + page_extra + " /Contents 4 0 R >>")
      .stream(4, content);
  for (size_t i = 0; i < streams.size(); ++i) pdf.stream(5 + static_cast<int>(i), streams[i].second, streams[i].first);
  for (const auto& [num, body] : objects) pdf.obj(num, body);
  return pdf.build();
}

// Forms /X0, /X1, ... (objects 5 on), each given by its content and its resources' /XObject
// entries; the page draws /X0.
std::string forms_pdf(const std::vector<std::pair<std::string, std::string>>& forms) {
  std::vector<std::pair<std::string, std::string>> streams;
  for (const auto& [content, names] : forms) {
    streams.emplace_back(std::string(kForm) + "/Resources << /XObject << " + names + " >> >>", content);
  }
  return page_pdf("/Resources << /XObject << /X0 5 0 R >> >>", "/X0 Do", streams);
}

// Forms 0 to n - 1, each drawing the next `times` times; the last draws form 0 when `loop`.
std::string chain_pdf(int n, int times, bool loop) {
  std::vector<std::pair<std::string, std::string>> forms;
  for (int i = 0; i < n; ++i) {
    const int next = i + 1 < n ? i + 1 : (loop ? 0 : -1);
    std::string content = "0 0 10 10 re f";
    std::string names;
    if (next >= 0) {
      for (int t = 0; t < times; ++t) content += " /X" + std::to_string(next) + " Do";
      names = "/X" + std::to_string(next) + " " + std::to_string(5 + next) + " 0 R";
    }
    forms.emplace_back(content, names);
  }
  return forms_pdf(forms);
}

// `n` forms (objects 5 on), each drawing the next twice, the last drawing `last`; the page's
// resources (object 99) name them all and an image (object 98) of `pixels` pixels.
std::string doubling_chain_pdf(int n, const std::string& last, int pixels = 1) {
  std::vector<std::pair<std::string, std::string>> streams;
  std::string names;
  for (int i = 0; i < n; ++i) {
    names += "/X" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
    const std::string next = "/X" + std::to_string(i + 1) + " Do ";
    streams.emplace_back(std::string(kForm) + "/Resources 99 0 R", i + 1 < n ? next + next : last);
  }
  return page_pdf("/Resources 99 0 R", "/X0 Do", streams,
                  {{98, "<< /Type /XObject /Subtype /Image /Width " + std::to_string(pixels) +
                            " /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 0 >>\nstream\n\nendstream"},
                   {99, "<< /XObject << " + names + "/Im0 98 0 R >> >>"}});
}

std::string lines(int count) {
  std::string content;
  for (int i = 0; i < count; ++i) content += "0 0 m 9 9 l S ";
  return content;
}

// A tiling pattern (object 5) of cells `step` apart filling the page.
std::string fine_pattern_pdf(const std::string& step) {
  return page_pdf("/Resources << /Pattern << /P0 5 0 R >> >>", "/Pattern cs /P0 scn 0 0 200 200 re f",
                  {{"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep " + step + " /YStep " + step,
                    "0 0 1 1 re f"}});
}

// `n` forms (objects 5 on), each drawing the next, the last filling with a tiling pattern.
std::string pattern_chain_pdf(int n) {
  std::vector<std::pair<std::string, std::string>> streams;
  std::string names = "/P0 " + std::to_string(5 + n) + " 0 R";
  for (int i = 0; i < n; ++i) names = "/X" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R " + names;
  for (int i = 0; i < n; ++i) {
    const std::string next = i + 1 < n ? "/X" + std::to_string(i + 1) + " Do" : "/Pattern cs /P0 scn 0 0 9 9 re f";
    streams.emplace_back(std::string(kForm) + "/Resources 9 0 R", next);
  }
  streams.emplace_back(kTiling, "0 0 5 5 re f");
  return page_pdf("/Resources 9 0 R", "/X0 Do", streams, {{9, "<< /XObject << " + names.substr(0, names.rfind("/P0")) +
                                                                ">> /Pattern << " + names.substr(names.rfind("/P0")) +
                                                                " >> >>"}});
}

// `n` tiling patterns (objects 5 on) in a loop, each painting the next twice.
std::string pattern_loop_pdf(int n) {
  std::vector<std::pair<std::string, std::string>> streams;
  std::string names;
  for (int i = 0; i < n; ++i) names += "/P" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
  for (int i = 0; i < n; ++i) {
    streams.emplace_back(std::string(kTiling) + "/Resources 99 0 R",
                         "/Pattern cs /P" + std::to_string((i + 1) % n) + " scn 0 0 5 5 re f 0 0 4 4 re f");
  }
  return page_pdf("/Resources 99 0 R", "/Pattern cs /P0 scn 0 0 9 9 re f", streams,
                  {{99, "<< /Pattern << " + names + ">> >>"}});
}

// A tiling pattern (object 5) whose cell paints `times` rectangles in itself.
std::string pattern_pdf(int times) {
  std::string cell = "/Pattern cs /P0 scn";
  for (int i = 0; i < times; ++i) cell += " 0 0 5 5 re f";
  return page_pdf("/Resources << /Pattern << /P0 5 0 R >> >>", "/Pattern cs /P0 scn 0 0 99 99 re f",
                  {{std::string(kTiling) + "/Resources << /Pattern << /P0 5 0 R >> >>", cell}});
}

// A soft mask group (object 5) that paints `times` rectangles under itself.
std::string soft_mask_pdf(int times) {
  const std::string state = "/ExtGState << /G0 << /SMask << /S /Luminosity /G 5 0 R >> >> >>";
  std::string group = "/G0 gs";
  for (int i = 0; i < times; ++i) group += " 0 0 5 5 re f";
  return page_pdf("/Resources << " + state + " >>", "/G0 gs 0 0 9 9 re f",
                  {{std::string(kForm) + "/Group << /S /Transparency >> /Resources << " + state + " >>", group}});
}

// A form (object 5) drawing itself once, smaller, and filling with a tiling pattern
// (object 6) of the given step.
std::string form_loop_with_pattern_pdf(const std::string& step) {
  const std::string resources = "/Resources << /XObject << /X0 5 0 R >> /Pattern << /P0 6 0 R >> >>";
  return page_pdf(resources, "/X0 Do",
                  {{std::string(kForm) + resources, "q 0.5 0 0 0.5 2 2 cm /X0 Do Q /Pattern cs /P0 scn 0 0 20 20 re f"},
                   {"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep " + step + " /YStep " + step,
                    "0 0 5 5 re f"}});
}

// A loop through a Type 3 glyph (object 6 of font /T, object 7) and `drawn` (object 5, a
// soft mask group or a tiling pattern) that shows two glyphs; every stream has the page's
// resources (object 9).
std::string glyph_loop_pdf(bool soft_mask) {
  const std::string use = soft_mask ? "/G0 gs" : "/Pattern cs /P0 scn";
  const std::string resources =
      "<< /ExtGState << /G0 << /SMask << /S /Luminosity /G 5 0 R >> >> >> /Pattern << /P0 5 0 R >> /Font << /T 7 0 R "
      ">> >>";
  return page_pdf("/Resources 9 0 R", use + " 0 0 9 9 re f",
                  {{std::string(soft_mask ? kForm : kTiling) + "/Resources 9 0 R", "BT /T 8 Tf (aa) Tj ET"},
                   {"", "10 0 d0 " + use + " 0 0 5 5 re f"}},
                  {{7, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /CharProcs << "
                       "/a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [10] "
                       "/Resources 9 0 R >>"},
                   {9, resources}});
}

std::string type3_font(const std::string& procs, const std::string& fonts) {
  return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /CharProcs << " + procs +
         " >> /Encoding << /Differences [97 /a 98 /b] >> /FirstChar 97 /LastChar 98 /Widths [10 10] /Resources << "
         "/Font << " + fonts + " >> >> >>";
}

struct DrawCase {
  const char* name;
  std::string pdf;
  std::string refusal;  // empty: PDFium may load the page
};

std::vector<DrawCase> draw_cases() {
  const std::string self = "/X0 5 0 R";
  std::vector<DrawCase> cases = {
      {"form-drawing-itself-twice", forms_pdf({{"0 0 10 10 re f /X0 Do /X0 Do", self}}),
       std::string("form /X0 draws itself") + kRepeats},
      {"loop-of-twenty-drawing-the-next-twice", chain_pdf(20, 2, true),
       std::string("form /X0 draws itself through form /X1, form /X2, form /X3 and 16 more") + kRepeats},
      {"two-forms-drawing-each-other-twice",
       forms_pdf({{"/X1 Do /X1 Do", "/X1 6 0 R"}, {"/X0 Do /X0 Do", self}}),
       std::string("form /X0 draws itself through form /X1") + kRepeats},
      // PDFium stops 41 forms deep: a loop that draws once is drawn that often, no more.
      {"form-drawing-itself-once", forms_pdf({{"0 0 10 10 re f /X0 Do", self}}), ""},
      {"two-forms-drawing-each-other-once", forms_pdf({{"/X1 Do", "/X1 6 0 R"}, {"/X0 Do", self}}), ""},
      {"name-given-as-a-string", forms_pdf({{"(X0) Do (X0) Do", self}}), std::string("form /X0 draws itself") + kRepeats},
      {"name-with-an-escape", forms_pdf({{"/X#30 Do /X#30 Do", self}}), std::string("form /X0 draws itself") + kRepeats},
      // Resources without /XObject send the lookup to the page's; an /XObject without the name does not.
      {"form-without-forms-takes-the-pages",
       page_pdf("/Resources << /XObject << /X0 5 0 R >> >>", "/X0 Do",
                {{std::string(kForm) + "/Resources << /ProcSet [/PDF] >>", "/X0 Do /X0 Do"}}),
       std::string("form /X0 draws itself") + kRepeats},
      {"form-without-the-name-draws-nothing",
       page_pdf("/Resources << /XObject << /X0 5 0 R >> >>", "/X0 Do",
                {{std::string(kForm) + "/Resources << /XObject << >> >>", "/X0 Do /X0 Do"}}),
       ""},
      {"form-without-resources-takes-its-parents",
       page_pdf("/Resources << /XObject << /X0 5 0 R >> >>", "/X0 Do", {{kForm, "/X0 Do /X0 Do"}}),
       std::string("form /X0 draws itself") + kRepeats},
      // Shared resources that name the form itself draw nothing more while its content does not.
      {"form-sharing-the-pages-resources",
       page_pdf("/Resources 9 0 R", "/X0 Do /X0 Do /X0 Do", {{std::string(kForm) + "/Resources 9 0 R", "0 0 1 1 re f"}},
                {{9, "<< /XObject << /X0 5 0 R >> >>"}}),
       ""},
      {"appearance-drawing-itself",
       page_pdf("/Annots [<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /AP << /N << /On 5 0 R >> >> >>]", "",
                {{std::string(kForm) + "/Resources << /XObject << /X0 5 0 R >> >>", "/X0 Do /X0 Do"}}),
       std::string("form /X0 draws itself") + kRepeats},
      // A pattern or soft mask is painted anew at every turn of its loop, far deeper than forms.
      {"pattern-filling-with-itself-once", pattern_pdf(1), ""},
      {"pattern-filling-with-itself-twice", pattern_pdf(2), std::string("tiling pattern /P0 draws itself") + kRepeats},
      {"soft-mask-painting-with-itself-once", soft_mask_pdf(1), ""},
      {"soft-mask-painting-with-itself-twice", soft_mask_pdf(2),
       std::string("the soft mask of graphics state /G0 draws itself") + kRepeats},
      // PDFium fixes a pattern's cells at its first use, in the innermost copy of the loop; it
      // tiles nothing with a step of 0.
      {"form-drawing-itself-once-and-a-pattern", form_loop_with_pattern_pdf("10"),
       std::string("form /X0 draws itself") + kRepeats},
      {"form-drawing-itself-once-and-a-pattern-of-step-0", form_loop_with_pattern_pdf("0"), ""},
      {"form-drawing-itself-once-and-a-form-with-a-pattern",
       page_pdf("/Resources 9 0 R", "/X0 Do",
                {{std::string(kForm) + "/Resources 9 0 R", "q 0.5 0 0 0.5 2 2 cm /X0 Do Q /X1 Do"},
                 {std::string(kForm) + "/Resources 9 0 R", "/Pattern cs /P0 scn 0 0 20 20 re f"},
                 {std::string(kTiling), "0 0 5 5 re f"}},
                {{9, "<< /XObject << /X0 5 0 R /X1 6 0 R >> /Pattern << /P0 7 0 R >> >>"}}),
       std::string("form /X0 draws itself") + kRepeats},
      // One stream, a form and a tiling pattern at once, is followed in each role.
      {"form-drawing-itself-once-and-itself-as-a-pattern",
       page_pdf("/Resources << /XObject << /X0 5 0 R >> /Pattern << /P0 5 0 R >> >>", "/X0 Do",
                {{std::string(kForm) + kTiling, "q 0.5 0 0 0.5 2 2 cm /X0 Do Q /Pattern cs /P0 scn 0 0 20 20 re f"}}),
       std::string("form /X0 draws itself through tiling pattern /P0") + kRepeats},
      // PDFium loads a Type 3 font's glyphs four deep at most.
      {"type3-glyphs-showing-each-other",
       page_pdf("/Resources << /Font << /A 7 0 R >> >>", "BT /A 20 Tf 10 10 Td (a) Tj ET",
                {{"", "10 0 d0 BT /B 5 Tf (b) Tj ET"}, {"", "10 0 d0 BT /A 5 Tf (a) Tj ET"}},
                {{7, type3_font("/a 5 0 R", "/B 8 0 R")}, {8, type3_font("/b 6 0 R", "/A 7 0 R")}}),
       ""},
      // A Type 3 glyph shown again at each turn repeats the loop as well.
      {"pattern-showing-a-glyph-that-paints-with-it", glyph_loop_pdf(false),
       std::string("tiling pattern /P0 draws itself through Type 3 font /T, glyph /a of Type 3 font /T") + kRepeats},
      {"soft-mask-showing-a-glyph-that-paints-with-it", glyph_loop_pdf(true),
       std::string("the soft mask of graphics state /G0 draws itself through Type 3 font /T, glyph /a of Type 3 font /T") +
           kRepeats},
      {"glyph-drawing-a-form-that-shows-it-twice",
       page_pdf("/Resources 9 0 R", "/X0 Do",
                {{std::string(kForm) + "/Resources 9 0 R", "10 0 d0 /X1 Do /X1 Do"},
                 {std::string(kForm) + "/Resources 9 0 R", "BT /T 8 Tf (a) Tj ET"}},
                {{7, type3_font("/a 5 0 R", "/T 7 0 R")}, {9, "<< /XObject << /X0 5 0 R /X1 6 0 R >> /Font << /T 7 0 R >> >>"}}),
       std::string("form /X1 draws itself through Type 3 font /T, glyph /a of Type 3 font /T") + kRepeats},
      {"forty-forms-in-a-row", chain_pdf(40, 1, false), ""},
      {"forty-forms-in-a-row-and-a-pattern", pattern_chain_pdf(40), ""},
      {"forty-one-forms-in-a-row-and-a-pattern", pattern_chain_pdf(41), ""},
      {"loop-of-fifty-patterns-painting-the-next-twice", pattern_loop_pdf(50),
       std::string("tiling pattern /P0 draws itself through tiling pattern /P1, tiling pattern /P2, tiling pattern /P3 "
                   "and 46 more") + kRepeats},
      {"twelve-levels-of-forms-drawing-the-next-twice", chain_pdf(12, 2, false), ""},
      {"twenty-levels-of-forms-drawing-the-next-twice", chain_pdf(20, 2, false),
       "the page's forms draw forms more than 65536 times, which PDFium would hold in memory all at once"},
      // Within the cap of forms, what the forms draw is counted as often as they are drawn.
      {"fifteen-levels-of-forms-over-2000-lines", doubling_chain_pdf(15, lines(2000)),
       std::string(kDrawn) + "form /X0, form /X1, form /X2 and 2 more" + kUnbounded},
      {"twelve-levels-of-forms-over-20-lines", doubling_chain_pdf(12, lines(20)), ""},
      {"ten-levels-of-forms-over-an-image-of-8-megapixels", doubling_chain_pdf(10, "/Im0 Do", 1 << 23),
       std::string(kDrawn) + "form /X0, form /X1, form /X2" + kUnbounded},
      {"ten-levels-of-forms-over-an-image-of-a-megapixel", doubling_chain_pdf(10, "/Im0 Do", 1 << 20), ""},
      // A tiling pattern is drawn once for each of its cells.
      {"pattern-of-16-million-cells", fine_pattern_pdf("0.05"), std::string(kDrawn) + "tiling pattern /P0" + kUnbounded},
      {"pattern-of-40000-cells", fine_pattern_pdf("1"), ""},
  };
  return cases;
}

TEST(PageDrawRefusal, Table) {
  for (const DrawCase& c : draw_cases()) {
    const auto doc = QvExtract::QvPdfDocument::open_from_memory(std::vector<uint8_t>(c.pdf.begin(), c.pdf.end()));
    EXPECT_EQ(page_draw_refusal(*doc, 0), c.refusal) << c.name;
  }
}

TEST(PageDrawRefusal, RenderingRefusesBeforePdfiumLoadsThePage) {
  QV_REQUIRE_PDFIUM();
  for (const DrawCase& c : draw_cases()) {
    PreviewImage image;
    std::string error;
    const bool rendered = RenderPdfPagePreview("", test::bytes_of(c.pdf), 0, 0.25f, std::nullopt, image, &error, false);
    EXPECT_EQ(rendered, c.refusal.empty()) << c.name;
    EXPECT_EQ(error, c.refusal) << c.name;
  }
}

TEST(PageDrawRefusal, ThePageCheckedIsThePagePdfiumLoads) {
  QV_REQUIRE_PDFIUM();
  // The first kid has no /Type: the engine's page list skips it, PDFium takes it for page 0.
  const std::string pdf = TestPdf()
                              .obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
                              .obj(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>")
                              .obj(3, "<< /Parent 2 0 R /MediaBox [0 0 99 99] /Resources << /XObject << /X0 5 0 R >> "
                                      ">> /Contents 4 0 R >>")
                              .stream(4, "/X0 Do")
                              .stream(5, "/X0 Do /X0 Do", std::string(kForm) + "/Resources << /XObject << /X0 5 0 R >> >>")
                              .obj(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] >>")
                              .build();
  const auto doc = QvExtract::QvPdfDocument::open_from_memory(std::vector<uint8_t>(pdf.begin(), pdf.end()));
  EXPECT_EQ(page_draw_refusal(*doc, 0), "");
  PreviewImage image;
  std::string error;
  EXPECT_FALSE(RenderPdfPagePreview("", test::bytes_of(pdf), 0, 0.25f, std::nullopt, image, &error, false));
  EXPECT_EQ(error, std::string("form /X0 draws itself") + kRepeats);
}

}  // namespace
}  // namespace quorvex
