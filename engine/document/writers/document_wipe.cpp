// Wiping what an incremental update supersedes: the data of the old revisions of the
// streams it replaces stays in the copied source otherwise, and anyone who cuts the file at
// an earlier %%EOF reads it again.

#include <algorithm>

#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/document/file_offsets.h"
#include "engine/document/limits.h"
#include "engine/document/writers/dict_edit.h"
#include "engine/document/writers/incremental_update.h"
#include "engine/document/writers/superseded_streams.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"

namespace QvExtract {

namespace {

using ByteMap = std::map<int, std::vector<uint8_t>>;
constexpr size_t npos = std::string_view::npos;

constexpr std::string_view kStartXref = "startxref";
constexpr std::string_view kEndStream = "endstream";

// Overwrites [begin, end) of `out` with spaces.
void blank(std::span<uint8_t> out, size_t begin, size_t end) {
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(begin), out.begin() + static_cast<std::ptrdiff_t>(end), ' ');
}

// Blanks the dictionary's own `key` and its value, so that the dictionary reads as if it
// had neither.
void blank_key(std::span<uint8_t> out, size_t dict_begin, size_t dict_end, std::string_view key) {
  const std::string_view dict(reinterpret_cast<const char*>(out.data()) + dict_begin, dict_end - dict_begin);
  const size_t at = find_key(dict, key, QxKeyRule::kOwnLevel);
  if (at == npos) return;
  const size_t limit = dict.size() >= 2 ? dict.size() - 2 : dict.size();  // before the closing ">>"
  const size_t key_end = qx_key_end(dict, at, key);
  const size_t end = value_end(dict, qx_skip_space(dict, key_end), limit);
  blank(out, dict_begin + at, dict_begin + std::max(end, key_end));
}

// Where readers end the data that begins at `begin` and that its /Length ends at `end`:
// there when "endstream" follows; else, as readers that find the length wrong do, at the
// first "endstream" after `begin` (at `end` when there is none).
size_t data_end_as_read(std::string_view text, size_t begin, size_t end, QvWorkBudget& budget) {
  if (text.compare(qx_skip_space(text, end), kEndStream.size(), kEndStream) == 0) return end;
  const size_t found = qx_find(text, kEndStream, begin);
  budget.spend((found == npos ? text.size() : found) - begin);
  return found == npos ? end : found;
}

// Object number of a reference of the text that may be followed: 0 otherwise.
int followed(const QxObjRef& ref) {
  return ref.num >= 1 && ref.num <= kMaxObjectNumber && ref.gen >= 0 ? static_cast<int>(ref.num) : 0;
}

}  // namespace

std::set<uint64_t> QvPdfDocument::revision_sections() const {
  std::set<uint64_t> sections(xref_sections.begin(), xref_sections.end());
  const std::string_view text = bytes();
  for (size_t at = qx_find(text, kStartXref, 0); at != npos; at = qx_find(text, kStartXref, at + kStartXref.size())) {
    const char* number = text.data() + qx_skip_space(text, at + kStartXref.size());
    char* number_end = nullptr;
    const int64_t section = qx_strtol(number, text.data() + text.size(), &number_end, 10);
    if (number_end != number && section >= 0) {
      const uint64_t begins = section_offset(text, static_cast<uint64_t>(section));
      if (begins < text.size()) sections.insert(begins);
    }
  }
  return sections;
}

std::optional<QvPdfDocument::ObjectRevision> QvPdfDocument::stream_revision(const ObjectView& view, size_t keyword,
                                                                            QvWorkBudget& budget) const {
  if (!view.has_stream) return std::nullopt;
  const std::string_view text = bytes();
  const auto offset_of = [&](const char* p) { return static_cast<size_t>(p - text.data()); };
  ObjectRevision revision;
  revision.num = view.num;
  revision.keyword = keyword;
  if (!view.dict.empty()) {
    revision.dict_begin = offset_of(view.dict.data());
    revision.dict_end = revision.dict_begin + view.dict.size();
  }
  revision.data_begin = offset_of(reinterpret_cast<const char*>(view.stream.data()));
  revision.own_data_end = revision.data_begin + view.stream.size();
  revision.data_end = data_end_as_read(text, revision.data_begin, revision.own_data_end, budget);
  return revision;
}

