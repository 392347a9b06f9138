/*
 * Assembles an incremental update as a list of string views, so nothing is copied until it is
 * written. The constructor works out each new object's offset from the sizes of its parts, builds
 * the cross-reference section and the trailer into strings it owns, then lines up the views in
 * file order. write_to copies those views into the caller's buffer on a thread pool, and bytes()
 * joins them into one vector. read_previous_trailer stands apart: it pulls the /ID and /Info that
 * a new trailer carries over from the cross-reference data that /Prev names.
 */
#include "engine/document/writers/incremental_update.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "engine/document/file_offsets.h"
#include "engine/document/page_pool.h"
#include "engine/document/writers/dict_edit.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"

namespace QvExtract {

namespace {

constexpr int kMaxGeneration = 65535;  // the largest generation a cross-reference entry may carry

using Entry = QvCarriedEntry;

bool ends_with_eol(std::string_view text) { return !text.empty() && (text.back() == '\n' || text.back() == '\r'); }

// An in-use entry, "%010llu %05d n \n" written digit by digit: an update lists every page.
void append_entry_line(std::string& text, uint64_t offset, int gen) {
  // Digits are collected least significant first, then written in reverse after zero padding to
  // ten; offset 1234 with generation 7 gives "0000001234 00007 n \n", and an offset longer than
  // ten digits is written in full.
  char digits[20];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + offset % 10);
    offset /= 10;
  } while (offset > 0);
  if (count < 10) text.append(10 - count, '0');
  while (count > 0) text += digits[--count];
  char generation[6] = {' ', '0', '0', '0', '0', '0'};
  // Fills the five-digit field from its right end; the caller passes at most kMaxGeneration, which
  // has five digits, so the leading space at index 0 is never overwritten.
  for (size_t i = 5; gen > 0; --i, gen /= 10) generation[i] = static_cast<char>('0' + gen % 10);
  text.append(generation, sizeof generation);
  text += " n \n";
}

// Consecutive object numbers share a subsection; every entry line is 20 bytes.
std::string xref_section(std::vector<Entry> entries) {
  // Subsections need ascending numbers; for example, numbers 9, 3, 4, 5 give a header "3 3"
  // followed by three lines, then "9 1" followed by one.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.num < b.num; });
  std::string text = "xref\n";
  text.reserve(entries.size() * 24);
  for (size_t run = 0; run < entries.size();) {
    size_t next = run + 1;
    while (next < entries.size() && entries[next].num == entries[next - 1].num + 1) ++next;
    text += std::to_string(entries[run].num) + " " + std::to_string(next - run) + "\n";
    for (size_t k = run; k < next; ++k) {
      // A generation outside 0..kMaxGeneration is written as 0.
      const int gen = entries[k].gen >= 0 && entries[k].gen <= kMaxGeneration ? entries[k].gen : 0;
      append_entry_line(text, entries[k].offset, gen);
    }
    run = next;
  }
  return text;
}

std::string trailer_text(const QvUpdateTrailer& trailer, uint64_t xref_offset) {
  // The /Root reference always carries generation 0, extras is appended as it stands (so each key
  // brings its own leading space), and startxref gets the section's offset counted from the
  // header.
  return "trailer\n<< /Size " + std::to_string(trailer.size) + " /Root " + std::to_string(trailer.root) +
         " 0 R /Prev " + std::to_string(trailer.prev) + trailer.extras + " >>\nstartxref\n" +
         std::to_string(xref_offset) + "\n%%EOF\n";
}

// The value after the dictionary's own `key`; empty when the key is absent.
std::string_view own_value(std::string_view dict, std::string_view key) {
  const size_t v = find_key_value(dict, key, QxKeyRule::kOwnLevel);
  if (v == std::string_view::npos) return {};
  return dict.substr(v, value_end(dict, v, value_limit(dict)) - v);
}

}  // namespace

