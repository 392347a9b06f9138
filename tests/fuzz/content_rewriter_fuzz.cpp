// Fuzz target for the content rewriter, checked with the text engine. Input: eight bytes that
// place two zones on a 612 x 792 page, then a content stream, run with fixed fonts from a PDF (F1 of
// one-byte codes 0.5 wide, F2 of one- and two-byte codes) and two forms: Fm0, that runs the
// same bytes, and Fm1, that shows lines in the font and text state it is drawn with (a form
// starts with its drawing stream's). The stream is redacted and the text engine reads it
// before and after: no glyph
// of the output may lie under a zone, and when every reader draws every glyph where this
// interpreter does (no text matrix kept elsewhere across Q, no saved state past the cap) and
// nothing else changes what the glyphs say (no form, no marked content), every glyph outside
// the zones keeps its code point and its place. A refusal (QvRedactionError) is an answer,
// not a finding.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/text/content_observer.h"
#include "engine/text/pdf_interpreter.h"
#include "engine/text/text_extractor.h"
#include "redaction/content_rewriter.h"
#include "tests/support/resource_pdf.h"

namespace {

using QvExtract::QvFormXObject;
using QvExtract::QvFormXObjectMap;

constexpr size_t kMaxInputBytes = 1 << 14;
constexpr size_t kZoneBytes = 8;
constexpr QvExtract::QvFormBudget kFuzzFormBudget{64, 1 << 18};
constexpr QvExtract::Rect kPage{0, 0, 612, 792};
// Fm1: lines shown in whatever font, size, spacing, scaling, rise and leading it is drawn with.
constexpr std::string_view kInheritingForm = "BT 100 700 Td (A B) Tj [(CD) -300 (E)] TJ T* (F G) ' ET";

struct Maps {
  // F1: one-byte codes 0.5 wide; F2: one-byte codes 00-7F and two-byte 8000-FFFF, 0.5 wide.
  Maps() {
    QvExtract::testing::ResourcePdf pdf;
    pdf.font("F1", "<< /Type /Font /Subtype /Type1 " + QvExtract::testing::uniform_widths(0, 255, 500) + " >>");
    const int encoding = pdf.stream(
        QvExtract::testing::encoding_cmap("<8000> <FFFF>\n<00> <7F>", "<8000> <FFFF> 0\n<00> <7F> 0"));
    pdf.type0_font("F2", "/Encoding " + QvExtract::testing::ref(encoding), "/DW 500");
    resources = pdf.open();
  }
  QvExtract::testing::QvPageResources resources;

  QvExtract::QvRunMaps run_maps() const { return {*resources.fonts, *resources.color_spaces}; }
  // Fm0, object 1, running `content`, and Fm1, object 2, running `inheriting`, with these maps
  // and no box.
  QvFormXObjectMap forms(std::string_view content, std::string_view inheriting = kInheritingForm) const {
    return {{"Fm0", form(1, content)}, {"Fm1", form(2, inheriting)}};
  }

 private:
  QvFormXObject form(int object_number, std::string_view content) const {
    QvFormXObject record;
    record.content = std::make_shared<const std::vector<uint8_t>>(content.begin(), content.end());
    record.fonts = resources.fonts;
    record.color_space_map = resources.color_spaces;
    record.object_number = object_number;
    record.nested_forms = std::make_shared<const QvFormXObjectMap>();
    return record;
  }
};

// Notes whether any reading of the content could differ from this interpreter's, or a
// glyph's text could come from elsewhere than its own code.
class AgreementObserver final : public QvExtract::QvContentObserver {
 public:
  bool agree = true;

