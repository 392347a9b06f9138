/*
 * Builds CID CMaps, which map byte codes to CIDs, in two ways: from the compiled predefined
 * tables, whose ranges are varint-encoded, and by parsing CMap text. Both routes collect ranges in
 * a RangePainter, which keeps them non-overlapping and ordered by first key, so a range painted
 * later replaces whatever it covers. A usecmap base is painted first and the CMap's own ranges go
 * over it. Predefined CMaps are cached for the process by name, and cid() looks a code up by
 * binary search over the painted ranges.
 */
#include "engine/encoding/cid_cmap.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/encoding/cmap_tokenizer.h"
#include "engine/encoding/data/predefined_cmaps.h"

namespace QvExtract {
namespace {

using Tokens = std::vector<std::string_view>;

// hex_code rejects hex strings longer than this many bytes.
constexpr size_t kMaxCodeBytes = 4;

// Ranges laid over each other, the later over the earlier.
class RangePainter {
 public:
  explicit RangePainter(const std::vector<QvCidRange>& under = {}) {
    // The ranges of a built CMap arrive in ascending order, so hinting at the end makes each
    // insert cheap.
    for (const QvCidRange& r : under) by_first_.emplace_hint(by_first_.end(), r.first, r);
  }

  void paint(const QvCidRange& r) {
    // The range that starts just before r may reach into r: it is cut back to end before r.first,
    // and its part past r.last is kept as a range of its own. For example, with 10..20 at CID 100,
    // painting 13..15 at CID 5 leaves 10..12 at 100, 13..15 at 5 and 16..20 at 106.
    auto it = by_first_.upper_bound(r.first);
    if (it != by_first_.begin()) {
      const auto before_it = std::prev(it);
      QvCidRange& before = before_it->second;
      if (before.last >= r.first) {
        if (before.last > r.last) keep_tail(before, r.last);
        before.last = r.first - 1;
        if (before.first > before.last) by_first_.erase(before_it);
      }
    }
    // Each range that starts inside r is removed and its part past r.last is kept; that kept part
    // starts after r.last, so the loop stops when it reaches it.
    for (it = by_first_.lower_bound(r.first); it != by_first_.end() && it->first <= r.last;) {
      if (it->second.last > r.last) keep_tail(it->second, r.last);
      it = by_first_.erase(it);
    }
    by_first_.emplace(r.first, r);
  }

  std::vector<QvCidRange> ranges() const {
    std::vector<QvCidRange> out;
    out.reserve(by_first_.size());
    for (const auto& entry : by_first_) out.push_back(entry.second);
    return out;
  }

 private:
  // What lies of `r` after `end`, kept as a range of its own.
  void keep_tail(const QvCidRange& r, uint64_t end) {
    QvCidRange tail = r;
    tail.first = end + 1;
    // The tail's CID is advanced by the tail's distance from r's start, so the tail keeps the
    // original range's numbering.
    tail.cid = r.cid + static_cast<uint32_t>(tail.first - r.first);
    by_first_.emplace(tail.first, tail);
  }

