#include "engine/resources/font_source.h"

#include <mutex>
#include <utility>

#include "engine/document/document.h"
#include "engine/resources/font_build_scope.h"

namespace QvExtract {

namespace {

template <typename Map>
const typename Map::mapped_type* find_in(const Map& map, const std::string& key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

QvMappedFonts::QvMappedFonts(QvFontUnicodeMap unicode_map, QvFontWidthMap width_map, QvFontCodeBytesMap code_bytes_map,
                             QvFontCodespaceMap codespace_map, QvFontMatrixMap matrix_map,
                             QvFontVerticalMetricsMap vertical_metrics_map, QvFontW2Map w2_map)
    : unicode(std::move(unicode_map)),
      widths(std::move(width_map)),
      code_bytes(std::move(code_bytes_map)),
      codespaces(std::move(codespace_map)),
      matrices(std::move(matrix_map)),
      vertical_metrics(std::move(vertical_metrics_map)),
      w2(std::move(w2_map)) {}

std::shared_ptr<const QvFontEntry> QvMappedFonts::find(const std::string& name) const {
  auto entry = std::make_shared<QvFontEntry>();
  bool found = false;
  const auto take = [&](const auto* value, auto& field) {
    if (!value) return;
    field = *value;
    found = true;
  };
  take(find_in(unicode, name), entry->unicode);
  take(find_in(widths, name), entry->widths);
  take(find_in(code_bytes, name), entry->code_bytes);
  take(find_in(codespaces, name), entry->codespace);
  take(find_in(matrices, name), entry->matrix);
  take(find_in(vertical_metrics, name), entry->vertical_metrics);
  take(find_in(w2, name), entry->w2);
  return found ? entry : nullptr;
}

std::shared_ptr<const QvFontEntry> QvDocumentFonts::find(const std::string& name) const {
  const auto it = table.find(name);
  if (it == table.end()) return nullptr;
  return document.get_font_entry(it->second);
}

std::shared_ptr<const QvFontEntry> QvPdfDocument::get_font_entry(int font_id) {
  std::shared_ptr<FontEntrySlot> slot;
  {
    std::scoped_lock lock(font_entry_mutex);
    std::shared_ptr<FontEntrySlot>& held = font_entries[font_id];
    if (!held) held = std::make_shared<FontEntrySlot>();
    slot = held;
  }
  std::call_once(slot->built, [&] { slot->entry = std::make_shared<const QvFontEntry>(build_font_entry(font_id)); });
  return slot->entry;
}

// The value each map builder gives the font, through a table that names it alone.
QvFontEntry QvPdfDocument::build_font_entry(int font_id) {
  // The builders read the font's program and encoding once between them.
  const QvFontBuildScope scope;
  const QvFontTable alone{{std::string(), font_id}};
  const auto only = [](auto map) {
    using Value = typename decltype(map)::mapped_type;
    return map.empty() ? std::optional<Value>() : std::optional<Value>(std::move(map.begin()->second));
  };
  QvFontEntry entry;
  entry.object_number = font_id;
  entry.unicode = only(get_resources_font_unicode_map(alone)).value_or(nullptr);
  entry.widths = only(get_resources_font_width_map(alone)).value_or(nullptr);
  entry.code_bytes = only(get_resources_font_code_bytes_map(alone));
  entry.codespace = only(get_resources_font_codespace_map(alone)).value_or(nullptr);
  entry.matrix = only(get_resources_font_matrix_map(alone));
  entry.vertical_metrics = only(get_resources_font_vertical_metrics_map(alone));
  entry.w2 = only(get_resources_font_w2_map(alone)).value_or(nullptr);
  return entry;
}

}  // namespace QvExtract
