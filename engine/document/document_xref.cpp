// The cross-reference reader: classic tables, cross-reference streams, hybrid files,
// /XRefStm and /Prev chains, and the repair scan for files whose index yields nothing.

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_set>

#include "engine/document/document.h"
#include "engine/document/file_offsets.h"
#include "engine/document/filters/stream_filters.h"
#include "engine/document/limits.h"
#include "engine/document/xref_entry_lines.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"

namespace QvExtract {

namespace {

constexpr std::string_view kStartXref = "startxref";

bool indexable(int num) { return num > 0 && num <= kMaxObjectNumber; }

// A signed decimal at `p` (after whitespace); false when no digit follows.
bool read_number(std::string_view text, size_t& p, int64_t& value) {
  const char* start = text.data() + p;
  char* end = nullptr;
  value = qx_strtol(start, text.data() + text.size(), &end, 10);
  if (end == start) return false;
  p = static_cast<size_t>(end - text.data());
  return true;
}

// Offsets are 64-bit: /Prev and /XRefStm beyond 2 GiB must not wrap.
int64_t offset_after_key(std::string_view dict, std::string_view key) {
  size_t pos = find_key_value(dict, key, QxKeyRule::kFirstOccurrence);
  int64_t value = -1;
  if (pos >= dict.size() || !read_number(dict, pos, value)) return -1;
  return value;
}

uint64_t read_big_endian(const std::vector<uint8_t>& data, size_t& pos, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width && pos < data.size(); ++i) value = (value << 8) | data[pos++];
  return value;
}

bool is_xref_stream_dict(const std::string& dict) {
  return parse_name_after_key(dict, "/Type", QxKeyRule::kFirstOccurrence) == "XRef" ||
         dict.find("/Type/XRef") != std::string::npos || dict.find("/Type /XRef") != std::string::npos;
}

}  // namespace

// Reads the sections of one document, newest first. A section's own entries are
// recorded before anything it points to, so they win; its /XRefStm chain is read before
// its /Prev chain. An explicit stack keeps that order without recursion.
class QvXrefReader {
 public:
  explicit QvXrefReader(QvPdfDocument& doc) : doc_(doc), text_(doc.bytes()), header_(header_offset(text_)) {}

  void run() {
    const int64_t start = QvPdfDocument::find_prev_startxref(text_);
    if (start >= 0) read_chain(static_cast<uint64_t>(start));
    if (doc_.xref_offsets.empty()) {
      repair_scan();
      doc_.xref_repaired = true;
    } else {
      place_misplaced();
    }
  }

  // The chain from the section at `start` alone, without a repair scan: the index of the
  // revision that section ends.
  void run_from(uint64_t start) { read_chain(start); }

 private:
  struct Links {
    int64_t xref_stm = -1;
    int64_t prev = -1;
  };

  void read_chain(uint64_t start) {
    std::vector<uint64_t> todo{start};
    while (!todo.empty()) {
      const uint64_t offset = section_at(todo.back());
      todo.pop_back();
      if (offset >= text_.size() || !visited_.insert(offset).second) continue;
      doc_.xref_sections.push_back(offset);
      const Links links = read_section(static_cast<size_t>(offset));
      if (links.prev >= 0) todo.push_back(static_cast<uint64_t>(links.prev));
      if (links.xref_stm >= 0) todo.push_back(static_cast<uint64_t>(links.xref_stm));
    }
  }

  Links read_section(size_t offset) {
    const size_t i = qx_skip_space(text_, offset);
    if (text_.compare(i, 4, "xref") == 0 &&
        (i + 4 == text_.size() || qx_is_space(static_cast<unsigned char>(text_[i + 4])))) {
      return read_table(i + 4);
    }
    return read_stream(offset);
  }

