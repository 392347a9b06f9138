/*
 * Maps font object numbers to slots through an open-addressing table that readers probe without a
 * lock. slot() probes the published index first; on a miss it takes add_mutex, probes again, and
 * appends to a deque, which keeps every existing slot at its address. When one more slot would
 * pass half the table, a table twice the size is filled with all slots and published, and the
 * outgrown one stays in `indexes` for readers still probing it.
 */
#include "engine/resources/font_entry_slots.h"

#include <cstdint>

namespace QvExtract {

namespace {

constexpr size_t kFirstCapacity = 64;

size_t start_cell(int font_id, size_t capacity) {
  // Capacity starts at 64 and only doubles, so it is a power of two and the mask picks a cell.
  return static_cast<size_t>(static_cast<uint32_t>(font_id) * 2654435761u) & (capacity - 1);
}

}  // namespace

QvFontEntrySlots::Slot* QvFontEntrySlots::find(const Index& index, int font_id) {
  const size_t mask = index.cells.size() - 1;
  // The table is at most half full, so an empty cell always ends the probe.
  for (size_t cell = start_cell(font_id, index.cells.size());; cell = (cell + 1) & mask) {
    Slot* slot = index.cells[cell].load(std::memory_order_acquire);
    if (!slot || slot->font_id == font_id) return slot;
  }
}

void QvFontEntrySlots::insert(Index& index, Slot& slot) {
  const size_t mask = index.cells.size() - 1;
  size_t cell = start_cell(slot.font_id, index.cells.size());
  while (index.cells[cell].load(std::memory_order_relaxed)) cell = (cell + 1) & mask;
  index.cells[cell].store(&slot, std::memory_order_release);
}

QvFontEntrySlots::Slot& QvFontEntrySlots::slot(int font_id) {
  if (const Index* index = current.load(std::memory_order_acquire)) {
    if (Slot* found = find(*index, font_id)) return *found;
  }
  std::scoped_lock lock(add_mutex);
  Index* index = current.load(std::memory_order_relaxed);
  if (index) {
    if (Slot* found = find(*index, font_id)) return *found;
  }
  // Whatever may throw comes before the slot is added, so a slot is never left unindexed.
  std::unique_ptr<Index> grown;
  // With 32 slots in 64 cells, adding the 33rd gives 66 > 64, so the table grows to 128.
  if (!index || 2 * (slots.size() + 1) > index->cells.size()) {
    grown = std::make_unique<Index>(index ? 2 * index->cells.size() : kFirstCapacity);
    indexes.reserve(indexes.size() + 1);
  }
  Slot& added = slots.emplace_back(font_id);
  if (!grown) {
    insert(*index, added);
    return added;
  }
  for (Slot& each : slots) insert(*grown, each);
  // Released only after every slot is in, so a reader never sees a partial table.
  current.store(grown.get(), std::memory_order_release);
  indexes.push_back(std::move(grown));
  return added;
}

}  // namespace QvExtract
