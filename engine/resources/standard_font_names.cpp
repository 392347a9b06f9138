/*
 * Maps a base-font name to the name of a standard font. The name's key loses its spaces and is
 * split at its first comma or hyphen. The part before the split is matched to a family after an
 * "mt" and then a "ps" ending are dropped, and the part after it is matched to one of four styles.
 * Helvetica, Times and Courier pick their name by style, while Symbol and ZapfDingbats give their
 * one name for any style that is known.
 */
#include "engine/resources/standard_font_names.h"

#include <array>
#include <string_view>

#include "engine/resources/page_resources.h"

namespace QvExtract {

namespace {

enum class Family { kNone, kHelvetica, kTimes, kCourier, kSymbol, kZapfDingbats };

struct FamilyName {
  std::string_view name;  // lower-cased, without spaces and without "MT" or "PS" at its end
  Family family;
};

// Names are compared whole with the key and are all lower-case, so a key with capitals matches
// none of them.
constexpr std::array<FamilyName, 10> kFamilies = {{
    {"helvetica", Family::kHelvetica},
    {"arial", Family::kHelvetica},
    {"times", Family::kTimes},
    {"timesnewroman", Family::kTimes},
    {"courier", Family::kCourier},
    {"couriernew", Family::kCourier},
    {"symbol", Family::kSymbol},
    {"standardsymbols", Family::kSymbol},
    {"standardsyml", Family::kSymbol},
    {"zapfdingbats", Family::kZapfDingbats},
}};

// The standard fonts' names by family, in the order regular, bold, italic, bold italic.
constexpr std::array<std::string_view, 4> kHelveticaNames = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique",
                                                            "Helvetica-BoldOblique"};
constexpr std::array<std::string_view, 4> kTimesNames = {"Times-Roman", "Times-Bold", "Times-Italic",
                                                        "Times-BoldItalic"};
constexpr std::array<std::string_view, 4> kCourierNames = {"Courier", "Courier-Bold", "Courier-Oblique",
                                                          "Courier-BoldOblique"};

// Only a proper suffix is dropped, so "mt" on its own stays and is then neither a family nor a
// style.
void drop_suffix(std::string& text, std::string_view suffix) {
  if (text.size() > suffix.size() && text.ends_with(suffix)) text.resize(text.size() - suffix.size());
}

Family family_of(std::string family) {
  // "mt" goes first so that a "psmt" ending loses both parts: "timesnewromanpsmt" becomes
  // "timesnewromanps" and then "timesnewroman".
  drop_suffix(family, "mt");
  drop_suffix(family, "ps");
  for (const FamilyName& known : kFamilies) {
    if (family == known.name) return known.family;
  }
  return Family::kNone;
}

// The style's index in the name arrays above; -1 for a style the standard fonts lack.
int style_index(std::string style) {
  drop_suffix(style, "mt");
  if (style.empty() || style == "roman" || style == "regular") return 0;
  if (style == "bold") return 1;
  if (style == "italic" || style == "oblique") return 2;
  if (style == "bolditalic" || style == "boldoblique") return 3;
  return -1;
}

}  // namespace

std::string standard_font_name(const std::string& base_name) {
  std::string key;
  for (char c : font_name_key(base_name)) {
    if (c != ' ') key += c;
  }
  // For example, "arial,bolditalic" splits at 5 into "arial" (Helvetica) and "bolditalic" (3),
  // which gives "Helvetica-BoldOblique". With no separator, the style is empty and reads as
  // regular.
  const size_t split = key.find_first_of(",-");
  const Family family = family_of(key.substr(0, split));
  const int style = style_index(split == std::string::npos ? std::string() : key.substr(split + 1));
  // An unknown style fails even for Symbol and ZapfDingbats, although their names carry no style.
  if (family == Family::kNone || style < 0) return {};
  switch (family) {
    case Family::kHelvetica: return std::string(kHelveticaNames[static_cast<size_t>(style)]);
    case Family::kTimes: return std::string(kTimesNames[static_cast<size_t>(style)]);
    case Family::kCourier: return std::string(kCourierNames[static_cast<size_t>(style)]);
    case Family::kSymbol: return "Symbol";
    case Family::kZapfDingbats: return "ZapfDingbats";
    case Family::kNone: break;
  }
  return {};
}

}  // namespace QvExtract