QvIncrementalUpdate::QvIncrementalUpdate(std::string_view source, const std::vector<QvUpdateObject>& objects,
                                         const QvUpdateTrailer& trailer, const std::vector<QvCarriedEntry>& carried,
                                         std::deque<std::string> texts)
    : texts_(std::move(texts)) {
  // A source that does not end in CR or LF gets one line feed so the first object's header starts
  // a line, and every later offset counts that byte.
  const bool add_eol = !ends_with_eol(source);
  std::vector<Entry> entries;
  entries.reserve(objects.size() + carried.size());
  // offset counts from the file's first byte and entries subtract base; with 3 bytes before
  // "%PDF-" and a 1000-byte source that ends in a line feed, the first object sits at 1000 and is
  // listed as 997.
  uint64_t offset = source.size() + (add_eol ? 1 : 0);
  const uint64_t base = header_offset(source);
  std::set<int64_t> written;
  for (const QvUpdateObject& object : objects) {
    entries.push_back({object.num, object.gen, offset - base});
    // Numbers taken by new objects are remembered, so a carried entry with the same number is
    // dropped and the new object's position is listed.
    written.insert(object.num);
    for (const std::string_view part : object.parts) offset += part.size();
  }
  for (const QvCarriedEntry& entry : carried) {
    // Carried entries whose offset lies before the header cannot be counted from it and are left
    // out.
    if (!written.count(entry.num) && entry.offset >= base) entries.push_back({entry.num, entry.gen, entry.offset - base});
  }
  // The returned references stay valid because appending to a deque never moves its existing
  // elements; pieces_ views these strings later.
  const std::string& xref = texts_.emplace_back(xref_section(std::move(entries)));
  const std::string& tail = texts_.emplace_back(trailer_text(trailer, offset - base));

  pieces_.push_back(source);
  if (add_eol) pieces_.push_back("\n");
  for (const QvUpdateObject& object : objects) pieces_.insert(pieces_.end(), object.parts.begin(), object.parts.end());
  pieces_.push_back(xref);
  pieces_.push_back(tail);
  // offset already covers the source, the optional line feed and every object, so this is the
  // whole update's length.
  size_ = offset + xref.size() + tail.size();
}

void QvIncrementalUpdate::write_to(std::span<uint8_t> out, size_t workers) const {
  // out must hold at least size() bytes; copy_on_pool places each piece and shares the work among
  // the workers.
  copy_on_pool(pieces_, out.data(), workers);
}

std::vector<uint8_t> QvIncrementalUpdate::bytes() const {
  std::vector<uint8_t> out;
  out.reserve(size_);
  // Joins the same pieces that write_to copies, one after another on this thread.
  for (const std::string_view piece : pieces_) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

QvPreviousTrailer read_previous_trailer(std::string_view source, int64_t prev) {
  QvPreviousTrailer result;
  // A negative prev means there is no previous data, so the result stays empty.
  if (prev < 0) return result;
  // section_offset turns the /Prev value into a position in source; a position at or past the end
  // gives nothing.
  const uint64_t at = section_offset(source, static_cast<uint64_t>(prev));
  if (at >= source.size()) return result;
  const size_t i = qx_skip_space(source, static_cast<size_t>(at));
  size_t open = std::string_view::npos;
  // In a classic section the dictionary follows the "trailer" keyword after the table; any other
  // data is treated as a cross-reference stream, whose dictionary is the first "<<" after the
  // position.
  if (source.compare(i, 4, "xref") == 0) {
    const size_t trailer = qx_find(source, "trailer", i);
    if (trailer != std::string_view::npos) open = qx_find(source, "<<", trailer);
  } else {
    // is_stream is set before the dictionary is found, so it holds even when nothing else can be
    // read.
    result.is_stream = true;
    open = qx_find(source, "<<", i);
  }
  if (open == std::string_view::npos) return result;
  const size_t end = dict_end(source, open, QxDictEnd::kTokens);
  if (end == std::string_view::npos) return result;
  const std::string_view dict = source.substr(open, end - open);
  const std::string_view id = own_value(dict, "/ID");
  // /ID is carried only as an array in brackets, kept as written with a leading space so it can be
  // appended to a trailer's extras.
  if (!id.empty() && id.front() == '[' && id.back() == ']') result.id = " /ID " + std::string(id);
  const std::string_view info = own_value(dict, "/Info");
  int num = 0, gen = 0;
  // /Info is kept only when it ends in R and parses as an object reference.
  if (!info.empty() && info.back() == 'R' && qx_parse_obj_ref(info.data(), info.data() + info.size(), num, gen)) {
    result.info = " /Info " + std::string(info);
  }
  return result;
}

}  // namespace QvExtract