  void operation(const QvExtract::QvContentOperation& operation, const QvExtract::QvOperandStack&,
                 const QvExtract::QvRunView&) override {
    const std::string_view k = operation.keyword;
    if (k == "BDC" || k == "BMC" || k == "DP" || k == "EMC") agree = false;
  }
  void glyph(const QvExtract::QvObservedGlyph& glyph) override {
    if (glyph.unsaved_matrix || glyph.fresh_matrix || glyph.uncertain) agree = false;
  }
  bool enter_form(const QvExtract::QvFormCall&, std::string_view&, QvContentObserver*& observer) override {
    agree = false;
    observer = this;
    return true;
  }
  void leave_form(const QvExtract::QvFormCall&) override {}
  void form_skipped(const QvExtract::QvFormCall&, QvExtract::QvFormSkip) override { agree = false; }
  void end_of_stream(const QvExtract::QvRunView&) override {}
};

struct Char {
  int32_t code_point;
  std::array<float, 4> box;  // the bounds of its quad
  std::array<float, 2> origin;
  float size;
};

std::vector<Char> read_chars(std::string_view content, const Maps& maps, const QvFormXObjectMap& forms,
                             QvExtract::QvContentObserver* observer) {
  QvExtract::QvTextExtractor extractor;
  extractor.begin_page(kPage.x1, kPage.y1);
  QvExtract::QvFormBudget budget = kFuzzFormBudget;
  QvExtract::QvPdfInterpreter::run(content, &extractor, observer, maps.run_maps(), &forms, kPage, budget);
  std::vector<Char> chars;
  for (const auto& block : extractor.finish_page().blocks) {
    for (const auto& line : block.lines) {
      for (const auto& ch : line.chars) {
        if (ch.synthetic) continue;
        const auto& q = ch.quad;
        chars.push_back({ch.code_point,
                         {std::min({q[0], q[2], q[4], q[6]}), std::min({q[1], q[3], q[5], q[7]}),
                          std::max({q[0], q[2], q[4], q[6]}), std::max({q[1], q[3], q[5], q[7]})},
                         ch.origin,
                         ch.size});
      }
    }
  }
  return chars;
}

bool under_a_zone(const std::array<float, 4>& box, const std::vector<quorvex::QvZoneBox>& zones) {
  const float dx = (box[2] - box[0]) / 10, dy = (box[3] - box[1]) / 10;
  return quorvex::meets_any_zone({box[0] + dx, box[1] + dy, box[2] - dx, box[3] - dy}, zones);
}

bool near(float a, float b) { return std::fabs(a - b) <= 0.05f + 1e-4f * std::max(std::fabs(a), std::fabs(b)); }

bool same_place(const Char& a, const Char& b) {
  return a.code_point == b.code_point && near(a.box[0], b.box[0]) && near(a.box[1], b.box[1]) &&
         near(a.box[2], b.box[2]) && near(a.box[3], b.box[3]);
}

// What the extractor drops as a duplicate of `kept`: the same code point starting less than
// a twentieth of its size away (with a little to spare).
bool duplicate_of(const Char& dropped, const Char& kept) {
  return dropped.code_point == kept.code_point &&
         std::hypot(dropped.origin[0] - kept.origin[0], dropped.origin[1] - kept.origin[1]) <
             0.06f * std::max(dropped.size, kept.size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kZoneBytes || size > kMaxInputBytes) return 0;
  static const Maps maps;
  std::vector<quorvex::QvZoneBox> zones;
  for (size_t i = 0; i < kZoneBytes; i += 4) {
    const float x = data[i] * 2.4f, y = data[i + 1] * 3.1f;
    zones.push_back({x, y, x + 1 + data[i + 2] * 1.2f, y + 1 + data[i + 3] * 1.2f});
  }
  const std::string_view content(reinterpret_cast<const char*>(data + kZoneBytes), size - kZoneBytes);
  const QvFormXObjectMap forms = maps.forms(content);

  AgreementObserver agreement;
  const std::vector<Char> before = read_chars(content, maps, forms, &agreement);
  std::map<int, std::vector<uint8_t>> form_streams;
  quorvex::RedactPass pass;
  pass.zones = zones;
  pass.form_streams = &form_streams;
  pass.form_budget = kFuzzFormBudget;
  std::string rewritten;
  try {
    rewritten = quorvex::RewriteContentStream(pass, content, maps.run_maps(), &forms);
  } catch (const quorvex::QvRedactionError&) {
    return 0;
  }
  const auto rewritten_form = [&](int object_number, std::string_view source) {
    const auto form = form_streams.find(object_number);
    return form == form_streams.end()
               ? source
               : std::string_view(reinterpret_cast<const char*>(form->second.data()), form->second.size());
  };
  const QvFormXObjectMap rewritten_forms = maps.forms(rewritten_form(1, content), rewritten_form(2, kInheritingForm));
  const std::vector<Char> after = read_chars(rewritten, maps, rewritten_forms, nullptr);

  for (const Char& ch : after) {
    const bool has_area = ch.box[2] > ch.box[0] && ch.box[3] > ch.box[1];
    if (has_area && under_a_zone(ch.box, zones)) std::abort();
  }
  if (!agreement.agree) return 0;
  // The extractor drops a glyph as a duplicate of the one before it: which of two such glyphs
  // it keeps changes when a glyph between them goes, and either answers for the other.
  for (const Char& ch : before) {
    // A glyph's further code points sit at its end, with no area of their own.
    const bool has_area = ch.box[2] > ch.box[0] && ch.box[3] > ch.box[1];
    if (!has_area || under_a_zone(ch.box, zones)) continue;
    if (std::none_of(after.begin(), after.end(),
                     [&](const Char& kept) { return same_place(ch, kept) || duplicate_of(ch, kept); }))
      std::abort();
  }
  return 0;
}
