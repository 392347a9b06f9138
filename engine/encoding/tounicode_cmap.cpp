/*
 * Builds a map from character codes to Unicode code points, or to plain integers in cid sections,
 * out of a ToUnicode CMap stream. parse_tounicode_cmap drops empty or binary-looking data,
 * tokenizes the text and hands the tokens to a one-shot ToUnicodeParser. The parser first copies
 * the last usable built-in map named by "usecmap", then walks the tokens once, reading each char
 * or range section and skipping codespace ranges. A bad source code ends its section at the end
 * keyword, while a bad destination costs only its own entry. All stores share one cap on stored
 * values, and all range codes share one cap on steps.
 */
#include "engine/encoding/tounicode_cmap.h"

#include <algorithm>
#include <string_view>

#include "engine/encoding/builtin_cmaps.h"
#include "engine/encoding/cmap_limits.h"
#include "engine/encoding/cmap_tokenizer.h"
#include "engine/encoding/code_point.h"
#include "engine/encoding/tounicode_cmap_internal.h"

namespace QvExtract {
namespace {

using Tokens = std::vector<std::string_view>;

// Only the first 64 bytes are examined, so the test costs the same for any stream size.
constexpr size_t kGuardBytes = 64;
constexpr int kMaxBinaryBytesInGuard = 16;
// A declared count from 1 to 65535 caps its section at four times that many entries; any other
// count, or none, falls back to kDefaultEntryCap.
constexpr int kMaxDeclaredCount = 65535;
constexpr size_t kDefaultEntryCap = 65536;
// Range ends above this abandon the section, so one range spans at most 65536 codes.
constexpr uint32_t kMaxRangeCode = 0xFFFF;

// Bytes at or above 0x80 and control bytes 0x01 to 0x08 count; 17 or more in the prefix mark the
// data as binary, while NUL, tab and newline never count.
bool looks_binary(const std::vector<uint8_t>& data) {
  const size_t n = std::min(data.size(), kGuardBytes);
  const auto binary = std::count_if(data.begin(), data.begin() + n, [](uint8_t b) {
    return b >= 0x80 || (b >= 0x01 && b <= 0x08);
  });
  return binary > kMaxBinaryBytesInGuard;
}

enum class Destination { kUnicode, kCid };

struct SectionKind {
  std::string_view begin;
  std::string_view end;
  bool is_range;
  Destination destination;
};

constexpr SectionKind kSections[] = {
    {"beginbfchar", "endbfchar", false, Destination::kUnicode},
    {"begincidchar", "endcidchar", false, Destination::kCid},
    {"beginbfrange", "endbfrange", true, Destination::kUnicode},
    {"begincidrange", "endcidrange", true, Destination::kCid},
};

class ToUnicodeParser {
 public:
  explicit ToUnicodeParser(const Tokens& tokens) : tokens_(tokens) {}

  // The built-in map must be in place before the walk so that the stream's own entries overwrite
  // it; map_ is moved out, so run is meant to be called once.
  QvCodeToUnicodeMap run() {
    apply_usecmap();
    size_t i = 0;
    while (i < tokens_.size()) {
      i = step(i);
    }
    return std::move(map_);
  }

 private:
  // Each usable "usecmap" replaces what an earlier one gave, so only the last one is
  // copied: a flood of them must not copy a large map over and over.
  void apply_usecmap() {
    const QvCodeToUnicodeMap* base = nullptr;
    for (size_t i = 1; i < tokens_.size(); ++i) {
      if (tokens_[i] != "usecmap") continue;
      // The name is the token just before "usecmap", with one leading slash removed.
      std::string_view name = tokens_[i - 1];
      if (!name.empty() && name[0] == '/') name.remove_prefix(1);
      if (name.empty()) continue;
      const QvCodeToUnicodeMap& builtin = load_system_unicode_cmap_by_name(std::string(name));
      // An unknown name or an empty built-in map leaves the earlier choice in place, so a trailing
      // bad "usecmap" cannot erase a good one.
      if (!builtin.empty()) base = &builtin;
    }
    if (base != nullptr) map_ = *base;
  }

  // Handles the token at i; returns where the walk goes on.
  size_t step(size_t i) {
    // A codespace section is skipped whole, up to and past its end keyword; an unterminated one
    // ends the walk.
    if (tokens_[i] == "begincodespacerange") {
      const size_t end = find(i + 1, "endcodespacerange");
      return end < tokens_.size() ? end + 1 : tokens_.size();
    }
    for (const SectionKind& kind : kSections) {
      if (tokens_[i] != kind.begin) continue;
      const size_t cap = entry_cap(i);
      return kind.is_range ? range_section(kind, i + 1, cap) : char_section(kind, i + 1, cap);
    }
    // Any other token, including stray hex strings and end keywords, is passed over one at a time.
    return i + 1;
  }

