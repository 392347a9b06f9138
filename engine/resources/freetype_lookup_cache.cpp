/*
 * Keeps a process-wide cache of what a font program's glyph lookups learned. Keys are FNV-1a
 * hashes of the program and its base name. find checks the program size and name under a shared
 * lock and stamps the entry from a shared counter. store first drops any entry under the same key,
 * then evicts the entries with the oldest stamps until the estimated bytes fit. Sizes are
 * estimates from fixed node costs, not measured allocations.
 */
#include "engine/resources/freetype_lookup_cache.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "engine/document/limits.h"

namespace QvExtract {

namespace {

constexpr uint64_t kFnvPrime = 0x100000001b3ull;
// Rough costs of one hash-map node and of an entry itself, for the size estimate.
constexpr size_t kNodeBytes = 48;
constexpr size_t kEntryBytes = 256;

// Adds a fixed cost per entry plus the name, one node per glyph-to-Unicode entry, and a node plus
// key length per glyph name. For example, 100 code points and 50 six-byte names under a 10-byte
// base name give 256 + 10 + 4800 + 2700 = 7766.
size_t estimate_bytes(const std::string& base_name, const CachedFreetypeData& data) {
  size_t bytes = kEntryBytes + base_name.size();
  if (data.glyph_to_unicode) bytes += data.glyph_to_unicode->size() * kNodeBytes;
  if (data.glyph_name_to_glyph) {
    for (const auto& entry : *data.glyph_name_to_glyph) bytes += kNodeBytes + entry.first.size();
  }
  return bytes;
}

}  // namespace

uint64_t fnv1a_hash(std::span<const uint8_t> bytes, uint64_t hash) {
  for (const uint8_t b : bytes) {
    hash ^= b;
    hash *= kFnvPrime;
  }
  return hash;
}

uint64_t freetype_lookup_key(std::span<const uint8_t> program, std::string_view base_name) {
  const uint64_t key = fnv1a_hash(program);
  // With no name the key is the program's hash alone, so the same program under different names
  // gets different keys only when the names are non-empty.
  if (base_name.empty()) return key;
  return key ^ fnv1a_hash({reinterpret_cast<const uint8_t*>(base_name.data()), base_name.size()});
}

QvFreetypeLookupCache& QvFreetypeLookupCache::instance() {
  static QvFreetypeLookupCache cache(kMaxFreetypeLookupCacheBytes);
  return cache;
}

std::shared_ptr<const CachedFreetypeData> QvFreetypeLookupCache::find(uint64_t key, size_t program_size,
                                                                      const std::string& base_name) {
  const std::shared_lock lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return nullptr;
  Entry& entry = *found->second;
  if (entry.program_size != program_size || entry.base_name != base_name) return nullptr;
  // Only a shared lock is held here, which is why the stamp and the clock are atomics. Concurrent
  // finds may stamp in either order, which only blurs recency.
  entry.last_used.store(++clock_, std::memory_order_relaxed);
  return entry.data;
}

void QvFreetypeLookupCache::store(uint64_t key, size_t program_size, const std::string& base_name,
                                  std::shared_ptr<const CachedFreetypeData> data) {
  // The estimate is taken before locking, so walking the maps never holds the exclusive lock.
  const size_t bytes = estimate_bytes(base_name, *data);
  const std::unique_lock lock(mutex_);
  if (const auto old = entries_.find(key); old != entries_.end()) {
    // A replaced entry's bytes are released before the size check, so it is dropped even when the
    // new data is too large to keep.
    bytes_ -= old->second->bytes;
    entries_.erase(old);
  }
  if (bytes > max_bytes_) return;
  // Each pass scans every entry for the smallest stamp, so evicting costs a linear scan per
  // victim.
  while (bytes_ + bytes > max_bytes_ && !entries_.empty()) {
    const auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a.second->last_used.load(std::memory_order_relaxed) < b.second->last_used.load(std::memory_order_relaxed);
    });
    bytes_ -= oldest->second->bytes;
    entries_.erase(oldest);
  }
  auto entry = std::make_unique<Entry>();
  entry->program_size = program_size;
  entry->base_name = base_name;
  entry->data = std::move(data);
  entry->bytes = bytes;
  entry->last_used.store(++clock_, std::memory_order_relaxed);
  entries_.emplace(key, std::move(entry));
  bytes_ += bytes;
}

size_t QvFreetypeLookupCache::entry_count() const {
  const std::shared_lock lock(mutex_);
  return entries_.size();
}

size_t QvFreetypeLookupCache::bytes() const {
  const std::shared_lock lock(mutex_);
  return bytes_;
}

}  // namespace QvExtract
