#pragma once
// The bytes of an incremental update: the source copied unchanged, the new objects, one
// classic cross-reference section for exactly those objects and a trailer chained to the
// previous cross-reference data by /Prev. Shared by both incremental writers.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace QvExtract {

// One object of the update. Its text is the concatenation of `parts`, which must outlive
// the assembly; it must begin with the object's header line.
struct QvUpdateObject {
  int64_t num = 0;
  int gen = 0;
  std::vector<std::string_view> parts;
};

// An object that stays where the source has it, listed again in the update's section.
struct QvCarriedEntry {
  int64_t num = 0;
  int gen = 0;
  uint64_t offset = 0;
};

struct QvUpdateTrailer {
  int64_t size = 0;    // /Size
  int root = 0;        // /Root, generation 0
  int64_t prev = -1;   // /Prev: the previous cross-reference data
  std::string extras;  // further keys, each with a leading space
};

// What the previous trailer (or cross-reference stream dictionary) at `prev` hands on.
struct QvPreviousTrailer {
  std::string id;    // " /ID [...]", or empty
  std::string info;  // " /Info N G R", or empty
  bool is_stream = false;
};

// The bytes of an update, laid out as pieces that are written on demand: the source, one
// line feed when it does not end in an end-of-line byte, the objects in order, the
// cross-reference section (entries sorted by object number, consecutive numbers in one run,
// each with its object's generation) and the trailer. Offsets count from the source's
// "%PDF-" header (header_offset in file_offsets.h), also where bytes stand before it. The
// section also lists the carried entries whose numbers no new object takes. The pieces view the source, the objects' parts
// and `texts`, which the update keeps; the rest must outlive it.
class QvIncrementalUpdate {
 public:
  QvIncrementalUpdate() = default;
  QvIncrementalUpdate(std::string_view source, const std::vector<QvUpdateObject>& objects,
                      const QvUpdateTrailer& trailer, const std::vector<QvCarriedEntry>& carried,
                      std::deque<std::string> texts = {});
  // A copy's pieces would view the texts of the original.
  QvIncrementalUpdate(QvIncrementalUpdate&&) = default;
  QvIncrementalUpdate& operator=(QvIncrementalUpdate&&) = default;

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  // The bytes, into `out` (which holds size() bytes) on up to `workers` threads (0: the
  // hardware's count).
  void write_to(std::span<uint8_t> out, size_t workers = 0) const;
  std::vector<uint8_t> bytes() const;

 private:
  std::deque<std::string> texts_;  // a deque: the pieces that view them stay valid as it grows or moves
  std::vector<std::string_view> pieces_;
  size_t size_ = 0;
};

// Reads /ID and /Info of the cross-reference data that the file names by `prev` (found as
// section_offset finds it); a trailer that cannot be found or read gives nothing.
QvPreviousTrailer read_previous_trailer(std::string_view source, int64_t prev);

}  // namespace QvExtract
