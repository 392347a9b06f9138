#pragma once
// What completing a font's Unicode map learned from its font program (which glyph shows
// which code point, which glyph has which name), kept for the process so that the same
// program met again, in this document or another, opens no face. Bounded by an estimate of
// its bytes; the least recently used entries go first.

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace QvExtract {

struct CachedFreetypeData {
  std::shared_ptr<const std::unordered_map<uint32_t, int32_t>> glyph_to_unicode;
  std::shared_ptr<const std::unordered_map<std::string, uint32_t>> glyph_name_to_glyph;
  bool from_substitute = false;  // the face came from a substitute file
};

// 64-bit FNV-1a of the bytes, continuing from `hash`.
uint64_t fnv1a_hash(std::span<const uint8_t> bytes, uint64_t hash = 0xcbf29ce484222325ull);
// The cache key of a font program and its base-font name: the hash of the program, XOR the
// hash of the name when there is one.
uint64_t freetype_lookup_key(std::span<const uint8_t> program, std::string_view base_name);

class QvFreetypeLookupCache {
 public:
  explicit QvFreetypeLookupCache(size_t max_bytes) : max_bytes_(max_bytes) {}
  QvFreetypeLookupCache(const QvFreetypeLookupCache&) = delete;
  QvFreetypeLookupCache& operator=(const QvFreetypeLookupCache&) = delete;

  // The process's cache, bounded by kMaxFreetypeLookupCacheBytes.
  static QvFreetypeLookupCache& instance();

  // The entry stored under the key for a program of this many bytes and this base name;
  // null when there is none, or when the key's entry belongs to another program (a hash
  // collision must not hand one font's glyphs to another).
  std::shared_ptr<const CachedFreetypeData> find(uint64_t key, size_t program_size, const std::string& base_name);
  // Stores (or replaces) the entry, evicting the least recently used ones while the cache
  // would pass its bound. An entry larger than the bound is not kept.
  void store(uint64_t key, size_t program_size, const std::string& base_name,
             std::shared_ptr<const CachedFreetypeData> data);

  size_t entry_count() const;
  size_t bytes() const;

 private:
  struct Entry {
    size_t program_size = 0;
    std::string base_name;
    std::shared_ptr<const CachedFreetypeData> data;
    size_t bytes = 0;  // estimate
    std::atomic<uint64_t> last_used{0};
  };

  size_t max_bytes_;
  // Guards `entries_` and `bytes_`; lookups share it, stores take it alone. Never held while
  // FreeType works.
  mutable std::shared_mutex mutex_;
  std::unordered_map<uint64_t, std::unique_ptr<Entry>> entries_;
  size_t bytes_ = 0;
  std::atomic<uint64_t> clock_{0};
};

}  // namespace QvExtract
