/*
 * Splits one line's characters into spans that look alike, and packs a span's style marks into one
 * integer. group_line_spans walks the characters in order. Each character either extends the last
 * span, widening its box and its character view by one, or opens a new span whose look open_span
 * copies from that character. A new span opens on a change of look, and right after a list
 * marker's space. Extending only raises the view's count, so each span views consecutive
 * characters of the line's own storage.
 */
#include "engine/text/text_span.h"

#include <algorithm>
#include <cmath>

namespace QvExtract {
namespace {

bool looks_different(const QvTextSpan& span, const QvTextChar& ch) {
  // Sizes within 0.01 count as equal. Ascender, descender and wmode are not compared, so a change
  // in only those keeps the current span.
  return span.font != ch.font || std::fabs(span.size - ch.size) > 0.01f || span.color != ch.color ||
         span.bold != ch.bold || span.italic != ch.italic || span.serif != ch.serif ||
         span.monospace != ch.monospace || span.synthetic != ch.synthetic;
}

bool is_ascii_digit(int32_t cp) { return cp >= '0' && cp <= '9'; }
bool is_ascii_letter(int32_t cp) { return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z'); }

// A lone space that follows a leading number or single letter, as in "1 Intro" or "a item".
bool marks_list(const std::vector<QvTextSpan>& spans, const QvTextChar& ch) {
  // This is only reached when opening a span. It holds only if a single span precedes this
  // character, so the marker starts the line, and the space's look differs from it.
  if (spans.size() != 1 || ch.code_point != 0x20) return false;
  const auto& marker = spans[0].chars;
  const bool number =
      std::all_of(marker.begin(), marker.end(), [](const QvTextChar& c) { return is_ascii_digit(c.code_point); });
  return number || (marker.size() == 1 && is_ascii_letter(marker[0].code_point));
}

QvTextSpan open_span(const QvTextChar& ch, int32_t wmode, bool list_marker) {
  QvTextSpan span;
  span.font = ch.font;
  span.size = ch.size;
  span.ascender = ch.ascender;
  span.descender = ch.descender;
  span.color = ch.color;
  span.bold = ch.bold;
  span.italic = ch.italic;
  span.serif = ch.serif;
  span.monospace = ch.monospace;
  span.synthetic = ch.synthetic;
  span.list_marker = list_marker;
  span.wmode = wmode;
  span.bbox = quad_bounds(ch.quad);
  return span;
}

}  // namespace

std::vector<QvTextSpan> group_line_spans(const QvTextLine& line) {
  std::vector<QvTextSpan> spans;
  for (const QvTextChar& ch : line.chars) {
    // Once a span holds nothing but the marker's space, the next non-space character must open a
    // new span, so the marker span stays just that space.
    const bool after_marker = !spans.empty() && spans.back().list_marker && spans.back().chars.size() == 1 &&
                              spans.back().chars[0].code_point == 0x20 && ch.code_point != 0x20;
    if (spans.empty() || looks_different(spans.back(), ch) || after_marker) {
      spans.push_back(open_span(ch, line.wmode, marks_list(spans, ch)));
      // The view begins at this character inside the line's own storage, not at a copy.
      spans.back().chars = {&ch, 1};
    } else {
      QvTextSpan& span = spans.back();
      span.bbox = union_box(span.bbox, quad_bounds(ch.quad));
      // Growing the count by one covers ch because ch comes right after the span's last character
      // in the line.
      span.chars = {span.chars.data(), span.chars.size() + 1};
    }
  }
  return spans;
}

int span_flags(const QvTextSpan& span) {
  // Bold italic gives 16 + 2 = 18.
  return (span.italic ? 2 : 0) + (span.serif ? 4 : 0) + (span.monospace ? 8 : 0) + (span.bold ? 16 : 0);
}

}  // namespace QvExtract
