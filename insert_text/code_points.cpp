/*
 * Turns a task's UTF-8 text into code points, folds typographic punctuation to ASCII, and encodes
 * the result back into the UTF-8 that insertion lays out. PrepareTaskText runs DecodeUtf8, then
 * NormalizePunctuation, then a loop that filters and encodes. LeadingScript looks up each code
 * point's script through UCDN and skips the neutral ones. Nothing is kept between calls.
 */
#include "insert_text/code_points.h"

#include "engine/encoding/code_point.h"
#include "engine/encoding/ucdn.h"

namespace Quorvex {
namespace {

constexpr int kScriptCommon = 0;
constexpr int kScriptInherited = 40;

}  // namespace

// The C0 range below 0x20, then DEL and the C1 block up to 0x9F, so tab and line feed count as
// control characters too.
bool IsControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool IsNeutralScript(int script) { return script == kScriptCommon || script == kScriptInherited; }

// Scans in order and stops at the first script that is not neutral. In "1 ب" the digit and the
// space are neutral, so the letter's script is returned. An empty span gives Common.
int LeadingScript(std::span<const uint32_t> code_points) {
  for (uint32_t c : code_points)
    if (const int script = ucdn_get_script(c); !IsNeutralScript(script)) return script;
  return kScriptCommon;
}

std::vector<uint32_t> DecodeUtf8(std::string_view text) {
  std::vector<uint32_t> out;
  // Each code point takes at least one byte, so the byte count is an upper bound.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t continuation = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      continuation = 1;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      continuation = 2;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      continuation = 3;
      code = lead & 0x07;
    } else {
      ++i;  // a stray continuation byte, or 0xF8 to 0xFF
      continue;
    }
    // This break only happens when the sequence's last byte would lie past the end, so nothing
    // after it is lost. For "A\xC3", i is 1 and 1 >= 2 - 1, so the result is just 'A'.
    if (continuation >= text.size() - i) break;  // the sequence would run past the end
    // Only the low six bits of each continuation byte are taken, with no check of its prefix. C3
    // A9 gives (0x03 << 6) | 0x29 = 0xE9. A four-byte lead can reach values above 0x10FFFF, which
    // PrepareTaskText drops.
    for (size_t k = 1; k <= continuation; ++k) code = (code << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    out.push_back(code);
    i += continuation + 1;
  }
  return out;
}

std::vector<uint32_t> NormalizePunctuation(std::span<const uint32_t> code_points) {
  std::vector<uint32_t> out;
  // Each ellipsis expands to three code points, so the output can outgrow this reserve.
  out.reserve(code_points.size());
  for (uint32_t c : code_points) {
    switch (c) {
      case 0x2013:
      case 0x2014:
        out.push_back('-');
        break;
      case 0x2018:
      case 0x2019:
        out.push_back('\'');
        break;
      case 0x201C:
      case 0x201D:
        out.push_back('"');
        break;
      case 0x2026:
        out.insert(out.end(), {'.', '.', '.'});
        break;
      case 0xFF08:
        out.push_back('(');
        break;
      case 0xFF09:
        out.push_back(')');
        break;
      case 0xFF1A:
        out.push_back(':');
        break;
      default:
        // Fullwidth digits U+FF10 to U+FF19 shift down to ASCII '0' to '9'. For example, 0xFF15 -
        // 0xFEE0 = 0x35 = '5'.
        out.push_back(c >= 0xFF10 && c <= 0xFF19 ? c - 0xFEE0 : c);
    }
  }
  return out;
}

std::string PrepareTaskText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (uint32_t c : NormalizePunctuation(DecodeUtf8(text))) {
    // This replacement has to come before the control filter, which would otherwise drop the tab.
    if (c == '\t') c = ' ';  // a tab separates words like a space
    // Above-limit values and every control character except line feed are dropped, carriage return
    // included.
    if (c >= QvExtract::kCodePointLimit || (IsControl(c) && c != '\n')) continue;
    // Standard UTF-8 encoding by range. U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    // Values reaching the four-byte branch have passed the limit check above.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace Quorvex
