#pragma once
// The frame every per-font map builder runs: a font table (a page's or a form's) in order of
// resource name, each font object's value taken from the cache or built from the object
// alone and cached (empty values too). `mutex` guards the cache and is held only to look a
// value up and to publish one: values of different fonts build in parallel, and when two
// threads build the same font the value published first stays (both are the same, a
// function of the font object alone). A builder that returns no value for a font leaves it
// out of the result and the cache.

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/document/document.h"
#include "engine/resources/page_resources.h"

namespace QvExtract {

template <class Value, class Build>
std::unordered_map<std::string, Value> build_font_map(QvPdfDocument& doc, const QvFontTable& fonts,
                                                      std::recursive_mutex& mutex,
                                                      std::unordered_map<int, Value>& cache, Build&& build) {
  std::unordered_map<std::string, Value> result;
  for (const auto& [name, num] : fonts) {
    {
      std::scoped_lock lock(mutex);
      const auto cached = cache.find(num);
      if (cached != cache.end()) {
        result.emplace(name, cached->second);
        continue;
      }
    }
    std::optional<Value> value = build(num, doc.read_obj(num));
    if (!value) continue;
    std::scoped_lock lock(mutex);
    result.emplace(name, cache.emplace(num, std::move(*value)).first->second);
  }
  return result;
}

}  // namespace QvExtract