  // Everything a table reads is paid from the work budget: the lines and headers, and the
  // stretch searched for its trailer. Past the budget, the table ends where it stands.
  Links read_table(size_t p) {
    while (affordable()) {
      p = qx_skip_space(text_, p);
      if (p >= text_.size()) break;
      if (text_.compare(p, 7, "trailer") == 0) {
        p += 7;
        break;
      }
      size_t q = p;
      int64_t first = 0, count = 0;
      const bool header = read_number(text_, q, first) && read_number(text_, q, count) && count >= 0;
      pay(q - p);
      if (!header) break;
      p = read_table_entries(q, first, count);
    }
    const std::string dict(trailer_dict(p));
    if (dict.empty()) return {};
    return read_trailer_keys(dict);
  }

  // The first balanced dictionary after `p`, which must close before the next "trailer"
  // keyword: sections whose trailers nest would otherwise each scan all the ones after it.
  std::string_view trailer_dict(size_t p) {
    if (!affordable()) return {};
    const size_t open = qx_find(text_, "<<", p);
    if (open == std::string_view::npos) {
      pay(text_.size() - p);
      return {};
    }
    const size_t next = std::min(qx_find(text_, "trailer", open), text_.size());
    pay(next - p);
    return first_dict(text_.substr(open, next - open), QxDictEnd::kBracketPairs);
  }

  // Entry lines from `p`; the position after the last one. Lines that another section has
  // read already are stepped over (see QvXrefEntryLines).
  size_t read_table_entries(size_t p, int64_t first, int64_t count) {
    const uint64_t allowance = doc_.work_budget.remaining();
    uint64_t walked = 0;
    // The first line continues the subsection header when no line break comes between them.
    bool starts_line = false;
    for (int64_t k = 0; k < count && p < text_.size() && walked < allowance;) {
      const size_t line = qx_skip_space(text_, p);
      if (line == text_.size()) {  // only white space left: no entry
        p = line;
        break;
      }
      starts_line = starts_line || std::any_of(text_.begin() + p, text_.begin() + line, is_line_break);
      if (const auto steps = lines_.skip(line, static_cast<uint64_t>(count - k))) {
        k += static_cast<int64_t>(steps->lines);
        p = steps->next;
        continue;
      }
      const size_t end = std::find_if(text_.begin() + line, text_.end(), is_line_break) - text_.begin();
      read_table_entry(line, end, first, k);
      p = qx_skip_space(text_, end);
      walked += p - line;
      if (starts_line) lines_.add(line, p);
      starts_line = true;
      ++k;
    }
    pay(walked);
    return p;
  }

  void read_table_entry(size_t line, size_t end, int64_t first, int64_t k) {
    long offset = 0;
    int gen = 0;
    char type = 0;
    // 32-bit object numbers; unsigned, so that a first number near 2^63 cannot overflow.
    const uint64_t wrapped = static_cast<uint64_t>(first) + static_cast<uint64_t>(k);
    const int num = static_cast<int>(static_cast<uint32_t>(wrapped));
    if (qx_parse_xref_line(text_.data() + line, text_.data() + end, offset, gen, type) && type == 'n') {
      record_offset(num, static_cast<uint64_t>(offset));
    }
  }

  // Trailer and cross-reference stream keys by their first occurrence
  // (QxKeyRule::kFirstOccurrence), as the document model reads its keys.
  Links read_trailer_keys(const std::string& dict) {
    if (qx_find_name_prefix(dict, "/Encrypt") != std::string::npos) doc_.encrypted = true;
    if (doc_.root_id < 1) {
      const int root = parse_ref_id_after_key(dict, "/Root", QxKeyRule::kFirstOccurrence);
      if (root > 0) doc_.root_id = root;
    }
    return {offset_after_key(dict, "/XRefStm"), offset_after_key(dict, "/Prev")};
  }

  Links read_stream(size_t offset) {
    const QvPdfDocument::ObjectView view = doc_.view_obj_at_offset(0, offset);
    if (!view.has_stream || view.dict.empty()) return {};
    const std::string dict(view.dict);
    if (qx_find_name_prefix(dict, "/Encrypt") != std::string::npos) doc_.encrypted = true;
    if (!is_xref_stream_dict(dict)) return {};
    read_stream_entries(doc_.decoded_own_stream(view, nullptr), dict);
    return read_trailer_keys(dict);
  }

