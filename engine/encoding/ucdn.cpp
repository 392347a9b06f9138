/*
 * Answers Unicode property queries under plain C names from generated tables. Per-character
 * records come from a three-level trie, and mirror and bracket pairs come from binary search in
 * sorted tables. Decompositions come from a second trie over UTF-16-encoded data, and compositions
 * from range lookups into a two-dimensional table read through a third trie. Hangul syllables are
 * split and joined by arithmetic instead of the tables. Codes at or past kCodePointLimit read the
 * first record or the first decomposition entry.
 */
#include "engine/encoding/ucdn.h"

#include <algorithm>
#include <iterator>

#include "engine/encoding/code_point.h"
#include "engine/encoding/data/ucd_tables.h"

namespace {

using namespace QvExtract::ucd;
using QvExtract::kCodePointLimit;

constexpr uint32_t kSBase = 0xAC00;
constexpr uint32_t kLBase = 0x1100;
constexpr uint32_t kVBase = 0x1161;
constexpr uint32_t kTBase = 0x11A7;
constexpr uint32_t kLCount = 19;
constexpr uint32_t kVCount = 21;
constexpr uint32_t kTCount = 28;
constexpr uint32_t kNCount = kVCount * kTCount;  // syllables per leading consonant
constexpr uint32_t kSCount = kLCount * kNCount;

// Property values used by the resolution of line-break classes.
constexpr int kCategoryMc = 10;
constexpr int kCategoryMn = 12;
// Only the classes that the resolved line-break query rewrites or returns are named here.
enum LineBreak { kB2 = 19, kCM = 21, kNS = 5, kAL = 12, kAI = 32, kBK = 33, kCB = 34, kCJ = 35,
                 kNL = 38, kSA = 39, kSG = 40, kXX = 42 };
constexpr int kBracketNone = 2;

const PropertyRecord& record_of(uint32_t code) {
  if (code >= kCodePointLimit) return kRecords[0];
  // For 0x41 the lookup reads kIndex1[0], then slot (0x41 >> 3) & 0x1F = 8 of that block, then
  // slot 0x41 & 7 = 1.
  uint32_t index = kIndex1[code >> 8];
  index = kIndex2[(index << 5) + ((code >> 3) & 0x1F)];
  index = kIndex3[(index << 3) + (code & 0x7)];
  return kRecords[index];
}

template <typename Pair>
const Pair* find_pair(const Pair* begin, const Pair* end, uint32_t code) {
  // Codes above 0xFFFF are never found; lower_bound needs the table sorted by `from`.
  if (code > 0xFFFF) return nullptr;
  const Pair* it = std::lower_bound(begin, end, code, [](const Pair& p, uint32_t c) { return p.from < c; });
  return (it != end && it->from == code) ? it : nullptr;
}

const MirrorPair* find_mirror(uint32_t code) {
  return find_pair(std::begin(kMirrorPairs), std::end(kMirrorPairs), code);
}

const BracketPair* find_bracket(uint32_t code) {
  return find_pair(std::begin(kBracketPairs), std::end(kBracketPairs), code);
}

// The split is 6/6/4 bits; an entry's first unit holds its code point count in the high byte and a
// type in the low byte, 0 being the only type ucdn_decompose accepts.
const uint16_t* decomposition_entry(uint32_t code) {
  if (code >= kCodePointLimit) return kDecompData;
  uint32_t index = kDecompIndex1[code >> 10];
  index = kDecompIndex2[(index << 6) + ((code >> 4) & 0x3F)];
  index = kDecompIndex3[(index << 4) + (code & 0xF)];
  return kDecompData + index;
}

// One code point from UTF-16 units; advances `units`.
uint32_t decode_utf16(const uint16_t*& units) {
  const uint32_t unit = *units++;
  if (unit < 0xD800 || unit > 0xDBFF) return unit;
  // The low surrogate is read without checking its range.
  const uint32_t low = *units++;
  return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
}

bool hangul_decompose(uint32_t code, uint32_t* a, uint32_t* b) {
  const uint32_t s_index = code - kSBase;
  // The unsigned subtraction wraps for codes below kSBase, hence the separate lower test.
  if (code < kSBase || s_index >= kSCount) return false;
  const uint32_t t_index = s_index % kTCount;
  // 0xAC01 has t_index 1 and splits into 0xAC00 and 0x11A8; 0xAC00 has t_index 0 and splits into
  // 0x1100 and 0x1161.
  if (t_index != 0) {
    *a = code - t_index;
    *b = kTBase + t_index;
  } else {
    *a = kLBase + s_index / kNCount;
    *b = kVBase + (s_index % kNCount) / kTCount;
  }
  return true;
}

bool hangul_compose(uint32_t* code, uint32_t a, uint32_t b) {
  const uint32_t s_index = a - kSBase;
  if (a >= kSBase && s_index < kSCount && s_index % kTCount == 0) {
    // kTBase itself is no trailing consonant, so b must lie strictly above it; an LV syllable with
    // any other b composes with nothing, and the table is not consulted.
    if (b > kTBase && b < kTBase + kTCount) {
      *code = a + (b - kTBase);
      return true;
    }
    return false;
  }
  // 0x1100 with 0x1161 gives kSBase + 0 + 0 = 0xAC00.
  if (a >= kLBase && a < kLBase + kLCount && b >= kVBase && b < kVBase + kVCount) {
    *code = kSBase + (a - kLBase) * kNCount + (b - kVBase) * kTCount;
    return true;
  }
  return false;
}

// Row or column of a character in the composition table; -1 when it composes with nothing.
int composition_slot(const CompositionRange* begin, const CompositionRange* end, uint32_t code) {
  const CompositionRange* it =
      std::upper_bound(begin, end, code, [](uint32_t c, const CompositionRange& r) { return c < r.start; });
  if (it == begin) return -1;
  --it;
  // The range end is inclusive: a code equal to start + count still gets a slot.
  if (code > it->start + it->count) return -1;
  return it->index + static_cast<int>(code - it->start);
}

// position is row * kComposeColumns + column, split 4/3/1 bits; a 0 in the data means the pair has
// no composite.
uint32_t composite_at(uint32_t position) {
  uint32_t index = kComposeIndex1[position >> 4];
  index = kComposeIndex2[(index << 3) + ((position >> 1) & 0x7)];
  return kComposeData[(index << 1) + (position & 0x1)];
}

}  // namespace