std::vector<QvPdfDocument::ObjectRevision> QvPdfDocument::object_revisions(const std::unordered_set<int>& nums,
                                                                           QvWorkBudget& budget) {
  std::vector<ObjectRevision> revisions;
  const std::string_view text = bytes();
  if (nums.empty()) return revisions;
  size_t from = 0;  // what lies before has been passed over, stream data included
  for (size_t x = qx_find(text, "obj", 1); x != npos && !budget.ran_out(); x = qx_find(text, "obj", from)) {
    from = x + 3;
    const size_t header = qx_obj_header_start(text, 0, x);
    int num = 0, gen = 0;
    if (header == npos || !qx_parse_obj_header(text.data() + header, text.data() + x + 3, num, gen)) continue;
    const ObjectView view = view_obj_at_offset(num, header, budget);
    const std::optional<ObjectRevision> revision = stream_revision(view, x, budget);
    if (!revision) continue;
    from = std::max(from, revision->data_end);
    if (nums.count(num)) revisions.push_back(*revision);
  }
  return revisions;
}

// The reader that opens the file after the update starts at its trailer's /Root and /Info
// and follows references. A page's /Contents is not followed: the update gives the pages it
// writes new content, and the wipe adds what the other pages show.
std::shared_ptr<const std::unordered_set<int>> QvPdfDocument::reachable_objects() {
  std::call_once(reachable_walked, [this] { reachable = reachable_objects(std::map<int, std::string>{}); });
  return reachable;
}

std::shared_ptr<const std::unordered_set<int>> QvPdfDocument::reachable_objects(
    const std::map<int, std::string>& rewritten) {
  QvWorkBudget budget(QvWorkBudget::bytes_for(size));
  const std::unordered_set<int> page_set(pages.begin(), pages.end());
  auto reached = std::make_shared<std::unordered_set<int>>();
  std::vector<int> todo;
  const auto reach = [&](const QxObjRef& ref) {
    const int num = followed(ref);
    if (num != 0 && reached->insert(num).second) todo.push_back(num);
  };
  reach({root_id, 0, 0});
  qx_for_each_obj_ref(read_previous_trailer(bytes(), find_prev_startxref(bytes())).info, reach);
  while (!todo.empty() && !budget.ran_out()) {
    const int num = todo.back();
    todo.pop_back();
    std::string_view text;
    const auto offset = xref_offsets.find(num);
    if (const auto own = rewritten.find(num); own != rewritten.end()) {
      text = own->second;
    } else if (offset != xref_offsets.end()) {
      const ObjectView view = view_obj_at_offset(num, offset->second, budget);
      text = view.has_stream ? view.dict : view.body;
    }
    QvPdfObject member;
    if (text.empty()) {
      member = read_obj_from_objstm(num, budget);
      text = member.body;
    }
    const size_t contents = page_set.count(num) ? find_own_contents_key(text) : npos;
    if (contents == npos) {
      qx_for_each_obj_ref(text, reach);
      continue;
    }
    qx_for_each_obj_ref(text.substr(0, contents), reach);
    const size_t value = qx_skip_space(text, qx_key_end(text, contents, "/Contents"));
    qx_for_each_obj_ref(text.substr(std::max(value_end(text, value, text.size()), value)), reach);
  }
  if (budget.ran_out()) return nullptr;
  return reached;
}

