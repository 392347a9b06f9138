#include "engine/resources/font_source.h"

#include <utility>

#include "engine/document/document.h"
#include "engine/resources/font_build_scope.h"
#include "engine/resources/font_codes.h"
#include "engine/resources/font_unicode.h"
#include "engine/resources/page_resource_cache.h"

namespace QvExtract {

QvDocumentFonts::QvDocumentFonts(QvPdfDocument& doc, QvFontTable fonts, QvStateFontTable states)
    : cache(page_resource_cache(doc)), table(std::move(fonts)), state_table(std::move(states)) {}

const QvFontEntry* QvDocumentFonts::find(const std::string& name) const {
  const auto it = table.find(name);
  if (it == table.end()) return nullptr;
  return cache.get_font_entry(it->second, table);
}

std::optional<QvStateFontChoice> QvDocumentFonts::find_state_font(const std::string& state) const {
  const auto it = state_table.find(state);
  if (it == state_table.end()) return std::nullopt;
  return QvStateFontChoice{cache.get_font_entry(it->second.font, table), it->second.font, it->second.size};
}

QvDocumentFonts page_document_fonts(QvPdfDocument& doc, int index) {
  const std::string resources = find_page_resources(doc, index);
  return QvDocumentFonts(doc, find_page_font_entries(doc, resources), find_state_font_entries(doc, resources));
}

const QvFontEntry* QvPageResourceCache::get_font_entry(int font_id, const QvFontTable& neighbours) {
  QvFontEntrySlots::Slot& slot = font_entry_slots.slot(font_id);
  bool helped = false;
  for (;;) {
    const int state = slot.state.load(std::memory_order_acquire);
    if (state == QvFontEntrySlots::kBuilt) return slot.entry.get();
    if (state == QvFontEntrySlots::kUnclaimed) {
      build_font_entry_once(slot);
      continue;
    }
    // Rather than sleep while another thread builds this font, build the table's fonts
    // nobody has started: a page's fonts then build in parallel.
    if (!helped) {
      helped = true;
      build_unstarted_font_entries(neighbours, slot);
      continue;
    }
    slot.state.wait(QvFontEntrySlots::kBuilding, std::memory_order_acquire);
  }
}

void QvPageResourceCache::build_unstarted_font_entries(const QvFontTable& fonts,
                                                       const QvFontEntrySlots::Slot& awaited) {
  for (const auto& [name, font_id] : fonts) {
    if (awaited.state.load(std::memory_order_acquire) != QvFontEntrySlots::kBuilding) return;
    QvFontEntrySlots::Slot& other = font_entry_slots.slot(font_id);
    if (other.state.load(std::memory_order_relaxed) != QvFontEntrySlots::kUnclaimed) continue;
    // A font that fails to build fails its own callers, not this one.
    try {
      build_font_entry_once(other);
    } catch (...) {
      return;
    }
  }
}

// Builds the slot's entry when no thread has claimed it; a build that throws leaves it to the next caller.
void QvPageResourceCache::build_font_entry_once(QvFontEntrySlots::Slot& slot) {
  int unclaimed = QvFontEntrySlots::kUnclaimed;
  if (!slot.state.compare_exchange_strong(unclaimed, QvFontEntrySlots::kBuilding, std::memory_order_acquire)) return;
  try {
    slot.entry = std::make_shared<const QvFontEntry>(build_font_entry(slot.font_id));
  } catch (...) {
    slot.state.store(QvFontEntrySlots::kUnclaimed, std::memory_order_release);
    slot.state.notify_all();
    throw;
  }
  slot.state.store(QvFontEntrySlots::kBuilt, std::memory_order_release);
  slot.state.notify_all();
}

// The value each map builder gives the font, through a table that names it alone.
QvFontEntry QvPageResourceCache::build_font_entry(int font_id) {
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
  const QvPdfObject font = doc.read_obj(font_id);
  entry.cids = build_font_cid_cmap(doc, font);
  if (entry.cids) entry.cid_unicode = &font_collection_unicode_map(doc, font.dict, entry.cids.get());
  return entry;
}

}  // namespace QvExtract
