// The content rewriter on hand-written streams, fonts from a PDF and hand-built forms. The font
// F1 is 0.5 wide for every code, so at size 10 from (100, 100) glyph i covers x 100 + 5i to
// 105 + 5i and y 98 to 108, of which the hit test takes x 100.5 + 5i to 104.5 + 5i and y 99
// to 107.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "redaction/content_rewriter.h"
#include "tests/support/resource_pdf.h"

namespace quorvex {
namespace {

using QvExtract::QvFormXObject;
using QvExtract::QvFormXObjectMap;
using Bytes = std::vector<uint8_t>;

// The page's fonts, each 0.5 wide for every code, 0.8 above the baseline and 0.2 below.
struct Maps {
  Maps() {
    using namespace QvExtract::testing;
    ResourcePdf pdf;
    const std::string descriptor =
        "/FontDescriptor " + ref(pdf.object("<< /Type /FontDescriptor /Ascent 800 /Descent -200 >>"));
    pdf.font("F1", "<< /Type /Font /Subtype /Type1 " + uniform_widths(0, 255, 500) + " " + descriptor + " >>");
    // F2: codes of one byte (00-7F) and of two (8000-FFFF).
    const int encoding = pdf.stream(encoding_cmap("<8000> <FFFF>\n<00> <7F>", "<8000> <FFFF> 0\n<00> <7F> 0"));
    pdf.type0_font("F2", "/Encoding " + ref(encoding), "/DW 500 " + descriptor);
    // V: vertical, two-byte codes advancing 1 em down, the glyph centred on the origin.
    pdf.type0_font("V", "/Encoding /Identity-V", "/W [0 255 500] /DW2 [880 -1000] " + descriptor);
    resources = pdf.open();
  }
  QvExtract::testing::QvPageResources resources;
};

struct Rewrite {
  std::string text;
  std::map<int, Bytes> forms;
  size_t form_runs = 0;
};

Rewrite rewrite(const std::string& content, const std::vector<QvZoneBox>& zones, const QvFormXObjectMap* forms = nullptr,
                QvExtract::QvFormBudget budget = {}) {
  static const Maps maps;
  Rewrite run;
  RedactPass pass;
  pass.zones = zones;
  pass.form_budget = budget;
  pass.form_streams = &run.forms;
  run.text = RewriteContentStream(pass, content, {*maps.resources.fonts, *maps.resources.color_spaces}, forms);
  run.form_runs = budget.runs - pass.form_budget.runs;
  return run;
}

std::string text_of(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// x from..to on the line of the text at (100, 100), size 10.
QvZoneBox on_line(float from, float to) { return {from, 102, to, 104}; }

TEST(ContentRewriterTest, Operators) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<QvZoneBox> zones;
    std::string expected;
  };
  const Case cases[] = {
      {"as written without zones", "BT /F1 12 Tf 72 700 Td (AB) Tj ET", {},
       "BT\n/F1 12 Tf\n72 700 Td\n(AB) Tj\nET\n"},
      {"comments between operations dropped, operands kept", "BT 3 BT % c\n1 T* 2 ET 5 ET", {},
       "BT\n3 BT\n1 T*\n2 ET\n5 ET\n"},
      {"numbers kept as written", "0.1 0 0 0.1 0 0 cm", {}, "0.1 0 0 0.1 0 0 cm\n"},
      {"malformed numbers kept away from zones", "BT 72-5 600 Td 72.5.5 Tc [(A) true /N [1]] TJ ET", {},
       "BT\n72-5 600 Td\n72.5.5 Tc\n[(A) true /N [1]] TJ\nET\n"},
      {"middle glyph removed", "BT /F1 10 Tf 100 100 Td (ABC) Tj ET", {on_line(106, 108)},
       "BT\n/F1 10 Tf\n100 100 Td\n[<41> -500 <43>] TJ\nET\n"},
      {"every glyph removed: one displacement", "BT /F1 10 Tf 2 Tc 100 100 Td (AB) Tj ET", {on_line(0, 200)},
       "BT\n/F1 10 Tf\n2 Tc\n100 100 Td\n[-1400] TJ\nET\n"},
      {"TJ with the pending displacement before a kern", "BT /F1 10 Tf 100 100 Td [(AB) -200 (CD)] TJ ET",
       {on_line(106, 108)}, "BT\n/F1 10 Tf\n100 100 Td\n[<41> -500 -200 <4344>] TJ\nET\n"},
      // After a kern of -1000 (one em), C starts at 120.
      {"kern moves the pen", "BT /F1 10 Tf 100 100 Td [(AB) -1000 (CD)] TJ ET", {on_line(121, 123)},
       "BT\n/F1 10 Tf\n100 100 Td\n[<4142> -1000 -500 <44>] TJ\nET\n"},
      {"Tz scales advances and kerns", "BT /F1 10 Tf 50 Tz 100 100 Td [(AB) -1000 (C)] TJ ET", {on_line(110.5, 111)},
       "BT\n/F1 10 Tf\n50 Tz\n100 100 Td\n[<4142> -1000 -500] TJ\nET\n"},
      {"word spacing on code 32", "BT /F1 10 Tf 4 Tw 100 100 Td (A B) Tj ET", {on_line(106, 108)},
       "BT\n/F1 10 Tf\n4 Tw\n100 100 Td\n[<41> -900 <42>] TJ\nET\n"},
      {"rise lifts the glyphs off the zone", "BT /F1 10 Tf 20 Ts 100 100 Td (A) Tj ET", {on_line(100, 105)},
       "BT\n/F1 10 Tf\n20 Ts\n100 100 Td\n(A) Tj\nET\n"},
      {"empty strings kept", "BT /F1 10 Tf () Tj [] TJ [()] TJ ET", {}, "BT\n/F1 10 Tf\n() Tj\n[] TJ\n[()] TJ\nET\n"},
      // Other readers draw text shown outside a text object.
      {"Tj outside a text object tested too", "/F1 10 Tf 100 100 Td (A) Tj", {on_line(0, 200)},
       "/F1 10 Tf\n100 100 Td\n[-500] TJ\n"},
      {"Q without q", "Q 1 0 0 1 5 5 cm Q", {}, "Q\n1 0 0 1 5 5 cm\nQ\n"},
      {"quotation mark expanded", "BT /F1 10 Tf 100 112 Td 12 TL 1 2 (AB) \" ET", {on_line(106, 108)},
       "BT\n/F1 10 Tf\n100 112 Td\n12 TL\n1 Tw\n2 Tc\nT*\n[<41> -700] TJ\nET\n"},
      {"apostrophe writes the displacement of all it removed", "BT /F1 10 Tf 100 112 Td 12 TL (AB) ' (C) Tj ET",
       {on_line(100, 110)}, "BT\n/F1 10 Tf\n100 112 Td\n12 TL\nT*\n[-1000] TJ\n(C) Tj\nET\n"},
      {"operands of an unknown operator kept", "/P <</MCID 0>> BDC (x) 1 [2 (y)] zz EMC", {},
       "/P <</MCID 0>> BDC\n(x) 1 [2 (y)] zz\nEMC\n"},
      {"operands no operator takes are dropped", "q 1 2 3", {}, "q\n"},
      // One- and two-byte codes of one string: 41 (1 byte), 8142 (2 bytes), 43.
      {"codespace ranges split the codes", "BT /F2 10 Tf 100 100 Td <418142 43> Tj ET", {on_line(106, 108)},
       "BT\n/F2 10 Tf\n100 100 Td\n[<41> -500 <43>] TJ\nET\n"},
      // Vertical: glyphs 1 em apart downward from y 100, glyph i at y 100 - 10i. The text
      // engine's box of the second runs from y 81.2 to 91.2 (up from its origin, lowered by
      // 0.88 em), its outline from 79.2 to 89.2; tested together after the shrink: 80.4 to 90
      // (the first's 90.4 to 100, the third's 70.4 to 80).
      {"vertical text measured vertically", "BT /V 10 Tf 100 100 Td <000100020003> Tj ET", {{99, 83, 101, 87}},
       "BT\n/V 10 Tf\n100 100 Td\n[<0001> 1000 <0003>] TJ\nET\n"},
      {"vertical kerns move down", "BT /V 10 Tf 100 100 Td [<0001> 1000 <0002>] TJ ET", {{99, 72, 101, 78}},
       "BT\n/V 10 Tf\n100 100 Td\n[<0001> 1000 1000] TJ\nET\n"},
      // A TJ number moves nothing at size 0: the spacing of B (at 105) is made up at size 1.
      {"size 0", "BT /F1 0 Tf 5 Tc 100 100 Td (ABC) Tj ET", {{104, 99, 106, 101}},
       "BT\n/F1 0 Tf\n5 Tc\n100 100 Td\n[<41>] TJ\n/F1 1 Tf\n[-5000] TJ\n/F1 0 Tf\n[<43>] TJ\nET\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rewrite(c.content, c.zones).text, c.expected);
  }
}

TEST(ContentRewriterTest, ShrunkGlyphBoxes) {
  // Glyph A covers x 100 to 105, of which 100.5 to 104.5 is tested.
  const std::string content = "BT /F1 10 Tf 100 100 Td (A) Tj ET";
  const std::string kept = "BT\n/F1 10 Tf\n100 100 Td\n(A) Tj\nET\n";
  const std::string removed = "BT\n/F1 10 Tf\n100 100 Td\n[-500] TJ\nET\n";
  EXPECT_EQ(rewrite(content, {on_line(104.5f, 110)}).text, removed);  // touches the shrunk box
  EXPECT_EQ(rewrite(content, {on_line(104.6f, 110)}).text, kept);     // only the outer tenth
  EXPECT_EQ(rewrite(content, {{90, 90, 100.4f, 110}}).text, kept);
  EXPECT_EQ(rewrite(content, {{100, 107.1f, 110, 120}}).text, kept);  // above the shrunk top
}

TEST(ContentRewriterTest, InlineImagesCopiedAsRead) {
  // Four bytes of data that hold " EI", then their EI: the image ends there, and what
  // follows it, written straight after the EI, is read (and written on a line of its own).
  const std::string image = "BI /W 4 /H 1 /BPC 8 /CS /G ID \x01 EIEI";
  const std::string content = "q " + image + "BT /F1 10 Tf 100 100 Td (A) Tj ET Q";
  const std::string expected = "q\n" + image + "\nBT\n/F1 10 Tf\n100 100 Td\n[-500] TJ\nET\nQ\n";
  EXPECT_EQ(rewrite(content, {on_line(0, 200)}).text, expected);
  // Without EI the image runs to the end of the stream.
  EXPECT_EQ(rewrite("q BI /W 1 ID (x) Tj", {}).text, "q\nBI /W 1 ID (x) Tj\n");
  // ASCII85 data that runs through its EI ends there only because a byte it cannot hold
  // comes later; the rewritten text after it is all ASCII85 bytes, so the data gets its "~>"
  // to end at the same EI when read again.
  const std::string a85 = "BI /W 1 /H 1 /BPC 8 /CS /G /F /A85 ID 9j EI";
  EXPECT_EQ(rewrite(a85 + " BT /F1 10 Tf 100 100 Td (\xff) Tj ET", {}).text,
            "BI /W 1 /H 1 /BPC 8 /CS /G /F /A85 ID 9j~> EI\nBT\n/F1 10 Tf\n100 100 Td\n(\xff) Tj\nET\n");
}

TEST(ContentRewriterTest, MarkedContentLosesItsTextWhereGlyphsGo) {
  const std::string secret = "/Span << /ActualText (secret) /Lang (en) /MCID 3 /E (s) /Alt (a) >> BDC";
  struct Case {
    const char* name;
    std::string content;
    std::vector<QvZoneBox> zones;
    std::string expected;
  };
  const Case cases[] = {
      {"glyph removed inside", "BT /F1 10 Tf 100 100 Td " + secret + " (AB) Tj EMC ET", {on_line(106, 108)},
       "BT\n/F1 10 Tf\n100 100 Td\n/Span <<  /Lang (en) /MCID 3   >> BDC\n[<41> -500] TJ\nEMC\nET\n"},
      {"nothing removed", "BT /F1 10 Tf 100 100 Td " + secret + " (AB) Tj EMC ET", {on_line(300, 310)},
       "BT\n/F1 10 Tf\n100 100 Td\n" + secret + "\n(AB) Tj\nEMC\nET\n"},
      {"removed in a nested sequence", "BT /F1 10 Tf 100 100 Td " + secret + " /X BMC (AB) Tj EMC EMC ET",
       {on_line(106, 108)},
       "BT\n/F1 10 Tf\n100 100 Td\n/Span <<  /Lang (en) /MCID 3   >> BDC\n/X BMC\n[<41> -500] TJ\nEMC\nEMC\nET\n"},
      {"removed after the sequence closed", "BT /F1 10 Tf 100 100 Td " + secret + " (A) Tj EMC (B) Tj ET",
       {on_line(106, 108)},
       "BT\n/F1 10 Tf\n100 100 Td\n" + secret + "\n(A) Tj\nEMC\n[-500] TJ\nET\n"},
      // ActualText over no glyph is placed at the text position, here under the zone.
      {"text position under a zone", "BT /F1 10 Tf 100 100 Td " + secret + " EMC ET", {on_line(99, 101)},
       "BT\n/F1 10 Tf\n100 100 Td\n/Span <<  /Lang (en) /MCID 3   >> BDC\nEMC\nET\n"},
      {"a point under a zone", "BT /F1 10 Tf 100 100 Td /P << /ActualText (x) >> DP ET", {on_line(99, 101)},
       "BT\n/F1 10 Tf\n100 100 Td\n/P <<  >> DP\nET\n"},
      // Only ActualText is placed at the text position: /Alt of a figure stays.
      {"a description at the text position", "BT /F1 10 Tf 100 100 Td ET /Figure << /Alt (a chart) >> BDC EMC",
       {on_line(99, 101)}, "BT\n/F1 10 Tf\n100 100 Td\nET\n/Figure << /Alt (a chart) >> BDC\nEMC\n"},
      // Taking the key out would leave the << of its value unclosed, and what follows the list
      // would be read as content.
      {"a list left unbalanced is written empty",
       "BT /F1 10 Tf 100 100 Td /Span << /ActualText[ (x) << /A]] /MCID 3 >> >> BDC (AB) Tj EMC ET", {on_line(106, 108)},
       "BT\n/F1 10 Tf\n100 100 Td\n/Span <<>> BDC\n[<41> -500] TJ\nEMC\nET\n"},
      {"a sequence left open ends with the stream", "BT /F1 10 Tf 100 100 Td " + secret + " (A) Tj", {on_line(0, 200)},
       "BT\n/F1 10 Tf\n100 100 Td\n/Span <<  /Lang (en) /MCID 3   >> BDC\n[-500] TJ\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rewrite(c.content, c.zones).text, c.expected);
  }
}

// A form record drawing `content` with F1, the page's maps standing for its own.
QvFormXObject form(int object_number, const std::string& content, std::array<float, 6> matrix = {1, 0, 0, 1, 0, 0},
                   std::shared_ptr<const QvFormXObjectMap> nested = std::make_shared<QvFormXObjectMap>()) {
  static const Maps maps;
  QvFormXObject record;
  record.content = std::make_shared<Bytes>(content.begin(), content.end());
  record.fonts = maps.resources.fonts;
  record.color_space_map = std::make_shared<QvExtract::QvColorSpaceMap>();
  record.matrix = matrix;
  record.has_bbox = true;
  record.bbox = {0, 0, 50, 20};
  record.object_number = object_number;
  record.nested_forms = std::move(nested);
  return record;
}

const std::string kFormText = "BT /F1 10 Tf 0 2 Td (AB) Tj ET";

TEST(ContentRewriterTest, FormsDrawnTwiceLoseTheGlyphsOfEitherPlacement) {
  QvFormXObjectMap forms{{"Fm", form(7, kFormText)}};
  // At (100, 100) the form's A is under the zone; at (200, 100) its B.
  const std::string content = "q 1 0 0 1 100 98 cm /Fm Do Q q 1 0 0 1 195 98 cm /Fm Do Q q 1 0 0 1 100 98 cm /Fm Do Q";
  const Rewrite run = rewrite(content, {on_line(101, 103), on_line(201, 203)}, &forms);
  EXPECT_EQ(run.text,
            "q\n1 0 0 1 100 98 cm\n/Fm Do\nQ\nq\n1 0 0 1 195 98 cm\n/Fm Do\nQ\nq\n1 0 0 1 100 98 cm\n/Fm Do\nQ\n");
  ASSERT_EQ(run.forms.count(7), 1u);
  // The second placement rewrote the first's rewrite: each removal has its number.
  EXPECT_EQ(text_of(run.forms.at(7)), "BT\n/F1 10 Tf\n0 2 Td\n[-500 -500] TJ\nET\n");
  // The third placement repeats the first and is not rewritten again, but it is paid for, as
  // the text engine pays for it.
  EXPECT_EQ(run.form_runs, 3u);
}

// kFormText without its Tf: the form shows with the font and text state it is drawn with.
const std::string kInheritingFormText = "BT 0 2 Td (AB) Tj ET";

std::string refusal(const std::string& content, const std::vector<QvZoneBox>& zones, const QvFormXObjectMap& forms) {
  try {
    rewrite(content, zones, &forms);
  } catch (const QvRedactionError& error) {
    return error.what();
  }
  return "";
}

TEST(ContentRewriterTest, FormsTakeTheTextStateTheyAreDrawnWith) {
  const QvFormXObjectMap forms{{"Fm", form(7, kInheritingFormText)}};
  // Drawn again at the same place with another rise: B raised 20 is under the zone there.
  const Rewrite raised = rewrite("q 1 0 0 1 100 98 cm /F1 10 Tf /Fm Do 20 Ts /Fm Do Q", {{106, 121, 108, 123}}, &forms);
  EXPECT_EQ(text_of(raised.forms.at(7)), "BT\n0 2 Td\n[<41> -500] TJ\nET\n");
  // With Tz 50 the engine draws D at 107.5; readers that hand a form no scaling at 115.
  const QvFormXObjectMap four{{"Fm", form(7, "BT 0 2 Td (ABCD) Tj ET")}};
  const Rewrite scaled = rewrite("q 1 0 0 1 100 98 cm /F1 10 Tf 50 Tz /Fm Do Q", {on_line(116, 118)}, &four);
  EXPECT_EQ(text_of(scaled.forms.at(7)), "BT\n0 2 Td\n[<414243> -500] TJ\nET\n");
  // An advance made up for one drawing's spacing would move the kept glyphs of another.
  const std::string two_spacings = "q 1 0 0 1 100 98 cm /F1 10 Tf /Fm Do Q q 1 0 0 1 100 48 cm /F1 10 Tf 2 Tc /Fm Do Q";
  EXPECT_EQ(refusal(two_spacings, {on_line(101, 103)}, forms),
            "page_index 0: form /Fm (object 7) lies within reach of a redaction zone but is drawn with different "
            "text states, under which the glyphs it keeps would move");
  // Spacing the form sets itself holds for every drawing.
  const QvFormXObjectMap spaced{{"Fm", form(7, "BT 2 Tc 0 2 Td (AB) Tj ET")}};
  EXPECT_EQ(text_of(rewrite(two_spacings, {on_line(101, 103)}, &spaced).forms.at(7)),
            "BT\n2 Tc\n0 2 Td\n[-700 <42>] TJ\nET\n");
  // At size 0 the advance is made up by selecting the font again, which the form cannot name.
  EXPECT_EQ(refusal("q 1 0 0 1 100 98 cm /F1 0 Tf 5 Tc /Fm Do Q", {{99, 99, 101, 101}}, forms),
            "page_index 0: text at a font size too small to make up the advance of removed glyphs, in a font "
            "selected outside its stream or by a graphics state, lies within reach of a redaction zone");
}

TEST(ContentRewriterTest, NestedFormsAndTheDepthLimit) {
  // A chain of forms each drawing the next; the last shows text at the origin of the page.
  const auto chain = [](int length) {
    std::shared_ptr<const QvFormXObjectMap> next = std::make_shared<QvFormXObjectMap>();
    for (int level = length; level >= 1; --level) {
      const std::string content = level == length ? kFormText : "/Fm Do";
      next = std::make_shared<QvFormXObjectMap>(QvFormXObjectMap{{"Fm", form(100 + level, content, {1, 0, 0, 1, 0, 0}, next)}});
    }
    return next;
  };
  const auto deep32 = chain(32);
  const Rewrite run = rewrite("/Fm Do", {{0, 0, 100, 100}}, deep32.get());
  EXPECT_EQ(run.forms.size(), 32u);
  EXPECT_EQ(text_of(run.forms.at(132)), "BT\n/F1 10 Tf\n0 2 Td\n[-1000] TJ\nET\n");

  const auto deep33 = chain(33);
  try {
    rewrite("/Fm Do", {{0, 0, 100, 100}}, deep33.get());
    ADD_FAILURE() << "a form past the depth limit under a zone was skipped";
  } catch (const QvRedactionError& error) {
    EXPECT_STREQ(error.what(),
                 "page_index 0: form /Fm (object 133) lies within reach of a redaction zone but is nested deeper than "
                 "32 forms");
  }
  // Far from every zone, the form past the limit stays as it is, and so do the others.
  EXPECT_TRUE(rewrite("/Fm Do", {{400, 400, 500, 500}}, deep33.get()).forms.empty());
}

TEST(ContentRewriterTest, FormsThatCannotBeReached) {
  // A name that a form whose nested forms were cut does not hold may be a form anywhere.
  for (const bool cut : {true, false}) {
    SCOPED_TRACE(cut);
    QvFormXObject outer = form(7, "/Other Do");
    outer.nested_forms_cut = cut;
    // The resources name it; the cut left its record out.
    outer.nested_names = std::make_shared<const QvExtract::QvXObjectTable>(QvExtract::QvXObjectTable{{"Other", 8}});
    const QvFormXObjectMap forms{{"Fm", outer}};
    if (cut) {
      EXPECT_THROW(rewrite("/Fm Do", {{0, 0, 1, 1}}, &forms), QvRedactionError);
    } else {
      EXPECT_TRUE(rewrite("/Fm Do", {{0, 0, 1, 1}}, &forms).forms.empty());
    }
    EXPECT_TRUE(rewrite("/Fm Do", {}, &forms).forms.empty());
  }
  // A form that draws itself, found through the page's forms, runs once.
  const QvFormXObjectMap self{{"Fm", form(7, "/Fm Do " + kFormText)}};
  EXPECT_TRUE(rewrite("/Fm Do", {{400, 400, 500, 500}}, &self).forms.empty());
  EXPECT_THROW(rewrite("/Fm Do", {{0, 0, 100, 100}}, &self), QvRedactionError);
  // Where the form's own resources give the name to an image, the search stops there.
  QvFormXObject with_image = form(7, "/Fm Do " + kFormText);
  with_image.nested_names = std::make_shared<const QvExtract::QvXObjectTable>(QvExtract::QvXObjectTable{{"Fm", 9}});
  const QvFormXObjectMap image_named{{"Fm", with_image}};
  EXPECT_EQ(text_of(rewrite("/Fm Do", {{0, 0, 100, 100}}, &image_named).forms.at(7)),
            "/Fm Do\nBT\n/F1 10 Tf\n0 2 Td\n[-1000] TJ\nET\n");

  // Forms that each draw the next twice, level L the second time 2^-L further right: 2^20
  // distinct placements from 20 records, against a page budget of 2^10 runs.
  std::shared_ptr<const QvFormXObjectMap> next = std::make_shared<QvFormXObjectMap>();
  for (int level = 20; level >= 1; --level) {
    char shift[64];
    std::snprintf(shift, sizeof shift, "%.20f", std::ldexp(1.0, -level));
    const std::string content = level == 20 ? kFormText : "/Fm Do q 1 0 0 1 " + std::string(shift) + " 0 cm /Fm Do Q";
    next = std::make_shared<QvFormXObjectMap>(QvFormXObjectMap{{"Fm", form(level, content, {1, 0, 0, 1, 0, 0}, next)}});
  }
  const QvExtract::QvFormBudget budget{size_t{1} << 10, uint64_t{1} << 20};
  EXPECT_THROW(rewrite("/Fm Do", {{0, 0, 100, 100}}, next.get(), budget), QvRedactionError);
  const Rewrite far = rewrite("/Fm Do", {{400, 400, 500, 500}}, next.get(), budget);
  EXPECT_EQ(far.form_runs, size_t{1} << 10);
}

}  // namespace
}  // namespace quorvex
