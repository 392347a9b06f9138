/*
 * Builds plain text from extracted pages. Text blocks are visited in reading order, and each
 * line's code points are written in the text output form. For a whole document, the pages are
 * joined by form feeds on a worker pool.
 */
#include "engine/text/page_plain_text.h"

#include "engine/text/document_text_pool.h"
#include "engine/text/output_code_point.h"
#include "engine/document/page_space.h"
#include "engine/text/top_down_mapping.h"

namespace QvExtract {
namespace {

// This is only a starting capacity; longer text grows the string as usual.
constexpr size_t kPlainTextReserveBytes = 8192;

void append_line(std::string& text, const QvTextLine& line) {
  size_t count = line.chars.size();
  // Only a final U+002D is dropped. For example, "exam-" joined to the next line "ple" writes
  // "example", while a hyphen elsewhere in the line stays.
  if (line.hyphen_joined && count > 0 && line.chars.back().code_point == 0x2D) --count;
  for (size_t i = 0; i < count; ++i) {
    const int32_t cp = line.chars[i].code_point;
    // Code point 0 and everything from 0x80 up go through the encoder; only 1 to 0x7F are appended
    // byte for byte.
    if (cp > 0 && cp < 0x80)
      text += static_cast<char>(cp);  // ASCII, the most shown, written as it is
    else
      encode_output_code_point(text, cp, QvOutputForm::text);
  }
  if (!line.hyphen_joined) text += '\n';
}

}  // namespace

std::string page_plain_text(const QvExtractedPage& page, bool sort) {
  std::string text;
  text.reserve(kPlainTextReserveBytes);
  const QvMatrix matrix = top_down_page_matrix(page.geometry);
  for (const QvTextBlock* block : in_reading_order(page.page.blocks, matrix, sort)) {
    // Only type 0 blocks give text, and every other block is skipped whole.
    if (block->type != 0) continue;
    for (const QvTextLine* line : in_reading_order(block->lines, matrix, sort)) append_line(text, *line);
  }
  return text;
}

QvPagedText document_plain_text_pages(const std::shared_ptr<QvPdfDocument>& document) {
  // Pages are never sorted here, whatever page_plain_text itself allows.
  return {"", "\f", "", [document](int page) { return page_plain_text(extract_page(document, page), false); }};
}

std::string document_plain_text(const std::shared_ptr<QvPdfDocument>& document, size_t workers) {
  return document_text(document, workers, document_plain_text_pages(document));
}

}  // namespace QvExtract