const char* ucdn_get_unicode_version(void) { return kUnicodeVersion; }

int ucdn_get_combining_class(uint32_t code) { return record_of(code).combining; }

int ucdn_get_east_asian_width(uint32_t code) { return record_of(code).east_asian_width; }

int ucdn_get_general_category(uint32_t code) { return record_of(code).category; }

int ucdn_get_bidi_class(uint32_t code) { return record_of(code).bidi_class; }

int ucdn_get_script(uint32_t code) { return record_of(code).script; }

int ucdn_get_linebreak_class(uint32_t code) { return record_of(code).linebreak_class; }

int ucdn_get_resolved_linebreak_class(uint32_t code) {
  const PropertyRecord& record = record_of(code);
  switch (record.linebreak_class) {
    case kAI: case kSG: case kXX: return kAL;
    case kSA:
      // SA characters resolve by general category: nonspacing and spacing marks become CM, the
      // rest AL.
      return (record.category == kCategoryMn || record.category == kCategoryMc) ? kCM : kAL;
    case kCJ: return kNS;
    case kCB: return kB2;
    case kNL: return kBK;
    default: return record.linebreak_class;
  }
}

int ucdn_get_mirrored(uint32_t code) { return find_mirror(code) != nullptr ? 1 : 0; }

uint32_t ucdn_mirror(uint32_t code) {
  const MirrorPair* pair = find_mirror(code);
  return pair != nullptr ? pair->to : code;
}

uint32_t ucdn_paired_bracket(uint32_t code) {
  const BracketPair* pair = find_bracket(code);
  return pair != nullptr ? pair->to : code;
}

int ucdn_paired_bracket_type(uint32_t code) {
  const BracketPair* pair = find_bracket(code);
  return pair != nullptr ? pair->type : kBracketNone;
}

int ucdn_decompose(uint32_t code, uint32_t* a, uint32_t* b) {
  if (hangul_decompose(code, a, b)) return 1;
  const uint16_t* entry = decomposition_entry(code);
  const uint32_t count = entry[0] >> 8;
  // A nonzero type or an empty entry gives 0 and leaves a and b untouched.
  if ((entry[0] & 0xFF) != 0 || count == 0) return 0;
  const uint16_t* units = entry + 1;
  *a = decode_utf16(units);
  *b = count >= 2 ? decode_utf16(units) : 0;
  return 1;
}

int ucdn_compat_decompose(uint32_t code, uint32_t* decomposed) {
  const uint16_t* entry = decomposition_entry(code);
  const uint32_t count = entry[0] >> 8;
  const uint16_t* units = entry + 1;
  // Writes exactly count values into the caller's buffer; no Hangul arithmetic applies here.
  for (uint32_t i = 0; i < count; ++i) decomposed[i] = decode_utf16(units);
  return static_cast<int>(count);
}

int ucdn_compose(uint32_t* code, uint32_t a, uint32_t b) {
  if (hangul_compose(code, a, b)) return 1;
  const int row = composition_slot(std::begin(kFirstRanges), std::end(kFirstRanges), a);
  const int column = composition_slot(std::begin(kSecondRanges), std::end(kSecondRanges), b);
  if (row < 0 || column < 0) return 0;
  // Both slots must exist, and a zero composite still means the pair does not compose.
  const uint32_t composite = composite_at(static_cast<uint32_t>(row * kComposeColumns + column));
  if (composite == 0) return 0;
  *code = composite;
  return 1;
}
