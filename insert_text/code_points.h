#pragma once
// A task's UTF-8 text as code points, and the typographic characters that insertion
// draws as plain ASCII.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Quorvex {

// Lenient: stray and invalid bytes are skipped, continuation bytes are not checked, and an
// incomplete sequence at the end gives nothing. Never reads past the end of `text`.
std::vector<uint32_t> DecodeUtf8(std::string_view text);

// Dashes, curly quotes, the ellipsis (three full stops) and fullwidth parentheses, digits
// and colon become their ASCII forms; everything else is kept.
std::vector<uint32_t> NormalizePunctuation(std::span<const uint32_t> code_points);

// C0 and C1 control characters, DEL included.
bool IsControl(uint32_t c);

// A task's text as insertion lays it out: decoded, punctuation normalised, encoded back to
// UTF-8 without code points above U+10FFFF, tabs as spaces, and no control character but
// the line feed.
std::string PrepareTaskText(std::string_view text);

// Common and Inherited (UCDN's script numbers): characters that take the script around them.
bool IsNeutralScript(int script);

// The script of the first code point whose script is not neutral; Common when none is.
int LeadingScript(std::span<const uint32_t> code_points);

}  // namespace Quorvex
