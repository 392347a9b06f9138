#pragma once
// Values that fonts naming one font alike share. A simple font that embeds no program and
// states nothing else of its own (no descriptor, /Widths or /ToUnicode) has a Unicode map,
// widths and vertical metrics that depend on its subtype, base font and encoding alone: a
// document that repeats such a dictionary thousands of times builds them once for all its
// copies (the widths' substitute font opened once, not once per copy).

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/resources/font_records.h"
#include "engine/document/pdf_object.h"

namespace QvExtract {

// The key under which the font of this dictionary shares its values; empty for a font with
// values of its own.
std::string shared_font_key(const std::string& font_dict);

// The value `field` of the font: that of its key when a font of the key has built it, else
// `build()`, published for the key (the first published stays: builds of one key are equal).
// `mutex` guards `shared` and is held only to look up and to publish.
template <class Value, class Build>
Value shared_font_value(const QvPdfObject& font, std::mutex& mutex,
                        std::unordered_map<std::string, QvSharedFontValues>& shared,
                        std::optional<Value> QvSharedFontValues::*field, Build&& build) {
  const std::string key = shared_font_key(font.dict);
  if (key.empty()) return build();
  {
    std::scoped_lock lock(mutex);
    const auto known = shared.find(key);
    if (known != shared.end() && known->second.*field) return *(known->second.*field);
  }
  Value value = build();
  std::scoped_lock lock(mutex);
  std::optional<Value>& published = shared[key].*field;
  if (!published) published = std::move(value);
  return *published;
}

}  // namespace QvExtract
