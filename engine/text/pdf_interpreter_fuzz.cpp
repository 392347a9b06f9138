// Fuzz target for the content interpreter and its tokenizer, feeding the text extractor.
// Input: content-stream bytes, run with fixed hand-built resource maps (a simple font F1,
// a two-byte font F2 with codespace ranges, a Unicode map and widths, a vertical font V1
// with W2 metrics, and two colour spaces) and two forms: Fm0 runs the input again, with
// F1 and CS0 of its own, a matrix, and itself below it to the depth limit; Fm1 shows fixed
// text. The forms share a budget small enough for quick runs. The page is then finished
// and its text and spans built.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/document/limits.h"
#include "engine/text/pdf_interpreter_internal.h"
#include "engine/text/text_extractor.h"
#include "engine/text/text_span.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 16;
// An input that draws Fm0 twice runs itself at every level: the budget keeps such inputs quick.
constexpr QvExtract::QvFormBudget kFuzzFormBudget{64, 1 << 18};

struct Maps {
  QvExtract::QvFontUnicodeMap unicode;
  QvExtract::QvFontWidthMap widths;
  QvExtract::QvFontCodeBytesMap code_bytes;
  QvExtract::QvFontCodespaceMap codespaces;
  QvExtract::QvFontMatrixMap font_matrices;
  QvExtract::QvFontVerticalMetricsMap vertical_metrics;
  QvExtract::QvFontW2Map w2;
  QvExtract::QvColorSpaceMap color_spaces;

  Maps() {
    using namespace QvExtract;
    auto unicode_map = std::make_shared<QvCodeToUnicodeMap>();
    (*unicode_map)[0x0001] = {0x66, 0x69};
    (*unicode_map)[0x0002] = {0x05D0};
    (*unicode_map)[0x0003] = {0x09};
    (*unicode_map)[0x0004] = {0x0661};
    unicode["F2"] = unicode_map;
    widths["F2"] = std::make_shared<const QvFontWidths>(QvCodeWidthMap{{kDefaultWidthKey, 0.5f}, {0x0020, 0.25f}});
    code_bytes["F2"] = 2;
    codespaces["F2"] = std::make_shared<const std::vector<QvCodeSpaceRange>>(
        std::vector<QvCodeSpaceRange>{{2, 0x0000, 0x7FFF}, {1, 0x80, 0xFF}});
    font_matrices["F1"] = {0.001f, 0, 0.0002f, 0.001f, 0, 0};
    QvFontVerticalMetrics vertical;
    vertical.wmode = 1;
    vertical.name = "Vertical";
    vertical_metrics["V1"] = vertical;
    auto w2_map = std::make_shared<std::unordered_map<int, QvW2Metrics>>();
    (*w2_map)[kDefaultWidthKey] = {-1.0f, 0.5f, 0.88f};
    w2["V1"] = w2_map;
    color_spaces["CS0"] = init_color_space_def(kColorFamilyRgb, 3);
    QvColorSpaceDef separation = init_color_space_def(kColorFamilySeparation, 1);
    separation.base_family = kColorFamilyCmyk;
    separation.base_components = 4;
    color_spaces["Spot"] = separation;
  }

  std::shared_ptr<const QvExtract::QvFontSource> fonts() const {
    return std::make_shared<const QvExtract::QvMappedFonts>(unicode, widths, code_bytes, codespaces, font_matrices,
                                                           vertical_metrics, w2);
  }
};

// The maps inside the forms: the page's with F1 and CS0 of the forms' own.
Maps form_maps() {
  using namespace QvExtract;
  Maps maps;
  auto unicode_map = std::make_shared<QvCodeToUnicodeMap>();
  (*unicode_map)['A'] = {0x05D1};
  (*unicode_map)['B'] = {0x0041, 0x0301};
  maps.unicode["F1"] = unicode_map;
  maps.widths["F1"] = std::make_shared<const QvFontWidths>(QvCodeWidthMap{{kDefaultWidthKey, 0.6f}});
  maps.color_spaces["CS0"] = init_color_space_def(kColorFamilyGray, 1);
  return maps;
}

// A record with the forms' maps and matrix, without content.
QvExtract::QvFormXObject form_prototype() {
  using namespace QvExtract;
  const Maps maps = form_maps();
  QvFormXObject record;
  record.fonts = maps.fonts();
  record.color_space_map = std::make_shared<const QvColorSpaceMap>(maps.color_spaces);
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
  static const Maps maps;
  static const auto fonts = maps.fonts();
  const auto forms = forms_for(data, size);
  QvExtract::QvTextExtractor extractor;
  extractor.begin_page(612, 792);
  QvExtract::QvFormBudget budget = kFuzzFormBudget;
  QvExtract::run_page_content(std::string_view(reinterpret_cast<const char*>(data), size), &extractor, nullptr,
                              {*fonts, maps.color_spaces}, forms.get(), QvExtract::Rect{0, 0, 612, 792}, budget);
  const QvExtract::QvPage page = extractor.finish_page();
  extractor.get_text(page);
  for (const auto& block : page.blocks)
    for (const auto& line : block.lines) QvExtract::group_line_spans(line);
  return 0;
}
