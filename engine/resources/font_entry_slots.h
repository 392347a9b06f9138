#pragma once
// The font entries of a document, one slot per font object, found without taking a lock: a
// slot is added under a mutex, once per font object, and stays where it is for the
// document's life; its entry is published once, by the thread that claimed its build.

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/resources/font_records.h"

namespace QvExtract {

class QvFontEntrySlots {
 public:
  enum State : int { kUnclaimed, kBuilding, kBuilt };

  struct Slot {
    explicit Slot(int id) : font_id(id) {}
    const int font_id;
    std::atomic<int> state{kUnclaimed};
    std::shared_ptr<const QvFontEntry> entry;  // set before `state` becomes kBuilt
  };

  // The slot of font object `font_id`; added on first use.
  Slot& slot(int font_id);

 private:
  // Open addressing, at most half full; an index is never changed but by adding to it, and
  // one outgrown stays alive for readers that still hold it.
  struct Index {
    explicit Index(size_t capacity) : cells(capacity) {}
    std::vector<std::atomic<Slot*>> cells;
  };
  static Slot* find(const Index& index, int font_id);
  static void insert(Index& index, Slot& slot);

  std::atomic<Index*> current{nullptr};
  std::mutex add_mutex;  // held to add a slot, never to read one
  std::deque<Slot> slots;
  std::vector<std::unique_ptr<Index>> indexes;
};

}  // namespace QvExtract
