// The incremental writers: new page contents and replaced streams, or object texts that
// the caller composed, appended to the source as one update section.

#include <algorithm>
#include <deque>

#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/document/limits.h"
#include "engine/document/writers/atomic_file.h"
#include "engine/document/writers/dict_edit.h"
#include "engine/document/writers/incremental_update.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"

namespace QvExtract {

namespace {

using ByteMap = std::map<int, std::vector<uint8_t>>;

std::string_view as_text(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool ends_with_eol(std::string_view text) { return !text.empty() && (text.back() == '\n' || text.back() == '\r'); }

// The replaced stream's dictionary: its old /Length and /Filter give way to the length
// of the new, unfiltered data (data stored as the original's keeps the filters).
std::string replaced_stream_dict(const QvPdfObject& obj, size_t length, bool filtered = false) {
  std::string dict = object_dict(obj, QxDictEnd::kTokens);
  remove_key_from_dict(dict, "/Length");
  if (!filtered) remove_key_from_dict(dict, "/Filter");
  const size_t close = dict.rfind(">>");
  if (close != std::string::npos) dict.insert(close, " /Length " + std::to_string(length) + " ");
  return dict;
}

// The generation in the text's own header when it names `num`; 0 otherwise.
int header_generation(int num, const std::string& text) {
  int header_num = 0, gen = 0;
  const bool parsed = qx_parse_obj_header(text.c_str(), text.c_str() + text.size(), header_num, gen);
  return parsed && header_num == num ? gen : 0;
}

}  // namespace

int QvPdfDocument::get_max_obj_id() {
  ensure_root_object();
  int max_id = std::max(highest_referenced_number(), root_id.load());
  if (!xref_offsets.empty()) max_id = std::max(max_id, xref_offsets.rbegin()->first);
  {
    std::scoped_lock lock(objstm_mutex);
    if (!compressed_objects.empty()) max_id = std::max(max_id, compressed_objects.rbegin()->first);
  }
  for (const int page : pages) max_id = std::max(max_id, page);
  return max_id;
}

// A number that a reference still names must not go to a new object, even where no object
// has it (a trailer's /Info naming a deleted object): readers that follow the reference would
// find the new object. The text outside stream data is scanned as it stands, comments and
// strings included, and so is every object stream the index names.
int QvPdfDocument::highest_referenced_number() {
  std::call_once(references_scanned, [this] {
    int highest = 0;
    const auto note = [&highest](const QxObjRef& ref) {
      if (ref.num > highest && ref.num <= kMaxObjectNumber && ref.gen >= 0) highest = static_cast<int>(ref.num);
    };
    qx_for_each_text_outside_streams(bytes(), [&](std::string_view part) { qx_for_each_obj_ref(part, note); });
    std::vector<int> streams;
    {
      std::scoped_lock lock(objstm_mutex);
      for (const auto& [num, ref] : compressed_objects) streams.push_back(ref.stream_id);
    }
    std::sort(streams.begin(), streams.end());
    streams.erase(std::unique(streams.begin(), streams.end()), streams.end());
    for (const int stream : streams) {
      load_objstm(stream);
      std::scoped_lock lock(objstm_mutex);
      const auto loaded = object_streams.find(stream);
      if (loaded != object_streams.end()) qx_for_each_obj_ref(as_text(loaded->second.decoded), note);
    }
    highest_referenced = highest;
  });
  return highest_referenced;
}

std::string QvPdfDocument::update_obstacle() {
  ensure_root_object();
  if (find_prev_startxref(bytes()) < 0) return "cannot update a file without a cross-reference section";
  if (root_id <= 0) return "cannot update a file without a document catalog (/Root)";
  if (pages.empty()) return "cannot update a file without a page tree";
  return {};
}

std::string QvPdfDocument::page_copy_obstacle(int index) {
  if (index < 0 || static_cast<size_t>(index) >= pages.size()) return {};
  const ObjectPtr page = object(pages[static_cast<size_t>(index)]);
  if (page->num <= 0 || page->dict.empty()) return {};
  const QvPageDictFault fault = copy_page_dict(*page, "1 0 R").fault;
  if (fault == QvPageDictFault::kNone) return {};
  return "page_index " + std::to_string(index) + ": the page dictionary (object " + std::to_string(page->num) +
         ") cannot be copied faithfully: " + page_dict_fault_text(fault);
}

std::vector<uint8_t> QvPdfDocument::save_multiple_pages_content_incremental_to_bytes(
    const ByteMap& page_contents, const ByteMap& replaced_streams) {
  return multiple_pages_content_update(page_contents, replaced_streams).bytes();
}

QvIncrementalUpdate QvPdfDocument::multiple_pages_content_update(const ByteMap& page_contents,
                                                                 const ByteMap& replaced_streams,
                                                                 const QvStreamCopies& copies) {
  if (page_contents.empty() || pages.empty() || size == 0) return {};
  return page_content_update(page_contents, replaced_streams, copies);
}

bool QvPdfDocument::save_multiple_pages_content_incremental(const ByteMap& page_contents, const std::string& path,
                                                            const ByteMap& replaced_streams) {
  if (path.empty()) return false;
  const std::vector<uint8_t> update = save_multiple_pages_content_incremental_to_bytes(page_contents, replaced_streams);
  return !update.empty() && write_file_atomically(path, update);
}

bool QvPdfDocument::save_page_content_incremental(int index, const std::vector<uint8_t>& content,
                                                  const std::string& path) {
  if (index < 0 || static_cast<size_t>(index) >= pages.size() || path.empty() || size == 0) return false;
  const ObjectPtr page = object(pages[static_cast<size_t>(index)]);
  if (page->num <= 0 || page->dict.empty()) return false;
  const std::vector<uint8_t> update = page_content_update({{index, content}}, {}).bytes();
  return !update.empty() && write_file_atomically(path, update);
}

QvIncrementalUpdate QvPdfDocument::page_content_update(const ByteMap& page_contents, const ByteMap& replaced_streams,
                                                       const QvStreamCopies& copies) {
  // Appending plaintext objects to a file whose other objects stay encrypted breaks it.
  if (encrypted) return {};
  ensure_root_object();
  const int64_t prev = find_prev_startxref(bytes());
  if (prev < 0 || root_id <= 0) return {};
  int64_t next = int64_t{std::max(get_max_obj_id(), copies.highest())} + 1;

  std::vector<QvUpdateObject> objects;
  std::deque<std::string> texts;  // owns the pieces the objects point into
  for (const auto& [index, content] : page_contents) {
    if (index < 0 || static_cast<size_t>(index) >= pages.size()) continue;
    const int page_num = pages[static_cast<size_t>(index)];
    const ObjectPtr page = object(page_num);
    if (page->num <= 0 || page->dict.empty()) continue;
    // A page written back partly would lose its keys, or keep showing its old content.
    QvPageDictCopy copy = copy_page_dict(*page, std::to_string(next) + " 0 R");
    if (copy.fault != QvPageDictFault::kNone) return {};
    if (const auto resources = copies.page_resources.find(index); resources != copies.page_resources.end())
      copy.text = set_key_value(copy.text, "/Resources", resources->second);
    const std::string& dict = texts.emplace_back(std::move(copy.text));
    const std::string& stream_head = texts.emplace_back(std::to_string(next) + " 0 obj\n<< /Length " +
                                                        std::to_string(content.size()) + " >>\nstream\n");
    objects.push_back({next, 0, {stream_head, as_text(content), ends_with_eol(as_text(content)) ? "" : "\n",
                                 "endstream\nendobj\n"}});
    const std::string& page_head = texts.emplace_back(std::to_string(page_num) + " " + std::to_string(page->gen) + " obj\n");
    objects.push_back({page_num, page->gen, {page_head, dict, ends_with_eol(dict) ? "" : "\n", "endobj\n"}});
    ++next;
  }
  const int64_t trailer_size = next;

  // A stream replaced in place, or a new copy of one (generation 0), with its new data and
  // the /Resources value the copies give it.
  const auto add_stream = [&](int num, int original, const std::vector<uint8_t>& new_data) {
    const ObjectPtr obj = object(original);
    if (obj->num <= 0 || obj->dict.empty()) return;
    std::string stream_dict = replaced_stream_dict(*obj, new_data.size(), copies.raw.count(num) > 0);
    if (const auto resources = copies.stream_resources.find(num); resources != copies.stream_resources.end())
      stream_dict = set_key_value(stream_dict, "/Resources", resources->second);
    const int gen = num == original ? obj->gen : 0;
    const std::string& dict = texts.emplace_back(std::move(stream_dict));
    const std::string& head = texts.emplace_back(std::to_string(num) + " " + std::to_string(gen) + " obj\n");
    objects.push_back({num, gen, {head, dict, ends_with_eol(dict) ? "" : "\n", "stream\n", as_text(new_data),
                                  ends_with_eol(as_text(new_data)) ? "" : "\n", "endstream\nendobj\n"}});
  };
  for (const auto& [num, new_data] : replaced_streams) add_stream(num, num, new_data);
  for (const auto& [num, new_data] : copies.streams) {
    if (const auto original = copies.originals.find(num); original != copies.originals.end())
      add_stream(num, original->second, new_data);
  }
  for (const auto& [num, text] : copies.objects) {
    const std::string& head = texts.emplace_back(std::to_string(num) + " 0 obj\n");
    objects.push_back({num, 0, {head, text, ends_with_eol(text) ? "" : "\n", "endobj\n"}});
  }
  if (objects.empty()) return {};

  // Readers take metadata and the file identifier from the newest trailer.
  const QvPreviousTrailer previous = read_previous_trailer(bytes(), prev);
  return QvIncrementalUpdate(bytes(), objects, {trailer_size, root_id, prev, previous.id + previous.info},
                             carried_entries(), std::move(texts));
}

std::vector<uint8_t> QvPdfDocument::save_incremental_update(const std::map<int, std::string>& changed_objects,
                                                            const std::map<int, std::string>& new_objects) {
  if (size == 0 || encrypted) return {};
  ensure_root_object();
  const int64_t prev = find_prev_startxref(bytes());
  if (prev < 0 || root_id <= 0) return {};

  std::vector<QvUpdateObject> objects;
  const auto add = [&objects](int num, const std::string& text) {
    objects.push_back({num, header_generation(num, text), {text, !text.empty() && text.back() != '\n' ? "\n" : ""}});
  };
  for (const auto& [num, text] : changed_objects) add(num, text);
  int64_t max_id = get_max_obj_id();
  for (const auto& [num, text] : new_objects) {
    add(num, text);
    max_id = std::max<int64_t>(max_id, num);
  }
  if (objects.empty()) return {};

  const QvPreviousTrailer previous = read_previous_trailer(bytes(), prev);
  std::string extras = previous.id + previous.info;
  if (previous.is_stream) extras += " /XRefStm " + std::to_string(prev);
  return QvIncrementalUpdate(bytes(), objects, {max_id + 1, root_id, prev, extras}, carried_entries()).bytes();
}

// A reader that meets the update's section finds offsets and runs no repair scan, so
// every object the scan found is listed again, with the generation of its header.
std::vector<QvCarriedEntry> QvPdfDocument::carried_entries() const {
  std::vector<QvCarriedEntry> entries;
  if (!xref_repaired) return entries;
  entries.reserve(xref_offsets.size());
  const std::string_view text = bytes();
  for (const auto& [num, offset] : xref_offsets) {
    int header_num = 0, gen = 0;
    const bool parsed = offset < text.size() &&
                        qx_parse_obj_header(text.data() + offset, text.data() + text.size(), header_num, gen);
    entries.push_back({num, parsed && header_num == num ? gen : 0, offset});
  }
  return entries;
}

}  // namespace QvExtract