  void read_stream_entries(const std::vector<uint8_t>& data, const std::string& dict) {
    const std::vector<int> w = parse_int_array_after_key(dict, "/W", QxKeyRule::kFirstOccurrence);
    if (w.size() < 3 || data.empty()) return;
    std::vector<int> index = parse_int_array_after_key(dict, "/Index", QxKeyRule::kFirstOccurrence);
    if (index.empty()) {
      const int size = parse_low32_int_after_key(dict, "/Size", QxKeyRule::kFirstOccurrence, -1);
      if (size > 0) index = {0, size};
    }
    size_t pos = 0;
    for (size_t pair = 0; pair + 1 < index.size(); pair += 2) {
      for (int64_t k = 0; k < index[pair + 1]; ++k) {
        // Stop when the data is used up, or when entries consume nothing (/W [0 0 0]):
        // a huge /Index count must not turn into billions of empty entries.
        if (pos >= data.size() || !can_record()) return;
        const size_t entry_start = pos;
        const uint64_t type = w[0] < 1 ? 1 : read_big_endian(data, pos, w[0]);
        const uint64_t field2 = read_big_endian(data, pos, w[1]);
        const uint64_t field3 = read_big_endian(data, pos, w[2]);
        if (pos == entry_start) return;
        record_stream_entry(static_cast<int>(static_cast<uint32_t>(index[pair] + k)), type, field2, field3);
      }
    }
  }

  void record_stream_entry(int num, uint64_t type, uint64_t field2, uint64_t field3) {
    constexpr uint64_t kInt31 = uint64_t{1} << 31;
    if (type == 1) {
      record_offset(num, field2);
    } else if (type == 2 && field2 < kInt31 && field3 < kInt31 && indexable(num) && can_record()) {
      const QvCompressedObjectRef ref{static_cast<int>(field2), static_cast<int>(field3)};
      const auto [entry, inserted] = doc_.compressed_objects.try_emplace(num, ref);
      if (inserted && !doc_.work_budget.take(kIndexEntryWorkBytes)) doc_.compressed_objects.erase(entry);
    }
  }

  // Where the section the file names by `offset` begins (see file_offsets.h).
  uint64_t section_at(uint64_t offset) const {
    const auto stands = [this](uint64_t at) { return section_stands_at(text_, at); };
    return locate_offset(offset, header_, stands).value_or(offset);
  }

  // The first offset recorded for a number wins, taken where the object's header stands
  // (see file_offsets.h); one whose header stands at neither place is noted for
  // place_misplaced. Each entry takes its memory from the work budget: a few bytes of
  // compressed index may list millions of numbers. The header test reads a bounded stretch.
  void record_offset(int num, uint64_t offset) {
    if (!indexable(num) || !can_record() || doc_.xref_offsets.count(num) ||
        !doc_.work_budget.take(kIndexEntryWorkBytes)) {
      return;
    }
    const auto stands = [this, num](uint64_t at) { return object_stands_at(text_, at, num); };
    const std::optional<uint64_t> found = locate_offset(offset, header_, stands);
    if (!found) misplaced_.push_back(num);
    doc_.xref_offsets.emplace(num, static_cast<size_t>(found.value_or(offset)));
  }

  // Objects whose offsets lead to no header of theirs are found as the repair scan finds
  // them. One the scan does not find is read where its offset leads to some other object's
  // header (a number written wrong), counted as other offsets are; else where the offset
  // leads counted from the header, as readers count offsets (a header damaged in place).
  void place_misplaced() {
    if (misplaced_.empty()) return;
    const std::map<int, size_t> scanned = scan_objects();
    const auto any_header = [this](uint64_t at) { return object_stands_at(text_, at, 0); };
    for (const int num : misplaced_) {
      size_t& offset = doc_.xref_offsets[num];
      const auto found = scanned.find(num);
      if (found != scanned.end()) {
        offset = found->second;
      } else if (const auto header = locate_offset(offset, header_, any_header)) {
        offset = static_cast<size_t>(*header);
      } else if (offset < text_.size()) {
        offset += header_;
      }
    }
  }