std::map<int, std::string> QvPdfDocument::rewritten_texts(const QvStreamCopies& copies) {
  std::map<int, std::string> texts(copies.objects.begin(), copies.objects.end());
  for (const auto& [index, value] : copies.page_resources) {
    if (index < 0 || static_cast<size_t>(index) >= pages.size()) continue;
    const int num = pages[static_cast<size_t>(index)];
    texts[num] = set_key_value(object_dict(*object(num), QxDictEnd::kTokens), "/Resources", value);
  }
  for (const auto& [num, original] : copies.originals) texts[num] = object_dict(*object(original), QxDictEnd::kTokens);
  for (const auto& [num, value] : copies.stream_resources) {
    const auto original = copies.originals.find(num);
    const int source = original == copies.originals.end() ? num : original->second;
    texts[num] = set_key_value(object_dict(*object(source), QxDictEnd::kTokens), "/Resources", value);
  }
  return texts;
}

void QvPdfDocument::scan_for_update() {
  get_max_obj_id();
  reachable_objects();
}

bool QvPdfDocument::wipe_superseded_streams(std::vector<uint8_t>& out, const ByteMap& page_contents,
                                            const ByteMap& replaced_streams, const QvDrawnStreams& drawn) {
  if (out.size() < size) return false;
  std::set<int> page_indexes, replaced;
  for (const auto& entry : page_contents) page_indexes.insert(entry.first);
  for (const auto& entry : replaced_streams) replaced.insert(entry.first);
  return wipe_superseded_streams(out, find_superseded_streams(page_indexes, replaced, drawn));
}