  std::map<uint64_t, QvCidRange> by_first_;
};

// Reads one varint of the predefined data; false past its end.
bool read_varint(const uint8_t*& at, const uint8_t* end, uint64_t& value) {
  value = 0;
  // Uses seven bits per byte, lowest first, and a set high bit means another byte follows; bytes
  // 0x96 0x01 read as 150. Running out of data, or a value longer than ten bytes, gives false.
  for (int shift = 0; at < end && shift < 64; shift += 7) {
    const uint8_t byte = *at++;
    value |= uint64_t{byte & 0x7Fu} << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

// The record's own ranges, as tools/gen_cmaps.py wrote them.
std::vector<QvCidRange> own_ranges(const QvPredefinedCMapRecord& record) {
  std::vector<QvCidRange> ranges;
  ranges.reserve(record.range_count);
  const uint8_t* at = kPredefinedCMapData + record.data_offset;
  const uint8_t* const end = at + record.data_size;
  uint64_t next_key = 0;
  uint32_t next_cid = 0;
  for (uint32_t i = 0; i < record.range_count; ++i) {
    uint64_t gap = 0, span = 0, step = 0;
    // A truncated record stops the loop, and the ranges read so far are kept.
    if (!read_varint(at, end, gap) || !read_varint(at, end, span) || !read_varint(at, end, step)) break;
    const uint32_t delta = static_cast<uint32_t>(step >> 1);
    // Each range is three varints: the gap after the previous range, the span (last minus first),
    // and a step. The step's low bit says the CID falls below the one that would continue the
    // previous range, and the rest of the step says by how much. After 0..9 at CID 100 (next key
    // 10, next CID 110), gap 5, span 2 and step 4 give 15..17 at CID 112, while step 5 would give
    // CID 107.
    const uint32_t cid = step & 1 ? next_cid - delta - 1 : next_cid + delta;
    const uint64_t first = next_key + gap;
    ranges.push_back({first, first + span, cid});
    next_key = first + span + 1;
    next_cid = cid + static_cast<uint32_t>(span) + 1;
  }
  return ranges;
}

const QvPredefinedCMapRecord* find_record(std::string_view name) {
  const auto* const end = std::end(kPredefinedCMaps);
  // lower_bound relies on kPredefinedCMaps being sorted by name.
  const auto* it = std::lower_bound(std::begin(kPredefinedCMaps), end, name,
                                    [](const QvPredefinedCMapRecord& r, std::string_view n) { return r.name < n; });
  return it != end && it->name == name ? it : nullptr;
}

// The CMaps a predefined one uses form no loop (tools/gen_cmaps.py checks), so this
// recursion ends.
QvCidCMap build_predefined(const QvPredefinedCMapRecord& record) {
  // An empty usecmap name means there is no base. load_predefined_cmap does not hold its lock
  // while building, so this nested load cannot deadlock.
  const QvCidCMap* base = record.usecmap[0] ? load_predefined_cmap(record.usecmap) : nullptr;
  std::vector<QvCodeSpaceRange> codespace(kPredefinedCMapCodespaces + record.codespace_offset,
                                          kPredefinedCMapCodespaces + record.codespace_offset + record.codespace_count);
  // A CMap with no codespace of its own takes the base's, while the WMode and the collection stay
  // the record's.
  if (codespace.empty() && base) codespace = base->codespace();
  std::sort(codespace.begin(), codespace.end(), codespace_range_less);
  std::vector<QvCidRange> own = own_ranges(record);
  if (!base) return QvCidCMap(std::move(own), std::move(codespace), record.wmode, record.collection);
  // The record's own ranges are painted over the base's, so they win where both map the same code.
  RangePainter painter(base->ranges());
  for (const QvCidRange& r : own) painter.paint(r);
  return QvCidCMap(painter.ranges(), std::move(codespace), record.wmode, record.collection);
}

// Guards the cache; a stored CMap never changes or moves, so it is read without the lock.
std::mutex predefined_mutex;

// std::less<> lets the cache be searched with a string_view without building a string.
std::map<std::string, std::unique_ptr<const QvCidCMap>, std::less<>>& predefined_cache() {
  static std::map<std::string, std::unique_ptr<const QvCidCMap>, std::less<>> cache;
  return cache;
}

// A hex string of 1 to 4 bytes as its code and byte count.
bool hex_code(std::string_view token, uint32_t& code, int& nbytes) {
  std::vector<uint8_t> bytes;
  if (!is_cmap_hex_token(token) || !cmap_hex_token_to_bytes(token, bytes) || bytes.size() > kMaxCodeBytes) {
    return false;
  }
  code = 0;
  // Bytes are combined most significant first: <0102> gives 0x102 with a byte count of two.
  for (const uint8_t b : bytes) code = (code << 8) | b;
  nbytes = static_cast<int>(bytes.size());
  return true;
}

// A CID written as a number, or (in the bf sections that some encoding CMaps hold instead)
// as a hex string.
bool cid_token(std::string_view token, uint32_t& cid) {
  int32_t value = 0;
  int nbytes = 0;
  // A non-negative decimal number is tried first; anything else, negative numbers included, is
  // read as a hex string.
  if (cmap_token_to_int32(token, value) && value >= 0) {
    cid = static_cast<uint32_t>(value);
    return true;
  }
  return hex_code(token, cid, nbytes);
}

struct Section {
  std::string_view begin;
  std::string_view end;
  bool range;
};

constexpr Section kSections[] = {{"begincidrange", "endcidrange", true},
                                 {"begincidchar", "endcidchar", false},
                                 {"beginbfrange", "endbfrange", true},
                                 {"beginbfchar", "endbfchar", false}};

// The entries of one section from `i` (three tokens each for a range, two for a char), up to
// its end token; returns where the walk goes on.
size_t paint_section(const Tokens& tokens, size_t i, const Section& section, RangePainter& painter) {
  const bool range = section.range;
  const std::string_view end = section.end;
  const size_t width = range ? 3 : 2;
  // Stops at the section's end token or when fewer tokens remain than one entry needs; the
  // returned index is the end token, which the caller's scan then steps past.
  for (; i + width <= tokens.size() && tokens[i] != end; i += width) {
    uint32_t low = 0, high = 0, cid = 0;
    int low_bytes = 0, high_bytes = 0;
    if (!hex_code(tokens[i], low, low_bytes) || !cid_token(tokens[i + width - 1], cid)) continue;
    // A range needs both ends with the same byte count and high not below low; the keys are built
    // with low's byte count.
    if (range && (!hex_code(tokens[i + 1], high, high_bytes) || high_bytes != low_bytes || high < low)) continue;
    if (!range) high = low;
    // Entries are painted in order, so a later entry overrides an earlier one on the codes they
    // share.
    painter.paint({cid_cmap_key(low, low_bytes), cid_cmap_key(high, low_bytes), cid});
  }
  return i;
}

}  // namespace

std::optional<uint32_t> QvCidCMap::cid(uint32_t code, int nbytes) const {
  const uint64_t key = cid_cmap_key(code, nbytes);
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), key,
                             [](uint64_t k, const QvCidRange& r) { return k < r.first; });
  if (it == ranges_.begin()) return std::nullopt;
  --it;
  if (key > it->last) return std::nullopt;
  return it->cid + static_cast<uint32_t>(key - it->first);
}

const QvCidCMap* load_predefined_cmap(std::string_view name) {
  auto& cache = predefined_cache();
  {
    // The lock covers only the lookup, because a miss is built unlocked, which the nested base
    // loading in build_predefined needs.
    std::scoped_lock lock(predefined_mutex);
    if (const auto it = cache.find(name); it != cache.end()) return it->second.get();
  }
  const QvPredefinedCMapRecord* record = find_record(name);
  // Unknown names give nullptr and are not cached.
  if (!record) return nullptr;
  auto built = std::make_unique<const QvCidCMap>(build_predefined(*record));
  std::scoped_lock lock(predefined_mutex);
  // try_emplace keeps a CMap that another thread stored in the meantime, and this build is then
  // discarded.
  return cache.try_emplace(std::string(name), std::move(built)).first->second.get();
}

QvCidCMap parse_cid_cmap(const std::vector<uint8_t>& data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const Tokens tokens = tokenize_cmap(text, CMapLiterals::kStrings);
  const QvCidCMap* base = nullptr;
  int wmode = 0;
  // The first pass only reads settings; starting at 1 lets each token be checked against the one
  // before it. The base comes from the first usecmap that names a known predefined CMap, and
  // /WMode becomes 1 only for the value 1, else 0.
  for (size_t i = 1; i < tokens.size(); ++i) {
    if (tokens[i] == "usecmap" && tokens[i - 1].starts_with('/') && !base) {
      base = load_predefined_cmap(tokens[i - 1].substr(1));
    } else if (tokens[i - 1] == "/WMode") {
      int32_t value = 0;
      if (cmap_token_to_int32(tokens[i], value)) wmode = value == 1 ? 1 : 0;
    }
  }
  RangePainter painter(base ? base->ranges() : std::vector<QvCidRange>{});
  // The second pass hands each section's begin token to paint_section and steps over every other
  // token one at a time.
  for (size_t i = 0; i < tokens.size();) {
    const auto* section = std::find_if(std::begin(kSections), std::end(kSections),
                                       [&](const Section& s) { return tokens[i] == s.begin; });
    i = section == std::end(kSections) ? i + 1 : paint_section(tokens, i + 1, *section, painter);
  }
  // The codespace is read from the raw bytes on its own, and the base's is used when there is
  // none. WMode comes only from this text, while the collection comes only from the base and is
  // empty without one.
  std::vector<QvCodeSpaceRange> codespace = parse_cmap_codespace_ranges(data);
  if (codespace.empty() && base) codespace = base->codespace();
  return QvCidCMap(painter.ranges(), std::move(codespace), wmode, base ? base->collection() : std::string_view());
}

}  // namespace QvExtract