  bool affordable() const { return doc_.work_budget.remaining() > 0; }
  bool can_record() const { return doc_.work_budget.remaining() >= kIndexEntryWorkBytes; }
  void pay(uint64_t bytes) { doc_.work_budget.spend(bytes); }

  static bool is_line_break(char c) { return c == '\r' || c == '\n'; }

  // The index made by scanning alone: no cross-reference data was usable.
  void repair_scan() {
    std::map<int, size_t> scanned = scan_objects();
    doc_.xref_offsets.swap(scanned);
  }

  // Every "N G obj" at the start of a line, by number: the last definition of a number that
  // its "endobj" completes before the next header wins, as in an update appended to a file
  // (one cut short does not); a number without a complete definition keeps its first. The
  // stretch each header parse reads, and each entry's memory, are paid from the work
  // budget; past it, the scan ends.
  std::map<int, size_t> scan_objects() {
    std::map<int, size_t> found;
    if (text_.size() < 5) return found;
    struct Definition {
      int num = 0;
      size_t offset = 0;
      bool complete = false;
    };
    std::optional<Definition> last;
    const auto settle = [&] {
      if (!last) return;
      const auto [entry, inserted] = found.try_emplace(last->num, last->offset);
      if (inserted && !doc_.work_budget.take(kIndexEntryWorkBytes)) found.erase(entry);
      if (!inserted && last->complete) entry->second = last->offset;
      last.reset();
    };
    size_t line_start = 0;     // start of the line of the last "obj" examined
    size_t scanned_to = 0;     // bytes before this have been searched for line ends
    size_t parsed_line = std::string_view::npos;
    for (size_t x = text_.find("obj", 1); x != std::string_view::npos && x <= text_.size() - 4 && affordable();
         x = text_.find("obj", x + 1)) {
      if (x >= 3 && text_.compare(x - 3, 3, "end") == 0) {
        if (last) last->complete = true;
        continue;
      }
      // The scan's separators are NUL, HT, LF, FF, CR and SP (vertical tab is none).
      if (!qx_is_content_space(static_cast<unsigned char>(text_[x - 1]))) continue;
      for (size_t b = x; b > scanned_to; --b) {
        if (text_[b - 1] == '\r' || text_[b - 1] == '\n') {
          line_start = b;
          break;
        }
      }
      scanned_to = x;
      // The header parse depends only on the line start: one attempt per line.
      if (line_start == parsed_line) continue;
      parsed_line = line_start;
      pay(x + 3 - line_start);
      int num = 0, gen = 0;
      if (qx_parse_obj_header(text_.data() + line_start, text_.data() + x + 3, num, gen) && indexable(num)) {
        settle();
        last = Definition{num, line_start, false};
      }
    }
    settle();
    return found;
  }

  QvPdfDocument& doc_;
  const std::string_view text_;
  const uint64_t header_;  // where the "%PDF-" header stands
  std::unordered_set<uint64_t> visited_;
  std::vector<int> misplaced_;  // numbers whose offsets lead to no header of theirs
  QvXrefEntryLines lines_;
};

int64_t QvPdfDocument::find_prev_startxref(std::string_view text) {
  size_t at = text.rfind(kStartXref);
  while (at != std::string_view::npos) {
    size_t p = qx_skip_space(text, at + kStartXref.size());
    int64_t value = -1;
    if (read_number(text, p, value) && value >= 0) return value;
    if (at == 0) break;
    at = text.rfind(kStartXref, at - 1);
  }
  return -1;
}

void QvPdfDocument::parse_xref() {
  xref_offsets.clear();
  xref_sections.clear();
  compressed_objects.clear();
  object_streams.clear();
  attempted_object_streams.clear();
  root_id = 0;
  if (size == 0) return;
  QvXrefReader(*this).run();
}

std::shared_ptr<QvPdfDocument> QvPdfDocument::open_revision(uint64_t section, uint64_t budget) const {
  auto revision = std::make_shared<QvPdfDocument>(Key{});
  revision->data = data;
  revision->size = size;
  revision->work_budget.reset(budget);
  QvXrefReader(*revision).run_from(section);
  if (revision->root_id > 0) revision->find_pages();
  return revision;
}

}  // namespace QvExtract
