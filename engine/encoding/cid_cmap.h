#pragma once
// The CMap of a composite font: which CID each character code selects, how many bytes a
// code has (its codespace) and its writing mode. Predefined CMaps are built in; a font may
// embed its own, which may stand on a predefined one ("usecmap").

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/encoding/codespace_ranges.h"

namespace QvExtract {

// Codes `first` to `last` select CIDs from `cid` on. A key is the code's byte count times
// 2^32 plus its big-endian value, so codes of different lengths never meet.
struct QvCidRange {
  uint64_t first;
  uint64_t last;
  uint32_t cid;
};

inline uint64_t cid_cmap_key(uint32_t code, int nbytes) { return uint64_t{static_cast<uint32_t>(nbytes)} << 32 | code; }

class QvCidCMap {
 public:
  QvCidCMap() = default;
  // `ranges` sorted by `first` and disjoint; `codespace` sorted by codespace_range_less.
  QvCidCMap(std::vector<QvCidRange> ranges, std::vector<QvCodeSpaceRange> codespace, int wmode,
            std::string_view collection)
      : ranges_(std::move(ranges)), codespace_(std::move(codespace)), wmode_(wmode), collection_(collection) {}

  // The CID of a code of `nbytes` bytes; none when the CMap leaves the code out.
  std::optional<uint32_t> cid(uint32_t code, int nbytes) const;
  const std::vector<QvCidRange>& ranges() const { return ranges_; }
  const std::vector<QvCodeSpaceRange>& codespace() const { return codespace_; }
  int wmode() const { return wmode_; }
  // The character collection of a predefined CMap ("Adobe-Japan1"), also of an embedded one
  // that uses it; empty otherwise.
  std::string_view collection() const { return collection_; }

 private:
  std::vector<QvCidRange> ranges_;
  std::vector<QvCodeSpaceRange> codespace_;
  int wmode_ = 0;
  std::string_view collection_;  // static text
};

// The predefined CMap of that name (exact case, no solidus) with the entries of the CMap it
// uses; null for any other name. Each is read from the module's tables on first use and kept
// until exit.
const QvCidCMap* load_predefined_cmap(std::string_view name);

// An embedded CMap stream: its codespace ranges, "begincidchar" and "begincidrange" entries
// (and "beginbfchar" and "beginbfrange" ones, which some encoding CMaps hold instead, their
// hex strings read as CIDs; the later entry wins) over those of a predefined CMap that
// "usecmap" names, and /WMode.
// The codespace of that CMap serves when the stream declares none. Never fails; text that is
// no CMap gives an empty one.
QvCidCMap parse_cid_cmap(const std::vector<uint8_t>& data);

}  // namespace QvExtract