  size_t find(size_t from, std::string_view token) const {
    const auto it = std::find(tokens_.begin() + from, tokens_.end(), token);
    return static_cast<size_t>(it - tokens_.begin());
  }

  size_t entry_cap(size_t begin) const {
    int32_t count = 0;
    // The count is the token before the begin keyword: "3 beginbfchar" caps the section at 12
    // entries, while "0", "-5", "70000" or a name give 65536.
    if (begin == 0 || !cmap_token_to_int32(tokens_[begin - 1], count)) count = 0;
    if (count >= 1 && count <= kMaxDeclaredCount) return 4 * static_cast<size_t>(count);
    return kDefaultEntryCap;
  }

  // Steps 1-3 of an entry: the position of its first token, or npos when the section ends
  // (`stop` then holds where the walk goes on).
  size_t next_entry(const SectionKind& kind, size_t j, size_t entries, size_t cap, size_t& stop) const {
    stop = j;
    // When the cap is reached the walk resumes inside the section, where step passes over the
    // leftover tokens one by one.
    if ((j < tokens_.size() && tokens_[j] == kind.end) || entries >= cap) return npos;
    while (j < tokens_.size() && !is_cmap_hex_token(tokens_[j]) && tokens_[j] != kind.end) ++j;
    stop = j;
    // An entry needs at least one token after its source code; with only one token left the
    // section ends there.
    if (j + 1 >= tokens_.size() || tokens_[j] == kind.end) return npos;
    return j;
  }

  // Returns the end keyword's position (or the token count), so step then passes over the keyword
  // itself.
  size_t abandon(const SectionKind& kind, size_t j) const { return find(j, kind.end); }

  size_t char_section(const SectionKind& kind, size_t j, size_t cap) {
    for (size_t entries = 0;; ++entries) {
      size_t stop = 0;
      j = next_entry(kind, j, entries, cap, stop);
      if (j == npos) return stop;
      uint32_t code = 0;
      // A source that is not hex or reaches 2^31 gives up on the rest of the section.
      if (!parse_cmap_source_code(tokens_[j], code)) return abandon(kind, j);
      // A destination that fails to read drops only this entry, since store_char then stores
      // nothing.
      store_char(kind, code, tokens_[j + 1]);
      j += 2;
    }
  }

  void store_char(const SectionKind& kind, uint32_t code, std::string_view destination) {
    if (kind.destination == Destination::kCid) {
      int32_t cid = 0;
      if (cmap_token_to_int32(destination, cid)) store(code, {cid});
      return;
    }
    std::vector<int32_t> values;
    if (is_cmap_string_token(destination) && decode_cmap_destination(destination, values)) {
      store(code, std::move(values));
    }
  }

  size_t range_section(const SectionKind& kind, size_t j, size_t cap) {
    for (size_t entries = 0;; ++entries) {
      size_t stop = 0;
      j = next_entry(kind, j, entries, cap, stop);
      if (j == npos) return stop;
      uint32_t low = 0;
      uint32_t high = 0;
      // Either end failing to parse, either end above 0xFFFF, or low above high gives up on the
      // rest of the section.
      if (!parse_cmap_source_code(tokens_[j], low) || !parse_cmap_source_code(tokens_[j + 1], high) ||
          low > kMaxRangeCode || high > kMaxRangeCode || low > high) {
        return abandon(kind, j);
      }
      // Two codes with no destination after them end the whole walk.
      if (j + 2 >= tokens_.size()) return tokens_.size();
      const std::string_view destination = tokens_[j + 2];
      if (kind.destination == Destination::kCid) {
        int32_t cid = 0;
        if (!cmap_token_to_int32(destination, cid)) return abandon(kind, j);
        store_cid_range(low, high, cid);
        j += 3;
      } else if (destination == "[") {
        j = store_array_range(kind, low, high, j + 3);
        if (j >= tokens_.size() || tokens_[j] == kind.end) return j;
      } else if (is_cmap_string_token(destination)) {
        store_string_range(low, high, destination);
        j += 3;
      } else {
        return abandon(kind, j);
      }
    }
  }

  void store_cid_range(uint32_t low, uint32_t high, int32_t cid) {
    for (uint32_t c = low; c <= high && take_step(); ++c) {
      // The addition runs in uint32_t, so a large start CID wraps instead of overflowing a signed
      // value; <10> <12> 100 stores 0x10 as 100, 0x11 as 101 and 0x12 as 102.
      store(c, {static_cast<int32_t>(static_cast<uint32_t>(cid) + (c - low))});
    }
  }

