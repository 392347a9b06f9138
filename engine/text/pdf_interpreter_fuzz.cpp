// Fuzz target for the content interpreter and its tokenizer, feeding the text extractor.
// Input: content-stream bytes, run with fixed hand-built resource maps (a simple font F1,
// a two-byte font F2 with codespace ranges, a Unicode map and widths, a vertical font V1
// with W2 metrics, and two colour spaces); the page is then finished and its text and
// spans built.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/text/pdf_interpreter.h"
#include "engine/text/text_extractor.h"
#include "engine/text/text_span.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 16;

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
    auto width_map = std::make_shared<QvCodeWidthMap>();
    (*width_map)[-1] = 0.5f;
    (*width_map)[0x0020] = 0.25f;
    widths["F2"] = width_map;
    code_bytes["F2"] = 2;
    codespaces["F2"] = std::make_shared<const std::vector<QvCodeSpaceRange>>(
        std::vector<QvCodeSpaceRange>{{2, 0x0000, 0x7FFF}, {1, 0x80, 0xFF}});
    font_matrices["F1"] = {0.001f, 0, 0.0002f, 0.001f, 0, 0};
    QvFontVerticalMetrics vertical;
    vertical.wmode = 1;
    vertical.name = "Vertical";
    vertical_metrics["V1"] = vertical;
    auto w2_map = std::make_shared<std::unordered_map<int, QvW2Metrics>>();
    (*w2_map)[-1] = {-1.0f, 0.5f, 0.88f};
    w2["V1"] = w2_map;
    color_spaces["CS0"] = init_color_space_def(kColorFamilyRgb, 3);
    QvColorSpaceDef separation = init_color_space_def(kColorFamilySeparation, 1);
    separation.base_family = kColorFamilyCmyk;
    separation.base_components = 4;
    color_spaces["Spot"] = separation;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return 0;
  static const Maps maps;
  const std::vector<uint8_t> content(data, data + size);
  QvExtract::QvTextExtractor extractor;
  extractor.begin_page(612, 792);
  QvExtract::QvPdfInterpreter::run(content, extractor, maps.unicode, maps.widths, maps.code_bytes, maps.codespaces,
                                   maps.font_matrices, maps.vertical_metrics, maps.w2, maps.color_spaces,
                                   std::nullopt, 0, QvExtract::Rect{0, 0, 612, 792});
  const QvExtract::QvPage page = extractor.finish_page();
  extractor.get_text(page);
  for (const auto& block : page.blocks)
    for (const auto& line : block.lines) QvExtract::group_line_spans(line);
  return 0;
}
