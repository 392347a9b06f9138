/*
 * Extracts the text of one page. It checks the index, gathers the page's content bytes, fonts,
 * colour spaces and form XObjects, and runs the content interpreter once into a text extractor
 * sized to the MediaBox. It returns the finished page together with the page's geometry.
 */
#include "engine/text/page_extraction.h"

#include <utility>

#include "engine/document/document.h"
#include "engine/document/page_index.h"
#include "engine/resources/color_space_def.h"
#include "engine/resources/page_resource_cache.h"
#include "engine/text/pdf_interpreter.h"
#include "engine/text/text_extractor.h"

namespace QvExtract {

QvExtractedPage extract_page(const std::shared_ptr<QvPdfDocument>& document, int page_index) {
  QvPdfDocument& doc = *document;
  // Checked before anything else, so a bad index throws before any content or resource is read.
  check_page_index(doc, page_index, QvPageList::kReadable);

  const std::vector<uint8_t> content = doc.get_page_content(page_index);
  // A font's maps are built when the page first selects it.
  QvPageResourceCache& cache = page_resource_cache(doc);
  const QvDocumentFonts fonts = page_document_fonts(doc, page_index);
  const QvColorSpaceMap color_spaces = cache.get_page_color_space_map(page_index);
  const std::shared_ptr<const QvFormXObjectMap> forms = cache.get_page_form_xobject_map(page_index);
  QvExtractedPage result;
  result.geometry = doc.get_page_geometry(page_index);

  const Rect& media = result.geometry.media_box;
  QvTextExtractor extractor;
  // The page size is the MediaBox's extent; for example, a box from (0,0) to (612,792) begins a
  // 612 by 792 page.
  extractor.begin_page(media.x1 - media.x0, media.y1 - media.y0);
  const QvRunMaps maps{fonts, color_spaces};
  // One budget is passed by reference into the run and from there into every nested form, so the
  // whole page spends from it.
  QvFormBudget budget = QvFormBudget::for_file(doc.file_size());
  // Passing a null observer leaves only the extractor listening; the MediaBox doubles as the
  // starting clip.
  QvPdfInterpreter::run({reinterpret_cast<const char*>(content.data()), content.size()}, &extractor, nullptr, maps,
                        forms.get(), media, budget);
  result.page = std::move(extractor).finish_page();
  return result;
}

}  // namespace QvExtract
