#include "redaction/redact_page.h"

#include <string>
#include <string_view>

#include "engine/document/document.h"
#include "engine/resources/glyph_ink.h"
#include "engine/resources/page_resource_cache.h"
#include "engine/syntax/dict_reader.h"
#include "redaction/content_rewriter.h"
#include "redaction/hidden_text.h"

namespace quorvex {

namespace {

// The page's content stream when it is also a form XObject that pages may draw; 0 when it
// is not. The page's rewrite can stand for it only where it is the page's one stream.
int content_form(QvExtract::QvPdfDocument& doc, int page_index, bool has_zones) {
  const std::vector<int> streams = doc.page_content_streams(page_index);
  for (const int num : streams) {
    if (QvExtract::parse_name_after_key(doc.read_obj_dict(num), "/Subtype", QvExtract::QxKeyRule::kWholeName) !=
        "Form") {
      continue;
    }
    if (streams.size() == 1) return num;
    if (has_zones) {
      throw QvRedactionError("page_index " + std::to_string(page_index) + ": content stream (object " +
                             std::to_string(num) + ") is also a form XObject, and the page's content runs on into "
                             "other streams, apart from which it cannot be rewritten");
    }
  }
  return 0;
}

// The page's content run by `pass`, whose zones, form map and losses are set.
std::vector<uint8_t> rewrite_page(QvExtract::QvPdfDocument& doc, int page_index, RedactPass& pass) {
  pass.doc = &doc;
  pass.page_index = page_index;
  pass.form_budget = QvExtract::QvFormBudget::for_file(doc.file_size());
  const QvExtract::QvPageContent content = doc.read_page_content(page_index);
  // Written back as it was read, content that did not decode, or only up to its cap, would
  // lose the page, and any text in it would go unseen.
  if (content.cut) {
    throw QvRedactionError("page_index " + std::to_string(page_index) +
                           ": the page's content passes the decoding cap, past which its text cannot be read");
  }
  if (!content.complete) {
    throw QvRedactionError("page_index " + std::to_string(page_index) + ": the page's content cannot be decoded");
  }
  if (content.bytes.empty()) return {};

  // A content stream that other pages draw as a form is rewritten like a form: further from
  // the version already in the form map, which then holds the page's rewrite. The run reads
  // a copy, as forms it enters may replace entries of the map.
  std::map<int, std::vector<uint8_t>>& form_streams = *pass.form_streams;
  pass.content_form = content_form(doc, page_index, !pass.zones.empty());
  std::string_view source(reinterpret_cast<const char*>(content.bytes.data()), content.bytes.size());
  std::string earlier_rewrite;
  if (const auto earlier = form_streams.find(pass.content_form); pass.content_form > 0 && earlier != form_streams.end()) {
    earlier_rewrite.assign(earlier->second.begin(), earlier->second.end());
    source = earlier_rewrite;
  }

  QvExtract::QvPageResourceCache& cache = QvExtract::page_resource_cache(doc);
  const QvExtract::QvDocumentFonts fonts = QvExtract::page_document_fonts(doc, page_index);
  const QvExtract::QvColorSpaceMap color_spaces = cache.get_page_color_space_map(page_index);
  const auto forms = cache.get_page_form_xobject_map(page_index);
  const QvExtract::QvRunMaps maps{fonts, color_spaces};
  const std::string text = RewriteContentStream(pass, source, maps, forms.get());
  if (pass.changed_forms_only && !pass.page_changed) return {};
  std::vector<uint8_t> rewritten(text.begin(), text.end());
  if (pass.content_form > 0 && pass.page_changed) form_streams.insert_or_assign(pass.content_form, rewritten);
  return rewritten;
}

}  // namespace

std::vector<uint8_t> Quorvex_RedactPage(QvExtract::QvPdfDocument& doc, int page_index,
                                        const std::vector<QvRedactZone_TopDown>& zones,
                                        std::map<int, std::vector<uint8_t>>& form_streams,
                                        const std::optional<std::array<float, 6>>& page_matrix,
                                        QvExtract::QvGlyphInkReaders& inks, QvFormLosses& losses) {
  RedactPass pass;
  pass.inks = &inks;
  // The boxes are needed only where the page matrix cannot place the zones; reading them
  // takes the document's cache lock, which every worker contends for.
  const bool invertible =
      page_matrix && (*page_matrix)[0] * (*page_matrix)[3] - (*page_matrix)[1] * (*page_matrix)[2] != 0;
  pass.zones = zones_to_user_space(zones, page_matrix,
                                   invertible ? QvExtract::QvPageGeometry() : doc.get_page_geometry(page_index));
  refuse_hidden_text(doc, page_index, pass.zones);
  pass.form_streams = &form_streams;
  pass.forms_losing_glyphs = losses.losing;
  std::vector<uint8_t> rewritten = rewrite_page(doc, page_index, pass);
  losses.losing.insert(pass.forms_losing_glyphs.begin(), pass.forms_losing_glyphs.end());
  merge_form_drawings(losses.drawings, pass.form_drawings);
  return rewritten;
}

std::vector<uint8_t> Quorvex_StripPageTextKeys(QvExtract::QvPdfDocument& doc, int page_index,
                                               const std::set<int>& losing,
                                               std::map<int, std::vector<uint8_t>>& form_streams,
                                               QvFormDrawingMap& drawings) {
  RedactPass pass;
  pass.form_streams = &form_streams;
  pass.forms_losing_glyphs = losing;
  pass.changed_forms_only = true;
  std::vector<uint8_t> rewritten = rewrite_page(doc, page_index, pass);
  merge_form_drawings(drawings, pass.form_drawings);
  return rewritten;
}

}  // namespace quorvex
