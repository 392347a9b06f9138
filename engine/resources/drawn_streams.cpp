#include "engine/resources/drawn_streams.h"

#include <string>
#include <unordered_set>

#include "engine/document/document.h"
#include "engine/document/lexer.h"
#include "engine/resources/key_values.h"
#include "engine/resources/page_resources.h"

namespace QvExtract {

std::vector<int> page_drawn_streams(QvPdfDocument& doc, int index) {
  std::vector<int> streams = doc.page_content_streams(index);
  std::unordered_set<int> seen(streams.begin(), streams.end());
  std::unordered_set<std::string> read;  // resources that many forms repeat are read once
  std::vector<std::string> resources{find_page_resources(doc, index)};
  while (!resources.empty()) {
    std::string text = std::move(resources.back());
    resources.pop_back();
    if (!read.insert(text).second) continue;
    const std::string xobjects = dict_after_key(doc, text, "/XObject");
    for (const auto& [name, num] : parse_font_resource_entries(xobjects)) {
      if (!seen.insert(num).second) continue;
      const QvPdfObject obj = doc.read_obj(num);
      const std::string dict = obj.dict.empty() ? extract_dict_text(obj.body) : obj.dict;
      if (!obj.has_stream || name_after_key(dict, "/Subtype") != "Form") continue;
      streams.push_back(num);
      std::string own = dict_after_key(doc, dict, "/Resources");
      if (!own.empty()) resources.push_back(std::move(own));
    }
  }
  return streams;
}

}  // namespace QvExtract
