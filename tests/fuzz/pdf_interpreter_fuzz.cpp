// Fuzz target for the content interpreter and its tokenizer, feeding the text extractor.
// Input: content-stream bytes, run with fixed fonts and colour spaces of a PDF (a Type3 font
// F1, a font F2 of one- and two-byte codes with a Unicode map and widths, a vertical font V1
// of two-byte codes with W2 metrics, and two colour spaces) and two forms: Fm0 runs the input again, with
// F1 and CS0 of its own, a matrix, and itself below it to the depth limit; Fm1 shows fixed
// text. The forms share a budget small enough for quick runs. The page is then finished
// and its text and spans built.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/resources/resource_limits.h"
#include "engine/text/pdf_interpreter.h"
#include "engine/text/text_extractor.h"
#include "engine/text/text_span.h"
#include "tests/support/resource_pdf.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 16;
// An input that draws Fm0 twice runs itself at every level: the budget keeps such inputs quick.
constexpr QvExtract::QvFormBudget kFuzzFormBudget{64, 1 << 18};

// The page's fonts and colour spaces.
QvExtract::testing::ResourcePdf page_pdf() {
  using namespace QvExtract::testing;
  ResourcePdf pdf;
  const std::string ranges = "<0000> <7FFF>\n<80> <FF>";
  const int encoding = pdf.stream(encoding_cmap(ranges, "<0000> <7FFF> 0\n<80> <FF> 128"));
  const int unicode = pdf.stream(
      to_unicode_cmap(ranges, {{"0001", "00660069"}, {"0002", "05D0"}, {"0003", "0009"}, {"0004", "0661"}}));
  pdf.type0_font("F2", "/Encoding " + ref(encoding) + " /ToUnicode " + ref(unicode), "/DW 500 /W [32 [250]]");
  pdf.font("F1", "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0.0002 0.001 0 0] /FontBBox [0 0 0 0] "
                 "/CharProcs << >> /Encoding << /Differences [] >> >>");
  pdf.type0_font("V1", "/Encoding /Identity-V", "/DW2 [880 -1000]");
  pdf.color_space("CS0", "/DeviceRGB");
  pdf.color_space("Spot", "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                          "/C1 [0 0 0 1] /N 1 >>]");
  return pdf;
}

// The resources inside the forms: the page's with F1 and CS0 of the forms' own.
QvExtract::testing::QvPageResources form_resources() {
  using namespace QvExtract::testing;
  ResourcePdf pdf = page_pdf();
  const int unicode = pdf.stream(to_unicode_cmap("<00> <FF>", {{"41", "05D1"}, {"42", "00410301"}}));
  pdf.font("F1",
           "<< /Type /Font /Subtype /Type1 /ToUnicode " + ref(unicode) + " " + uniform_widths(0, 255, 600) + " >>");
  pdf.color_space("CS0", "/DeviceGray");
  return pdf.open();
}

// A record with the forms' resources and matrix, without content.
QvExtract::QvFormXObject form_prototype() {
  using namespace QvExtract;
  const testing::QvPageResources resources = form_resources();
  QvFormXObject record;
  record.fonts = resources.fonts;
  record.color_space_map = resources.color_spaces;
  record.matrix = {0.5f, 0, 0, 0.5f, 20, 30};
  record.nested_forms = std::make_shared<const QvFormXObjectMap>();
  return record;
}

// Fm0 (the input, nested to the depth limit) and Fm1 at every level.
std::shared_ptr<const QvExtract::QvFormXObjectMap> forms_for(const uint8_t* data, size_t size) {
  using namespace QvExtract;
  static const QvFormXObject prototype = form_prototype();
  static const std::string text = "BT /F1 10 Tf 10 10 Td (AB) Tj /Span << /ActualText (x) >> BDC (A) Tj EMC ET";
  static const QvFormXObject fixed = [] {
    QvFormXObject record = prototype;
    record.content = std::make_shared<const std::vector<uint8_t>>(text.begin(), text.end());
    return record;
  }();
  QvFormXObject input = prototype;
  input.content = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  auto forms = prototype.nested_forms;
  for (int level = 0; level <= kMaxFormDepth; ++level) {
    input.nested_forms = forms;
    forms = std::make_shared<const QvFormXObjectMap>(QvFormXObjectMap{{"Fm0", input}, {"Fm1", fixed}});
  }
  return forms;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return 0;
  static const QvExtract::testing::QvPageResources resources = page_pdf().open();
  const auto forms = forms_for(data, size);
  QvExtract::QvTextExtractor extractor;
  extractor.begin_page(612, 792);
  QvExtract::QvFormBudget budget = kFuzzFormBudget;
  QvExtract::QvPdfInterpreter::run(std::string_view(reinterpret_cast<const char*>(data), size), &extractor, nullptr,
                                   {*resources.fonts, *resources.color_spaces}, forms.get(),
                                   QvExtract::Rect{0, 0, 612, 792}, budget);
  const QvExtract::QvPage page = extractor.finish_page();
  extractor.get_text(page);
  for (const auto& block : page.blocks)
    for (const auto& line : block.lines) QvExtract::group_line_spans(line);
  return 0;
}
