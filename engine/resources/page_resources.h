#pragma once
// Where a page's resources are and which font objects it names: the first two steps of
// every per-page map builder, and the small readers of font dictionaries they share.

#include <array>
#include <map>
#include <string>

namespace QvExtract {

class QvPdfDocument;

// Resource name (without its slash) to font object number, in byte order of the names.
using QvFontTable = std::map<std::string, int>;

// The font a graphics state selects with its /Font [font size] entry, as Tf would.
struct QvStateFont {
  int font = 0;  // the font object
  float size = 0;
  bool operator==(const QvStateFont&) const = default;
};
// Graphics-state resource name (without its slash) to the font it selects, for the states
// that select one.
using QvStateFontTable = std::map<std::string, QvStateFont>;

// The resources dictionary text of the page at `index` of the page-tree list: the page's
// own /Resources, else the nearest /Parent's that has a usable one (a /Parent cycle ends
// the walk). Empty when there is none or the index is outside the list.
std::string find_page_resources(QvPdfDocument& doc, int index);
// The font table of a resources dictionary: its /Font dictionary, by reference or inline.
QvFontTable find_page_font_entries(QvPdfDocument& doc, const std::string& resources);
// The fonts the graphics states of a resources dictionary select: its /ExtGState entries,
// each by reference or inline, whose /Font is a reference and a finite size.
QvStateFontTable find_state_font_entries(QvPdfDocument& doc, const std::string& resources);
// Every "/Name N G R" of the text, nesting ignored, keyed by the name decoded: a font given
// as an inline dictionary has no entry, but a key inside it followed by a reference becomes
// one. A later entry for the same name replaces an earlier one.
QvFontTable parse_font_resource_entries(const std::string& font_dict);

// Six finite numbers a b c d e f between the first "[" and the last "]"; `out` is left
// as it was when fewer can be read.
bool parse_matrix_array(const std::string& array, std::array<float, 6>& out);
// Without one leading "/" and without a subset tag (a "+" at index 1 to 7 and what stands
// before it): /ABCDEF+Times-Bold gives Times-Bold.
std::string normalize_font_base_name(std::string name);
// ASCII letters lower-cased, other bytes kept.
std::string ascii_lower(std::string text);
// normalize_font_base_name, then ascii_lower: the key that font families and style words
// are looked for in.
std::string font_name_key(const std::string& name);

}  // namespace QvExtract
