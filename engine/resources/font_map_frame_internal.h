#pragma once
// The frame every per-font map builder runs, with the document's cache mutex held by the
// caller: a font table (a page's or a form's) in order of resource name, each font object's
// value taken from the cache or built from the object alone and cached (empty values too).
// A builder that returns no value for a font leaves it out of the result and the cache.

#include <optional>
#include <string>
#include <unordered_map>

#include "engine/document/document.h"
#include "engine/resources/page_resources.h"

namespace QvExtract {

template <class Value, class Build>
std::unordered_map<std::string, Value> build_font_map(QvPdfDocument& doc, const QvFontTable& fonts,
                                                      std::unordered_map<int, Value>& cache, Build&& build) {
  std::unordered_map<std::string, Value> result;
  for (const auto& [name, num] : fonts) {
    auto cached = cache.find(num);
    if (cached == cache.end()) {
      std::optional<Value> value = build(num, doc.read_obj(num));
      if (!value) continue;
      cached = cache.emplace(num, std::move(*value)).first;
    }
    result.emplace(name, cached->second);
  }
  return result;
}

}  // namespace QvExtract
