/*
 * Builds code-to-Unicode hash maps from two sources: the compiled-in records of builtin_cmaps.h,
 * and, for names without such a record, predefined CID CMaps, whose CIDs become the values. Each
 * map is built on the first request for its name and kept in a process-wide cache. The lock is
 * held only to look up and to store, so building runs unlocked, and two threads racing on one name
 * both get whichever map was stored first. Collections reach the same cache through a fixed table
 * from collection name to CMap name.
 */
#include "engine/encoding/builtin_cmaps.h"

#include <mutex>
#include <unordered_map>

#include "engine/encoding/cid_cmap.h"
#include "engine/encoding/code_point.h"
#include "engine/encoding/data/builtin_cmaps.h"

namespace QvExtract {
namespace {

// Codes at or above this value would turn negative as int32 keys, so they are skipped.
constexpr uint32_t kFirstNegativeKey = 0x80000000u;

// Zero and values at or beyond kCodePointLimit are never stored.
bool usable_value(uint32_t v) { return v >= 1 && v < kCodePointLimit; }

void add_ranges(const BuiltinCMapSpan& span, QvCodeToUnicodeMap& map) {
  for (int32_t i = 0; i < span.count; ++i) {
    const uint32_t* r = span.data + 3 * i;
    const uint32_t low = r[0];
    const uint32_t high = r[1];
    const uint32_t out = r[2];
    // Each code is offset from out by its distance from low; {0x20, 0x22, 0x41} maps 0x20, 0x21
    // and 0x22 to 0x41, 0x42 and 0x43.
    for (uint64_t c = low; c <= high && c < kFirstNegativeKey; ++c) {
      const uint32_t v = out + static_cast<uint32_t>(c - low);
      if (usable_value(v)) map[static_cast<int32_t>(c)] = {static_cast<int32_t>(v)};
    }
  }
}

void add_mranges(const BuiltinCMapRecord& record, QvCodeToUnicodeMap& map) {
  const auto dict_count = static_cast<uint64_t>(record.dict.count);
  for (int32_t i = 0; i < record.mranges.count; ++i) {
    const uint32_t code = record.mranges.data[2 * i];
    const uint32_t index = record.mranges.data[2 * i + 1];
    if (code >= kFirstNegativeKey || index >= dict_count) continue;
    // dict.data[index] holds a count n, and the values follow at index+1 through index+n; an entry
    // with n below 1, or one that runs past the dict, is skipped. For example, dict {2, 0x66,
    // 0x69} at index 0 maps the code to 0x66 then 0x69.
    const auto n = static_cast<int32_t>(record.dict.data[index]);
    if (n < 1 || index + n + 1 > dict_count) continue;
    std::vector<int32_t> values;
    for (int32_t k = 1; k <= n; ++k) {
      const uint32_t v = record.dict.data[index + k];
      if (usable_value(v)) values.push_back(static_cast<int32_t>(v));
    }
    // When every value is unusable, whatever the ranges wrote for this code stays in place.
    if (!values.empty()) map[static_cast<int32_t>(code)] = std::move(values);
  }
}

QvCodeToUnicodeMap build_map(const BuiltinCMapRecord& record) {
  QvCodeToUnicodeMap map;
  map.max_load_factor(1.0f);
  // Order matters: xranges overwrite ranges, and mranges overwrite both.
  add_ranges(record.ranges, map);
  add_ranges(record.xranges, map);
  add_mranges(record, map);
  return map;
}

// A predefined CMap's codes (those that fit a key) to their CIDs as values.
QvCodeToUnicodeMap build_predefined_map(const QvCidCMap& cmap) {
  QvCodeToUnicodeMap map;
  map.max_load_factor(1.0f);
  for (const QvCidRange& range : cmap.ranges()) {
    for (uint64_t key = range.first; key <= range.last; ++key) {
      const uint32_t code = static_cast<uint32_t>(key);
      const uint32_t cid = range.cid + static_cast<uint32_t>(key - range.first);
      // CIDs of 0 are left out by usable_value, and so are codes at or above kFirstNegativeKey.
      if (code < kFirstNegativeKey && usable_value(cid)) map[static_cast<int32_t>(code)] = {static_cast<int32_t>(cid)};
    }
  }
  return map;
}

const BuiltinCMapRecord* find_record(const std::string& name) {
  for (const BuiltinCMapEntry& entry : builtin_cmap_table) {
    if (name == entry.name) return entry.record;
  }
  return nullptr;
}

const QvCodeToUnicodeMap& unknown_name_map() {
  static const QvCodeToUnicodeMap empty;
  return empty;
}

// Guards the cache; entries are never changed or removed once stored, so references to
// them are read without the lock.
std::mutex cache_mutex;

std::unordered_map<std::string, QvCodeToUnicodeMap>& cache() {
  static std::unordered_map<std::string, QvCodeToUnicodeMap> maps = [] {
    std::unordered_map<std::string, QvCodeToUnicodeMap> m;
    m.max_load_factor(1.0f);
    return m;
  }();
  return maps;
}

const QvCodeToUnicodeMap& unknown_collection_map() {
  static const QvCodeToUnicodeMap empty;
  return empty;
}

struct CollectionMap {
  const char* collection;
  const char* cmap;
};

constexpr CollectionMap kCollections[] = {
    {"Adobe-CNS1", "Adobe-CNS1-UCS2"},     {"Adobe-GB1", "Adobe-GB1-UCS2"},
    {"Adobe-Japan1", "Adobe-Japan1-UCS2"}, {"Adobe-Japan2", "Adobe-Japan1-UCS2"},
    {"Adobe-Korea1", "Adobe-Korea1-UCS2"},
};

}  // namespace

const QvCodeToUnicodeMap& load_system_unicode_cmap_by_name(const std::string& name) {
  const QvCodeToUnicodeMap& empty = unknown_name_map();
  auto& maps = cache();
  {
    std::scoped_lock lock(cache_mutex);
    const auto it = maps.find(name);
    if (it != maps.end()) return it->second;
  }
  const BuiltinCMapRecord* record = find_record(name);
  // A built-in record wins; a predefined CMap is tried only when no record has the name.
  const QvCidCMap* predefined = record ? nullptr : load_predefined_cmap(name);
  // Unknown names are not cached, so each request for one repeats both searches.
  if (record == nullptr && predefined == nullptr) return empty;
  QvCodeToUnicodeMap built = record ? build_map(*record) : build_predefined_map(*predefined);
  std::scoped_lock lock(cache_mutex);
  // try_emplace keeps an entry that another thread stored in the meantime, and this build is then
  // discarded.
  return maps.try_emplace(name, std::move(built)).first->second;
}

const QvCodeToUnicodeMap& load_collection_unicode_cmap(const std::string& collection) {
  const QvCodeToUnicodeMap& empty = unknown_collection_map();
  for (const CollectionMap& entry : kCollections) {
    if (collection == entry.collection) return load_system_unicode_cmap_by_name(entry.cmap);
  }
  return empty;
}

}  // namespace QvExtract
