#include "redaction/hidden_text.h"

#include <string>

#include "engine/content/content_reader.h"
#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/document/filters/stream_filters.h"
#include "engine/document/work_budget.h"
#include "engine/resources/drawn_streams.h"
#include "engine/resources/page_resources.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"
#include "redaction/content_rewriter.h"

namespace quorvex {

namespace {

using QvExtract::packed_operator;

// True when the stream shows a string, or cannot be read. A form it draws is looked at
// where its own resources name it; one named in inherited resources counts as text.
bool may_show_text(QvExtract::QvPdfDocument& doc, const QvExtract::QvHiddenStream& stream,
                   QvExtract::QvWorkBudget& budget) {
  const QvExtract::QvPdfObject obj = doc.read_obj(stream.num);
  const std::string dict = QvExtract::object_dict(obj, QvExtract::QxDictEnd::kBracketPairs);
  bool decoded = true;
  const std::vector<uint8_t> data = QvExtract::decode_stream(obj.stream, dict, &doc, budget, &decoded);
  if (!decoded) return true;
  QvExtract::QvFontTable xobjects;  // read at the first Do
  bool xobjects_read = false;
  QvExtract::QvContentReader reader({reinterpret_cast<const char*>(data.data()), data.size()},
                                    [](std::string_view) { return 0; });
  QvExtract::QvContentOperation operation;
  while (reader.next(operation)) {
    const uint32_t code = operation.code;
    if (code == packed_operator("Tj") || code == packed_operator("TJ") || code == packed_operator("'") ||
        code == packed_operator("\"")) {
      return true;
    }
    if (code != packed_operator("Do") || stream.own_resources || reader.operands().size() == 0) continue;
    if (!xobjects_read) {
      xobjects = QvExtract::parse_font_resource_entries(
          QvExtract::dict_after_key(doc, stream.resources, "/XObject", QvExtract::QxKeyRule::kWholeName));
      xobjects_read = true;
    }
    const auto named = xobjects.find(std::string(reader.operands().from_top(0).name));
    if (named != xobjects.end() && QvExtract::parse_name_after_key(doc.read_obj_dict(named->second), "/Subtype",
                                                                   QvExtract::QxKeyRule::kWholeName) == "Form") {
      return true;
    }
  }
  return false;
}

}  // namespace

void refuse_hidden_text(QvExtract::QvPdfDocument& doc, int page_index, const std::vector<QvZoneBox>& zones) {
  if (zones.empty()) return;
  const std::string page = "page_index " + std::to_string(page_index) + ": ";
  const QvExtract::QvPageStreams streams = QvExtract::page_streams(doc, page_index);
  if (streams.cut) throw QvRedactionError(page + "the page draws more streams than redaction can check for text");
  QvExtract::QvWorkBudget budget(QvExtract::QvWorkBudget::bytes_for(doc.file_size()));
  for (const QvExtract::QvHiddenStream& stream : streams.hidden) {
    if (stream.annotation_rect) {
      const auto& r = *stream.annotation_rect;
      if (!meets_any_zone(mapped_box(QvExtract::kIdentityMatrix, r[0], r[1], r[2], r[3]), zones)) continue;
    }
    if (may_show_text(doc, stream, budget)) {
      throw QvRedactionError(page + "the " + stream.what +
                             " may show text under a redaction zone, and redaction does not rewrite it");
    }
  }
}

}  // namespace quorvex
