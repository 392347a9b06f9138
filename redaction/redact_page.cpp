#include "redaction/redact_page.h"

#include <string>

#include "engine/document/document.h"
#include "redaction/content_rewriter.h"

namespace quorvex {

std::vector<uint8_t> Quorvex_RedactPage(QvExtract::QvPdfDocument& doc, int page_index,
                                        const std::vector<QvRedactZone_TopDown>& zones,
                                        std::map<int, std::vector<uint8_t>>& form_streams,
                                        const std::optional<std::array<float, 6>>& page_matrix,
                                        QvFormLosses& losses) {
  RedactPass pass;
  pass.doc = &doc;
  pass.page_index = page_index;
  // The boxes are needed only where the page matrix cannot place the zones; reading them
  // takes the document's cache lock, which every worker contends for.
  const bool invertible =
      page_matrix && (*page_matrix)[0] * (*page_matrix)[3] - (*page_matrix)[1] * (*page_matrix)[2] != 0;
  pass.zones = zones_to_user_space(zones, page_matrix,
                                   invertible ? QvExtract::QvPageGeometry() : doc.get_page_geometry(page_index));
  pass.form_streams = &form_streams;
  pass.form_budget = QvExtract::QvFormBudget::for_file(doc.file_size());
  pass.forms_losing_glyphs = losses.losing;

  const QvExtract::QvPageContent content = doc.read_page_content(page_index);
  // Written back as it was read, content that did not decode would lose the page, and any
  // text in it would go unseen.
  if (!content.complete) {
    throw QvRedactionError("page_index " + std::to_string(page_index) + ": the page's content cannot be decoded");
  }
  if (content.bytes.empty()) return {};

  const QvExtract::QvDocumentFonts fonts(doc, doc.get_page_font_name_to_id(page_index));
  const QvExtract::QvColorSpaceMap color_spaces = doc.get_page_color_space_map(page_index);
  const auto forms = doc.get_page_form_xobject_map(page_index);
  const QvExtract::QvRunMaps maps{fonts, color_spaces};
  const std::string text = RewriteContentStream(
      pass, {reinterpret_cast<const char*>(content.bytes.data()), content.bytes.size()}, maps, forms.get());
  losses.losing.insert(pass.forms_losing_glyphs.begin(), pass.forms_losing_glyphs.end());
  losses.in_kept_sequences.insert(pass.forms_in_kept_sequences.begin(), pass.forms_in_kept_sequences.end());
  return {text.begin(), text.end()};
}

}  // namespace quorvex
