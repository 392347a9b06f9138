#pragma once
// The words that mark a bold or italic font in a lower-case font name. Each reader that must
// see a different list has a row of its own, so the lists are compared in one place.

#include <algorithm>
#include <span>
#include <string_view>

namespace QvExtract {

using QvStyleWords = std::span<const std::string_view>;

// Bold in a PDF font's name: the text outputs' bold flag and the font metrics.
inline constexpr std::string_view kBoldNameWords[] = {"bold", "black", "heavy", "demi"};
// Bold when choosing a substitute font program: also the abbreviations of PostScript names
// (Arial-BoldMT is also written Arial-BdMT).
inline constexpr std::string_view kSubstituteBoldNameWords[] = {"bold", "black", "heavy", "demi", "-bd", "bdmt"};
// Italic in a PDF font's name, and in the file name of a font given for insertion.
inline constexpr std::string_view kItalicNameWords[] = {"italic", "oblique"};
// Bold in the file or family name of a font given for insertion.
inline constexpr std::string_view kInsertedBoldWords[] = {"bold"};
// Italic in the family name of a font given for insertion ("oblique" counts only in the file
// name).
inline constexpr std::string_view kInsertedFamilyItalicWords[] = {"italic"};

// True when the lower-case name contains any word of the row.
inline bool name_has_style_word(std::string_view lower_name, QvStyleWords words) {
  return std::any_of(words.begin(), words.end(),
                     [lower_name](std::string_view word) { return lower_name.find(word) != std::string_view::npos; });
}

}  // namespace QvExtract
