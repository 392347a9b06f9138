/*
 * Builds one page's colour-space map. The page's resources text is read first, then its
 * /ColorSpace dictionary, which is the object a reference names or else the inline text. Each
 * entry of that dictionary is then read into a definition. A page with no resources, or none
 * holding /ColorSpace, gets an empty map.
 */
#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/resources/color_space.h"
#include "engine/resources/page_resource_cache.h"
#include "engine/resources/page_resources.h"
#include "engine/syntax/dict_reader.h"

namespace QvExtract {

std::string find_color_space_dict(QvPdfDocument& doc, const std::string& resources) {
  return dict_after_key(doc, resources, "/ColorSpace", QxKeyRule::kWholeName);
}

// Read from the page's objects alone, without the cache lock (see get_page_font_name_to_id).
std::unordered_map<std::string, QvColorSpaceDef> QvPageResourceCache::get_page_color_space_map(int index) {
  std::unordered_map<std::string, QvColorSpaceDef> map;
  const std::string resources = find_page_resources(doc, index);
  if (resources.empty()) return map;
  const std::string dict = find_color_space_dict(doc, resources);
  // The map starts empty, so every entry comes from this page's own dictionary.
  if (!dict.empty()) parse_color_space_dict(&doc, dict, map);
  return map;
}

}  // namespace QvExtract
