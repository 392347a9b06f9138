// The redaction pool: one worker and many give the same pages and forms, a form that loses
// glyphs is refused where another page draws it too, a failing page fails the call, and a
// request that cannot be redacted is refused before any work.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

#include "engine/document/document.h"
#include "redaction/content_rewriter.h"
#include "redaction/redact_pages.h"
#include "tests/cpp/document/test_pdf.h"

namespace quorvex {
namespace {

using QvExtract::testing::open_text;
using QvExtract::testing::TestPdf;

constexpr int kPages = 12;
constexpr int kForm = 90;

// Twelve pages showing ABCDEF at (100, 700) in Helvetica 10; page 1 also draws the form that
// shows WXYZ, at (100, 500). `broken` names a page whose content does not inflate. With
// `drawn_elsewhere`, page 2 draws the form at (300, 500) and page 3 at (100, 300), inside a
// marked-content sequence whose /ActualText spells it.
std::string document(int broken = -1, bool drawn_elsewhere = false) {
  TestPdf pdf;
  std::string kids;
  for (int i = 0; i < kPages; ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>")
      .obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
      .stream(kForm, "BT /F1 10 Tf (WXYZ) Tj ET",
              "/Type /XObject /Subtype /Form /BBox [0 -5 100 20] /Resources << /Font << /F1 3 0 R >> >>");
  for (int i = 0; i < kPages; ++i) {
    const int page = 10 + 2 * i;
    pdf.obj(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                  "/XObject << /Fm " + std::to_string(kForm) + " 0 R >> >> /Contents " + std::to_string(page + 1) +
                      " 0 R >>");
    std::string content = "BT /F1 10 Tf 100 700 Td (ABCDEF) Tj ET";
    if (i == 1) content += " q 1 0 0 1 100 500 cm /Fm Do Q";
    if (drawn_elsewhere && i == 2) content += " q 1 0 0 1 300 500 cm /Fm Do Q";
    if (drawn_elsewhere && i == 3) content += " /Span << /ActualText (WXYZ) >> BDC q 1 0 0 1 100 300 cm /Fm Do Q EMC";
    if (i == broken) {
      pdf.stream(page + 1, "not deflate data", "/Filter /FlateDecode");
    } else {
      pdf.stream(page + 1, content);
    }
  }
  return pdf.build();
}

// Every page loses B (x 106.67 to 113.34, top-down y 92 to 100); page 1 loses the form's W.
QvRedactRequest request() {
  QvRedactRequest request;
  for (int i = 0; i < kPages; ++i) request[i] = {{109, 93, 111, 95}};
  request[1].push_back({101, 289, 103, 291});
  return request;
}

std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string refusal_of(const std::function<void()>& call);

// Rules: every lock of page_resource_cache.h and document.h, taken in their order by real pages.
TEST(RedactPagesTest, OneWorkerAndManyAgree) {
  const std::string source = document();
  const QvRedactedPages one = Quorvex_RedactPages(*open_text(source), request(), 1);
  const QvRedactedPages many = Quorvex_RedactPages(*open_text(source), request(), 8);
  EXPECT_EQ(one.page_contents, many.page_contents);
  EXPECT_EQ(one.form_streams, many.form_streams);
  ASSERT_EQ(one.page_contents.size(), size_t{kPages});
  EXPECT_EQ(text_of(one.page_contents.at(5)), "BT\n/F1 10 Tf\n100 700 Td\n[<41> -667 <43444546>] TJ\nET\n");
  ASSERT_EQ(one.form_streams.size(), 1u);
  EXPECT_EQ(text_of(one.form_streams.at(kForm)), "BT\n/F1 10 Tf\n[-944 <58595A>] TJ\nET\n");
  // The update, with its wipe and its scans beside the workers, too.
  const std::vector<uint8_t> update = Quorvex_RedactionUpdate(*open_text(source), request(), 1);
  EXPECT_FALSE(update.empty());
  EXPECT_EQ(Quorvex_RedactionUpdate(*open_text(source), request(), 8), update);
  // Pages that draw no form: what the wipe overwrites, found beside the workers, stands.
  QvRedactRequest formless = request();
  formless.erase(1);
  EXPECT_EQ(Quorvex_RedactionUpdate(*open_text(source), formless, 8),
            Quorvex_RedactionUpdate(*open_text(source), formless, 1));
  // An empty request writes nothing, with any number of workers.
  for (const unsigned workers : {1u, 8u}) EXPECT_TRUE(Quorvex_RedactionUpdate(*open_text(source), {}, workers).empty());
}

TEST(RedactPagesTest, AFailingPageFailsTheCall) {
  const std::string source = document(7);
  for (const unsigned workers : {1u, 8u}) {
    SCOPED_TRACE(workers);
    try {
      Quorvex_RedactPages(*open_text(source), request(), workers);
      ADD_FAILURE() << "no error";
    } catch (const QvRedactionError& error) {
      EXPECT_STREQ(error.what(), "page_index 7: the page's content cannot be decoded");
    }
  }
}

// Page 1's zone takes the form's W, which pages 2 and 3 draw too, in the request or not:
// page 1 draws its own copy, a new object its resources name, and the form stays for the
// others. One of them that cannot be read fails the call first.
TEST(RedactPagesTest, FormsOtherPagesDrawBecomeThePagesOwnCopies) {
  const std::string source = document(-1, true);
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole);
    QvRedactRequest one;
    one[1] = request()[1];
    const QvRedactedPages redacted = Quorvex_RedactPages(*open_text(source), whole ? request() : one, 1);
    EXPECT_TRUE(redacted.form_streams.empty());
    ASSERT_EQ(redacted.copies.streams.size(), 1u);
    const auto& [copy, data] = *redacted.copies.streams.begin();
    EXPECT_GT(copy, 10 + 2 * kPages);
    EXPECT_EQ(redacted.copies.originals, (std::map<int, int>{{copy, kForm}}));
    EXPECT_EQ(text_of(data), "BT\n/F1 10 Tf\n[-944 <58595A>] TJ\nET\n");
    ASSERT_EQ(redacted.copies.page_resources.size(), 1u);
    EXPECT_NE(redacted.copies.page_resources.at(1).find("/XObject << /Fm " + std::to_string(copy) + " 0 R >>"),
              std::string::npos);
    const QvRedactedPages many = Quorvex_RedactPages(*open_text(source), whole ? request() : one, 8);
    EXPECT_EQ(many.copies.streams, redacted.copies.streams);
    EXPECT_EQ(many.copies.page_resources, redacted.copies.page_resources);
    const std::vector<uint8_t> update = Quorvex_RedactionUpdate(*open_text(source), whole ? request() : one, 1);
    EXPECT_EQ(Quorvex_RedactionUpdate(*open_text(source), whole ? request() : one, 8), update);
    const std::string written = text_of(update).substr(source.size());
    EXPECT_NE(written.find(std::to_string(copy) + " 0 obj"), std::string::npos);
    EXPECT_EQ(written.find(std::to_string(kForm) + " 0 obj"), std::string::npos);
  }
  EXPECT_EQ(refusal_of([&] { Quorvex_RedactPages(*open_text(document(2, true)), request(), 1); }),
            "refused: page_index 2: the page's content cannot be decoded");
}

// A page names form 50 /Im1 and draws it at (100, 500) and (300, 500). The form's own
// resources give /Im1 to image 51, which it draws 64 times, and /B to form 52, which it
// draws at its origin and 100 higher. Form 52 shows W, X, Y and Z, 20 apart, in Helvetica 10.
std::string forms_in_forms() {
  TestPdf pdf;
  std::string image_draws;
  for (int i = 0; i < 64; ++i) image_draws += " q 10 0 0 10 0 0 cm /Im1 Do Q";
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>")
      .obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
      .obj(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 50 0 R >> >> "
               "/Contents 11 0 R >>")
      .stream(11, "q 1 0 0 1 100 500 cm /Im1 Do Q q 1 0 0 1 300 500 cm /Im1 Do Q")
      .stream(50, "/B Do q 1 0 0 1 0 100 cm /B Do Q" + image_draws,
              "/Type /XObject /Subtype /Form /BBox [0 0 100 120] /Resources << /XObject << /Im1 51 0 R /B 52 0 R >> >>")
      .stream(51, std::string(1, '\0'),
              "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8")
      .stream(52, "BT /F1 10 Tf 0 0 Td (W) Tj 20 0 Td (X) Tj 20 0 Td (Y) Tj 20 0 Td (Z) Tj ET",
              "/Type /XObject /Subtype /Form /BBox [0 -5 100 20] /Resources << /Font << /F1 3 0 R >> >>");
  return pdf.build();
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A form's names are its own resources' first: /Im1 inside form 50 is the image, not the
// form itself. Without a zone no form changes, and none is written.
TEST(RedactPagesTest, FormNamesLookedUpInItsOwnResources) {
  const QvRedactedPages redacted = Quorvex_RedactPages(*open_text(forms_in_forms()), {{0, {}}}, 1);
  EXPECT_TRUE(redacted.form_streams.empty());
  EXPECT_EQ(text_of(redacted.page_contents.at(0)), "q\n1 0 0 1 100 500 cm\n/Im1 Do\nQ\nq\n1 0 0 1 300 500 cm\n/Im1 Do\nQ\n");
  QvRedactRequest request;
  request[0] = {{101, 288, 103, 290}};
  const QvRedactedPages one_glyph = Quorvex_RedactPages(*open_text(forms_in_forms()), request, 1);
  EXPECT_EQ(count_of(text_of(one_glyph.form_streams.at(50)), "/Im1 Do"), 64u);
  EXPECT_EQ(text_of(one_glyph.form_streams.at(52)),
            "BT\n/F1 10 Tf\n0 0 Td\n[-944] TJ\n20 0 Td\n(X) Tj\n20 0 Td\n(Y) Tj\n20 0 Td\n(Z) Tj\nET\n");
}

// Each of the four placements of form 52 loses another glyph: every later run of a form
// reads the rewrite of the run before, while rewrites nested inside it replace the entries
// of the form map.
TEST(RedactPagesTest, FormsRewrittenAgainInsideFormsRewrittenAgain) {
  QvRedactRequest request;
  request[0] = {{101, 288, 103, 290}, {121, 188, 123, 190}, {341, 288, 343, 290}, {361, 188, 363, 190}};
  const QvRedactedPages redacted = Quorvex_RedactPages(*open_text(forms_in_forms()), request, 1);
  const std::string shown = text_of(redacted.form_streams.at(52));
  for (const char* code : {"<57>", "<58>", "<59>", "<5A>"}) EXPECT_EQ(shown.find(code), std::string::npos) << code;
  EXPECT_EQ(count_of(text_of(redacted.form_streams.at(50)), "/Im1 Do"), 64u);
}

// A page showing ABC whose tree's kids are `kids`, with `trailer` (no cross-reference section
// when empty).
std::string one_page(const std::string& kids, const std::string& trailer = "/Root 1 0 R") {
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count 1 >>")
      .obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .obj(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
               "/Contents 11 0 R >>")
      .stream(11, "BT /F1 10 Tf 100 700 Td (ABC) Tj ET")
      .obj(12, "<< /Parent 2 0 R >>");
  return trailer.empty() ? pdf.text() : pdf.build(trailer);
}

// What a call threw: the kind of refusal and its message; empty when it threw nothing.
std::string refusal_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const QvRedactZoneError& error) {
    return std::string("zone: ") + error.what();
  } catch (const QvRedactionError& error) {
    return std::string("refused: ") + error.what();
  } catch (const std::runtime_error& error) {
    return std::string("error: ") + error.what();
  }
  return {};
}

