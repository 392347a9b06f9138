/*
 * Finds a page's resources dictionary by walking from the page object up its /Parent chain, then
 * reads font tables out of that text. find_page_resources runs first, and the table readers take
 * its result. The /Font table comes from scanning for each name followed by an object reference.
 * The graphics-state table comes from the two-element /Font array of each /ExtGState entry. The
 * other helpers strip a leading slash and a subset tag and lower-case ASCII letters to build font
 * lookup keys.
 */
#include "engine/resources/page_resource_cache.h"
#include "engine/resources/page_resources.h"

#include <cmath>
#include <unordered_set>

#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"
#include "engine/syntax/pdf_number.h"

namespace QvExtract {

std::string find_page_resources(QvPdfDocument& doc, int index) {
  int num = doc.page_object_number(index);
  std::unordered_set<int> visited;
  // The walk ends at a number below 1 or at one already in visited, so a /Parent cycle such as 5 →
  // 7 → 5 stops after two reads.
  while (num >= 1 && visited.insert(num).second) {
    const std::string node = doc.read_obj(num).dict;
    std::string resources = dict_after_key(doc, node, "/Resources", QxKeyRule::kWholeName);
    // The nearest node with a non-empty /Resources wins, so a page's own dictionary hides any
    // inherited one.
    if (!resources.empty()) return resources;
    num = parse_ref_id_after_key(node, "/Parent", QxKeyRule::kWholeName);
  }
  return {};
}

QvFontTable find_page_font_entries(QvPdfDocument& doc, const std::string& resources) {
  const std::string font_dict = dict_after_key(doc, resources, "/Font", QxKeyRule::kWholeName);
  return font_dict.empty() ? QvFontTable{} : parse_font_resource_entries(font_dict);
}

QvStateFontTable find_state_font_entries(QvPdfDocument& doc, const std::string& resources) {
  QvStateFontTable table;
  const std::string states = dict_after_key(doc, resources, "/ExtGState", QxKeyRule::kWholeName);
  if (states.empty()) return table;
  for (const auto& [name, value] : parse_dict_entries_last_wins(states)) {
    int ref = 0;
    // A referenced state is read from its object; any other value text is taken as the inline
    // dictionary itself.
    const std::string state = element_object_ref(value, ref) ? object_dict(doc.read_obj(ref), QxDictEnd::kTokens) : value;
    const QvDictEntries entries = parse_dict_entries_last_wins(state);
    const auto font = entries.find("Font");
    if (font == entries.end()) continue;
    const std::vector<std::string> parts = split_array_elements(font->second);
    QvStateFont chosen;
    // Only a [ref size] pair counts: "[12 0 R 9]" splits into "12 0 R" and "9", giving font 12 at
    // size 9.
    if (parts.size() == 2 && element_object_ref(parts[0], chosen.font) && parse_number(parts[1], chosen.size))
      table[name] = chosen;
  }
  return table;
}

QvFontTable parse_font_resource_entries(const std::string& font_dict) {
  QvFontTable table;
  const char* const limit = font_dict.data() + font_dict.size();
  size_t pos = 0;
  // Every slash starts a candidate name, at any nesting depth; pos is moved past it first, so an
  // empty name is skipped below.
  while ((pos = font_dict.find('/', pos)) != std::string::npos) {
    const size_t start = ++pos;
    while (pos < font_dict.size() && !qx_is_name_delimiter(static_cast<unsigned char>(font_dict[pos]))) ++pos;
    if (pos == start) continue;
    const size_t name_end = pos;
    pos = qx_skip_space(font_dict, pos);
    int num = 0, gen = 0;
    // A name that is not followed by a reference with a positive object number gets no entry.
    if (qx_parse_obj_ref(font_dict.data() + pos, limit, num, gen) && num > 0) {
      table[qx_decode_name(std::string_view(font_dict).substr(start, name_end - start))] = num;
    }
  }
  return table;
}

bool parse_matrix_array(const std::string& array, std::array<float, 6>& out) {
  const std::vector<double> numbers = read_array_numbers(array, 6);
  if (numbers.size() < 6) return false;
  std::array<float, 6> values{};
  for (size_t i = 0; i < 6; ++i) {
    values[i] = static_cast<float>(numbers[i]);
    // Values are converted into a local array, so out keeps its old contents when any of the six
    // is not finite.
    if (!std::isfinite(values[i])) return false;
  }
  out = values;
  return true;
}

std::string normalize_font_base_name(std::string name) {
  if (!name.empty() && name[0] == '/') name.erase(0, 1);
  const size_t plus = name.find('+');
  // Only the first "+" is looked at: "ABCDEF+Times" gives "Times", but "+Times" or a "+" at index
  // 8 or later keeps the name whole.
  if (plus != std::string::npos && plus >= 1 && plus <= 7) name.erase(0, plus + 1);
  return name;
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string font_name_key(const std::string& name) { return ascii_lower(normalize_font_base_name(name)); }

// Read from the page's objects alone, without the cache lock: pages starting together do
// not queue for it.
std::map<std::string, int> QvPageResourceCache::get_page_font_name_to_id(int index) {
  return find_page_font_entries(doc, find_page_resources(doc, index));
}

}  // namespace QvExtract