  // Elements from k up to "]"; returns the position after "]", or the end token's
  // position, or the end of the tokens.
  size_t store_array_range(const SectionKind& kind, uint32_t low, uint32_t high, size_t k) {
    // c counts string elements from low; elements past high are consumed but not stored, and
    // non-string elements take no code.
    uint64_t c = low;
    for (; k < tokens_.size(); ++k) {
      const std::string_view token = tokens_[k];
      if (token == "]") return k + 1;
      if (token == kind.end) return k;
      if (!is_cmap_string_token(token)) continue;
      std::vector<int32_t> values;
      // A step is charged only while c <= high; an element that fails to decode still uses up its
      // code, so later elements keep their positions.
      if (c <= high && take_step() && decode_cmap_destination(token, values)) {
        store(static_cast<uint32_t>(c), std::move(values));
      }
      ++c;
    }
    return k;
  }

  void store_string_range(uint32_t low, uint32_t high, std::string_view destination) {
    std::vector<int32_t> values;
    if (!decode_cmap_destination(destination, values)) return;
    // A single code point is offset by each code's distance from low: <20> <22> <0041> stores
    // 0x41, 0x42 and 0x43. Results at or past kCodePointLimit are dropped but still cost a step.
    if (values.size() == 1) {
      for (uint32_t c = low; c <= high && take_step(); ++c) {
        const int32_t p = values[0] + static_cast<int32_t>(c - low);
        if (p < static_cast<int32_t>(kCodePointLimit)) store(c, {p});
      }
      return;
    }
    for (uint32_t c = low; c <= high && take_step(); ++c) {
      store(c, values);
      ++values.back();
    }
  }

  // The count is shared by all range sections of one parse; once kMaxCMapRangeSteps is reached
  // every later range code is dropped, while char entries are still stored.
  bool take_step() {
    if (range_steps_ == kMaxCMapRangeSteps) return false;
    ++range_steps_;
    return true;
  }

  void store(uint32_t code, std::vector<int32_t> values) {
    // stored_values_ never passes the cap, so the subtraction cannot underflow; the first entry
    // that does not fit pins the count at the cap, refusing every later store, even a small one.
    if (values.size() > kMaxCMapStoredValues - stored_values_) {
      stored_values_ = kMaxCMapStoredValues;
      return;
    }
    stored_values_ += values.size();
    // A repeated code replaces the earlier values, yet both still count against the cap.
    map_[static_cast<int32_t>(code)] = std::move(values);
  }

  static constexpr size_t npos = static_cast<size_t>(-1);

  const Tokens& tokens_;
  QvCodeToUnicodeMap map_;
  size_t stored_values_ = 0;
  size_t range_steps_ = 0;
};

}  // namespace

bool parse_cmap_source_code(std::string_view token, uint32_t& code) {
  std::vector<uint8_t> bytes;
  if (!is_cmap_hex_token(token) || !cmap_token_to_bytes(token, bytes)) return false;
  uint32_t value = 0;
  for (const uint8_t b : bytes) {
    // Bytes are read big-endian; refusing 0x800000 or more before the shift keeps the result below
    // 2^31, so <7FFFFFFF> is read but <80000000> is refused.
    if (value >= 0x800000) return false;
    value = (value << 8) | b;
  }
  code = value;
  return true;
}

bool decode_cmap_destination(std::string_view token, std::vector<int32_t>& out) {
  out.clear();
  std::vector<uint8_t> bytes;
  if (!cmap_token_to_bytes(token, bytes)) return false;
  if (bytes.size() == 1) {
    out.push_back(bytes[0]);
    return true;
  }
  // <010203> is read as the units 0x0001 and 0x0203.
  if (bytes.size() % 2 == 1) bytes.insert(bytes.begin(), 0);
  // <0000> as the whole destination gives code point 0; a zero unit anywhere else makes the
  // destination fail.
  if (bytes.size() == 2 && bytes[0] == 0 && bytes[1] == 0) {
    out.push_back(0);
    return true;
  }
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const int32_t unit = (bytes[i] << 8) | bytes[i + 1];
    if (unit == 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
    if (unit < 0xD800 || unit > 0xDBFF) {
      out.push_back(unit);
      continue;
    }
    // A high surrogate needs a whole unit after it; `out` may already hold earlier values when
    // false is returned.
    if (i + 3 >= bytes.size()) return false;
    const int32_t low = (bytes[i + 2] << 8) | bytes[i + 3];
    if (low < 0xDC00 || low > 0xDFFF) return false;
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    out.push_back(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    i += 2;
  }
  return true;
}

QvCodeToUnicodeMap parse_tounicode_cmap(const std::vector<uint8_t>& data) {
  // Empty or binary-looking data gives an empty map without tokenizing.
  if (data.empty() || looks_binary(data)) return {};
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const Tokens tokens = tokenize_cmap(text, CMapLiterals::kStrings);
  return ToUnicodeParser(tokens).run();
}

}  // namespace QvExtract
