#pragma once
// Layout of the built-in CMap records in engine/encoding/data/builtin_cmaps.h. Only the
// loader in builtin_cmaps.cpp reads them.

#include <cstdint>

namespace QvExtract {

struct BuiltinCMapCodespace {
  int32_t n;  // bytes per code
  uint32_t low;
  uint32_t high;
};

// `count` entries in the shared data block: three words {low, high, out} for ranges and
// xranges, two words {code, dict_index} for mranges, one signed word for the dict.
struct BuiltinCMapSpan {
  int32_t count;
  int32_t capacity;
  const uint32_t* data;
};

struct BuiltinCMapTree {
  int32_t count;
  int32_t capacity;
  int32_t top;
  const uint32_t* data;
};

struct BuiltinCMapRecord;
using BuiltinCMapDrop = void (*)(const BuiltinCMapRecord*);

// Records are static: reference counting and release are fixed (-1, a no-op), and the
// stacked CMap is carried by name only.
struct BuiltinCMapRecord {
  int32_t refs;
  BuiltinCMapDrop drop;
  const char* name;
  const char* usecmap_name;
  const BuiltinCMapRecord* usecmap;
  int32_t wmode;
  int32_t codespace_count;
  BuiltinCMapCodespace codespace[40];
  BuiltinCMapSpan ranges;
  BuiltinCMapSpan xranges;
  BuiltinCMapSpan mranges;
  BuiltinCMapSpan dict;
  BuiltinCMapTree tree;
};

struct BuiltinCMapEntry {
  const char* name;
  const BuiltinCMapRecord* record;
};

constexpr void drop_builtin_cmap(const BuiltinCMapRecord*) {}

}  // namespace QvExtract
