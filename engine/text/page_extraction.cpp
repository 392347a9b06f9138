#include "engine/text/page_extraction.h"

#include <stdexcept>
#include <utility>

#include "engine/document/document.h"
#include "engine/resources/color_space_def.h"
#include "engine/text/pdf_interpreter.h"
#include "engine/text/text_extractor.h"

namespace QvExtract {

QvExtractedPage extract_page(const std::shared_ptr<QvPdfDocument>& document, int page_index) {
  QvPdfDocument& doc = *document;
  if (page_index < 0 || page_index >= doc.count_pages()) throw std::runtime_error("page_index out of range");

  const std::vector<uint8_t> content = doc.get_page_content(page_index);
  const QvFontUnicodeMap unicode = doc.get_page_font_unicode_map(page_index);
  const QvFontWidthMap widths = doc.get_page_font_width_map(page_index);
  const QvFontCodeBytesMap code_bytes = doc.get_page_font_code_bytes_map(page_index);
  const QvFontCodespaceMap codespaces = doc.get_page_font_codespace_map(page_index);
  const QvFontMatrixMap font_matrices = doc.get_page_font_matrix_map(page_index);
  const QvFontVerticalMetricsMap vertical_metrics = doc.get_page_font_vertical_metrics_map(page_index);
  const QvFontW2Map w2 = doc.get_page_font_w2_map(page_index);
  const QvColorSpaceMap color_spaces = doc.get_page_color_space_map(page_index);
  const std::shared_ptr<const QvFormXObjectMap> forms = doc.get_page_form_xobject_map(page_index);
  QvExtractedPage result;
  result.geometry = doc.get_page_geometry(page_index);

  const Rect& media = result.geometry.media_box;
  QvTextExtractor extractor;
  extractor.begin_page(media.x1 - media.x0, media.y1 - media.y0);
  const QvRunMaps maps{unicode, widths, code_bytes, codespaces, font_matrices, vertical_metrics, w2, color_spaces};
  QvFormBudget budget = QvFormBudget::for_file(doc.file_size());
  run_page_content({reinterpret_cast<const char*>(content.data()), content.size()}, &extractor, nullptr, maps,
                   forms.get(), media, budget);
  result.page = std::move(extractor).finish_page();
  return result;
}

}  // namespace QvExtract
