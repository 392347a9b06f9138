// Wiping what an incremental update supersedes: the data of the old revisions of the
// streams it replaces stays in the copied source otherwise, and anyone who cuts the file at
// an earlier %%EOF reads it again.

#include <algorithm>

#include "engine/document/dict_edit.h"
#include "engine/document/document.h"
#include "engine/document/lexer.h"

namespace QvExtract {

namespace {

using ByteMap = std::map<int, std::vector<uint8_t>>;

// How far an index offset may lie from the header it points at: the window within which a
// reader looks for "obj" after an offset.
constexpr size_t kMaxHeaderDistance = 128;

// Overwrites [begin, end) of `out` with spaces.
void blank(std::vector<uint8_t>& out, size_t begin, size_t end) {
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(begin), out.begin() + static_cast<std::ptrdiff_t>(end), ' ');
}

// Blanks the dictionary's own `key` and its value, so that the dictionary reads as if it
// had neither.
void blank_key(std::vector<uint8_t>& out, size_t dict_begin, size_t dict_end, std::string_view key) {
  const std::string_view dict(reinterpret_cast<const char*>(out.data()) + dict_begin, dict_end - dict_begin);
  const size_t at = find_own_key(dict, key);
  if (at == std::string_view::npos) return;
  const size_t limit = dict.size() >= 2 ? dict.size() - 2 : dict.size();  // before the closing ">>"
  const size_t end = value_end(dict, qx_skip_space(dict, at + key.size()), limit);
  blank(out, dict_begin + at, dict_begin + std::max(end, at + key.size()));
}

// A stream dictionary with a key that content streams never carry: a number reused for an
// image, a font program, a function, a colour profile, a CMap or a form.
bool serves_more_than_content(std::string_view dict) {
  for (const std::string_view key : {"/Type", "/Subtype", "/N", "/FunctionType", "/ShadingType", "/PatternType",
                                     "/Length1", "/Length2", "/Length3", "/CMapName", "/UseCMap", "/CIDSystemInfo",
                                     "/BBox", "/Width", "/Domain"}) {
    if (qx_find_key(dict, key) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::vector<QvPdfDocument::ObjectRevision> QvPdfDocument::object_revisions(const std::unordered_set<int>& nums) {
  std::vector<ObjectRevision> revisions;
  const std::string_view text = bytes();
  if (nums.empty() || text.size() < 5) return revisions;
  const auto offset_of = [&](std::string_view part) { return static_cast<size_t>(part.data() - text.data()); };
  size_t from = 1;
  while (from + 3 <= text.size()) {
    const size_t x = text.find("obj", from);
    if (x == std::string_view::npos) break;
    from = x + 3;
    // A header "N G obj" that the line holds alone up to the keyword.
    if (!qx_is_content_space(static_cast<unsigned char>(text[x - 1]))) continue;
    size_t line = x;
    while (line > 0 && text[line - 1] != '\r' && text[line - 1] != '\n') --line;
    int num = 0, gen = 0;
    if (!qx_parse_obj_header(text.data() + line, text.data() + x + 3, num, gen)) continue;
    const ObjectView view = view_obj_at_offset(num, line);
    if (view.has_stream) from = std::max(from, offset_of({reinterpret_cast<const char*>(view.stream.data()),
                                                          view.stream.size()}) + view.stream.size());
    if (!nums.count(num)) continue;
    ObjectRevision revision{num, line, 0, 0, 0, 0};
    if (!view.dict.empty()) {
      revision.dict_begin = offset_of(view.dict);
      revision.dict_end = revision.dict_begin + view.dict.size();
    }
    if (view.has_stream) {
      revision.data_begin = offset_of({reinterpret_cast<const char*>(view.stream.data()), view.stream.size()});
      revision.data_end = revision.data_begin + view.stream.size();
    }
    revisions.push_back(revision);
  }
  return revisions;
}

// The revision that the index points at (give or take the window a reader allows between
// an offset and its header).
bool QvPdfDocument::is_current_revision(const ObjectRevision& revision) const {
  const auto current = xref_offsets.find(revision.num);
  if (current == xref_offsets.end()) return false;
  const size_t offset = current->second;
  return (offset >= revision.header && offset - revision.header < kMaxHeaderDistance) ||
         (revision.header >= offset && revision.header - offset < kMaxHeaderDistance);
}

void QvPdfDocument::wipe_superseded_streams(std::vector<uint8_t>& out, const ByteMap& page_contents,
                                            const ByteMap& replaced_streams) {
  std::unordered_set<int> written_pages;
  for (const auto& [index, content] : page_contents)
    if (index >= 0 && static_cast<size_t>(index) < pages.size()) written_pages.insert(pages[static_cast<size_t>(index)]);

  // Streams that pages outside the update go on showing.
  std::unordered_set<int> still_shown;
  for (const int page : pages) {
    if (written_pages.count(page)) continue;
    if (const auto streams = content_streams_of(object(page)->dict)) still_shown.insert(streams->begin(), streams->end());
  }

  // The content streams the written pages show now, and those any earlier revision of
  // them showed.
  std::unordered_set<int> shown_now, shown_before;
  for (const int page : written_pages)
    if (const auto streams = content_streams_of(object(page)->dict)) shown_now.insert(streams->begin(), streams->end());
  const std::string_view source = bytes();
  for (const ObjectRevision& page : object_revisions(written_pages)) {
    const std::string dict(source.substr(page.dict_begin, page.dict_end - page.dict_begin));
    if (const auto streams = content_streams_of(dict)) shown_before.insert(streams->begin(), streams->end());
  }

  std::unordered_set<int> candidates;
  for (const auto& [num, data] : replaced_streams) candidates.insert(num);
  for (const int num : shown_now)
    if (!still_shown.count(num)) candidates.insert(num);
  for (const int num : shown_before)
    if (!still_shown.count(num)) candidates.insert(num);

  for (const ObjectRevision& r : object_revisions(candidates)) {
    if (r.data_end <= r.data_begin) continue;
    // The revision readers get of a number the written pages no longer name: wiped only
    // when it can be nothing but old content.
    if (is_current_revision(r) && !replaced_streams.count(r.num) && !shown_now.count(r.num) &&
        serves_more_than_content(source.substr(r.dict_begin, r.dict_end - r.dict_begin))) {
      continue;
    }
    blank(out, r.data_begin, r.data_end);
    if (r.dict_end > r.dict_begin) {
      blank_key(out, r.dict_begin, r.dict_end, "/Filter");
      blank_key(out, r.dict_begin, r.dict_end, "/DecodeParms");
    }
  }
}

}  // namespace QvExtract