// Every caller of the entry, not the module's methods alone, has the request checked before
// any work: pages the document does not have, zones that place nothing, and documents whose
// redaction could leave text readable or redact another page than other readers show.
TEST(RedactPagesTest, RequestsRefusedBeforeAnyWork) {
  const QvRedactZone_TopDown zone{0, 0, 600, 400};
  const std::string plain = one_page("10 0 R");
  struct Case {
    const char* name;
    std::string pdf;
    QvRedactRequest request;
    std::string refusal;
  };
  const Case cases[] = {
      {"page past the end beside a good one", plain, {{0, {zone}}, {1, {zone}}}, "error: page_index out of range"},
      {"negative page", plain, {{-1, {}}}, "error: page_index out of range"},
      {"coordinate that is not a number", plain, {{0, {zone, {0, NAN, 1, 1}}}},
       "zone: page_index 0: zone 1 has a coordinate that is not a number"},
      {"encrypted", one_page("10 0 R", "/Root 1 0 R /Encrypt << /Filter /Standard /V 1 /R 2 >>"), {{0, {zone}}},
       "refused: cannot redact an encrypted document"},
      {"untyped kid", one_page("10 0 R 12 0 R"), {{0, {zone}}},
       "refused: cannot redact: the page tree holds an object without /Type that other readers count as a page, "
       "so they number the pages differently"},
      {"page listed twice", one_page("10 0 R 10 0 R"), {{0, {zone}}},
       "refused: cannot redact: the page tree leads to a page twice, which other readers list twice, so they "
       "number the pages differently"},
      {"no cross-reference section", one_page("10 0 R", ""), {{0, {zone}}},
       "refused: cannot update a file without a cross-reference section"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal_of([&] { Quorvex_RedactPages(*open_text(c.pdf), c.request, 1); }), c.refusal);
    for (const unsigned workers : {1u, 8u}) {
      EXPECT_EQ(refusal_of([&] { Quorvex_RedactionUpdate(*open_text(c.pdf), c.request, workers); }), c.refusal);
    }
  }
  EXPECT_EQ(refusal_of([&] { Quorvex_RedactionUpdate(*open_text(plain), {{0, {zone}}}, 1); }), "");
}

}  // namespace
}  // namespace quorvex