QvSupersededStreams QvPdfDocument::find_superseded_streams(const std::set<int>& page_indexes,
                                                           const std::set<int>& replaced_streams,
                                                           const QvDrawnStreams& drawn, const QvStreamCopies& copies) {
  QvSupersededStreams superseded_streams{page_indexes, replaced_streams, false, false, {}};
  const std::shared_ptr<const std::unordered_set<int>> reached =
      copies.empty() ? reachable_objects() : reachable_objects(rewritten_texts(copies));
  if (!reached) return superseded_streams;
  QvWorkBudget budget(QvWorkBudget::bytes_for(size));

  std::vector<int> written_indexes;
  std::unordered_set<int> written;
  for (const int index : page_indexes) {
    if (index < 0 || static_cast<size_t>(index) >= pages.size()) continue;
    written_indexes.push_back(index);
    written.insert(pages[static_cast<size_t>(index)]);
  }

  // Where the objects that the file still reads after the update lie: those the update
  // neither replaces nor leaves unreached, and the streams that carry the index.
  std::unordered_set<int> shown_elsewhere;
  for (const int page : pages) {
    if (written.count(page)) continue;
    if (const auto streams = content_streams_of(object(page)->dict)) shown_elsewhere.insert(streams->begin(), streams->end());
  }
  std::unordered_set<int> containers;  // the object streams that hold the index's objects
  {
    std::scoped_lock lock(objstm_mutex);
    for (const auto& [num, ref] : compressed_objects) containers.insert(ref.stream_id);
  }
  std::vector<std::pair<size_t, int>> kept;  // offset, number
  for (const auto& [num, offset] : xref_offsets) {
    const bool read = reached->count(num) || shown_elsewhere.count(num) || containers.count(num);
    if (read && !replaced_streams.count(num) && !written.count(num)) kept.emplace_back(offset, num);
  }
  const std::string_view text = bytes();
  for (const uint64_t section : xref_sections) {  // cross-reference streams
    int num = 0, gen = 0;
    if (qx_parse_obj_header(text.data() + section, text.data() + text.size(), num, gen)) {
      kept.emplace_back(section, num);
    }
  }
  std::sort(kept.begin(), kept.end());
  // What a wipe must leave whole: the objects still read, and the cross-reference sections
  // (streams among those objects, and tables; an offset that reads as neither, one inside
  // stream data, holds nothing to keep).
  std::vector<size_t> live;
  for (const auto& entry : kept) live.push_back(entry.first);
  for (const uint64_t section : xref_sections) {
    if (text.compare(qx_skip_space(text, section), 4, "xref") == 0) live.push_back(section);
  }
  std::sort(live.begin(), live.end());

  // Every revision the bytes hold of the replaced streams and of the written pages' content
  // streams, wherever a header stands.
  std::unordered_set<int> superseded(replaced_streams.begin(), replaced_streams.end());
  for (const int page : written) {
    if (const auto streams = content_streams_of(object(page)->dict)) superseded.insert(streams->begin(), streams->end());
  }
  std::vector<ObjectRevision> revisions = object_revisions(superseded, budget);

  // What the written pages drew in each revision, found as a reader of that revision finds
  // it: by the page's place in that revision's page tree, and by its object number.
  for (const uint64_t section : revision_sections()) {
    if (budget.ran_out()) return superseded_streams;
    const std::shared_ptr<QvPdfDocument> revision = open_revision(section, budget.remaining());
    std::set<int> indexes;
    for (const int index : written_indexes) {
      if (static_cast<size_t>(index) < revision->pages.size()) indexes.insert(index);
    }
    for (size_t j = 0; j < revision->pages.size(); ++j) {
      if (written.count(revision->pages[j])) indexes.insert(static_cast<int>(j));
    }
    for (const int index : indexes) {
      for (const int num : drawn ? drawn(*revision, index) : revision->page_content_streams(index)) {
        const auto offset = revision->xref_offsets.find(num);
        if (offset == revision->xref_offsets.end()) continue;
        const ObjectView view = revision->view_obj_at_offset(num, offset->second, revision->work_budget);
        const size_t keyword = qx_find(revision->bytes(), "obj", offset->second);
        const auto found = revision->stream_revision(view, keyword, revision->work_budget);
        if (found) revisions.push_back(*found);
      }
    }
    budget.spend(revision->work_done());
    if (revision->work_budget.ran_out()) return superseded_streams;
  }
  if (budget.ran_out()) return superseded_streams;

  for (const ObjectRevision& r : revisions) {
    // A revision stays where an object that the file still reads is read: its offset leads
    // to the revision's header, which names it (readers refuse a header naming another).
    const auto first = std::lower_bound(kept.begin(), kept.end(),
                                        std::make_pair(r.keyword - std::min(r.keyword, kMaxObjectHeaderDistance), 0));
    const auto last = std::upper_bound(first, kept.end(), std::make_pair(r.keyword, kMaxObjectNumber));
    const bool still_read = std::any_of(first, last, [&](const std::pair<size_t, int>& entry) {
      return entry.second == r.num && qx_find(text, "obj", entry.first) == r.keyword;
    });
    if (still_read || r.data_end <= r.data_begin) continue;
    // Data that readers end at a later "endstream" than its own (one whose keyword is
    // damaged) runs over the objects between: the wipe stops at the first that is still
    // read. One that lies inside the data as this reader ends it cannot be spared.
    size_t data_end = r.data_end;
    const auto next_live = std::upper_bound(live.begin(), live.end(), r.data_begin);
    if (next_live != live.end() && *next_live < data_end) {
      if (*next_live < r.own_data_end) {
        superseded_streams.live_object_inside = true;
        return superseded_streams;
      }
      data_end = *next_live;
    }
    superseded_streams.ranges.push_back({r.dict_begin, r.dict_end, r.data_begin, data_end});
  }
  superseded_streams.found = true;
  return superseded_streams;
}

bool QvPdfDocument::wipe_superseded_streams(std::span<uint8_t> out, const QvSupersededStreams& superseded) {
  if (out.size() < size || !superseded.found) return false;
  for (const QvSupersededStreams::Range& r : superseded.ranges) {
    blank(out, r.data_begin, r.data_end);
    if (r.dict_end > r.dict_begin) {
      blank_key(out, r.dict_begin, r.dict_end, "/Filter");
      blank_key(out, r.dict_begin, r.dict_end, "/DecodeParms");
    }
  }
  return true;
}

}  // namespace QvExtract
