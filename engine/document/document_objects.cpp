// Objects: the cache, reading at a byte offset, and object streams.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/document/filters/stream_filters.h"
#include "engine/document/limits.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"

namespace QvExtract {

namespace {

constexpr size_t npos = std::string_view::npos;

// Nested reads on this thread: an indirect /Length or /DecodeParms, an object stream
// whose own length lives in an object stream. Past the cap a read gives the empty object.
thread_local int t_read_depth = 0;

class ReadDepthGuard {
 public:
  ReadDepthGuard() { ++t_read_depth; }
  ~ReadDepthGuard() { --t_read_depth; }
  ReadDepthGuard(const ReadDepthGuard&) = delete;
  ReadDepthGuard& operator=(const ReadDepthGuard&) = delete;
  bool allowed() const { return t_read_depth <= kMaxObjectReadDepth; }
};

bool all_space(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return qx_is_space(static_cast<unsigned char>(c)); });
}

// Position of the value of the first whole-name /Length; npos when there is none.
size_t length_value(std::string_view dict) {
  constexpr std::string_view kLengthKey = "/Length";  // not /Length1 and the like
  return find_key_value(dict, kLengthKey, QxKeyRule::kWholeName);
}

// The object number /Length refers to; 0 when the length is direct or absent.
int length_reference(std::string_view dict) {
  const size_t p = length_value(dict);
  if (p == std::string_view::npos) return 0;
  int ref = 0, gen = 0;
  return qx_parse_obj_ref(dict.data() + p, dict.data() + dict.size(), ref, gen) ? ref : 0;
}

// Where the text of an object read from `from` ends: at its "endobj", or at the header of
// the next object when that comes first (a missing "endobj" must not make an object run
// through every object after it); npos when neither follows.
size_t object_text_end(std::string_view text, size_t from) {
  for (size_t x = qx_find(text, "obj", from); x != npos; x = qx_find(text, "obj", x + 1)) {
    if (x >= from + 3 && text.compare(x - 3, 3, "end") == 0) return x - 3;
    const size_t header = qx_obj_header_start(text, from, x);
    if (header != npos) return header;
  }
  return npos;
}

// Whether "endstream" follows the data that ends at `end`, after white space.
bool ends_data(std::string_view text, size_t end) {
  constexpr std::string_view kEndStream = "endstream";
  return text.compare(qx_skip_space(text, end), kEndStream.size(), kEndStream) == 0;
}

std::shared_ptr<const QvPdfObject> empty_object(int num) {
  auto obj = std::make_shared<QvPdfObject>();
  obj->num = num;
  return obj;
}

}  // namespace

bool QvPdfObject::empty() const { return !has_stream && dict.empty() && all_space(body); }

QvPdfObject QvPdfDocument::read_obj(int num) { return *object(num); }

std::string QvPdfDocument::read_obj_dict(int num) {
  const ObjectPtr obj = object(num);
  return object_dict(*obj, QxDictEnd::kBracketPairs);
}

QvPdfDocument::ObjectPtr QvPdfDocument::object(int num) {
  const auto offset = xref_offsets.find(num);
  const bool has_offset = offset != xref_offsets.end();
  ObjectCacheShard& shard = object_cache[static_cast<unsigned>(num) % kObjectCacheShards];
  {
    std::scoped_lock lock(shard.mutex);
    const auto it = shard.objects.find(num);
    if (it != shard.objects.end()) return it->second;
  }
  ObjectPtr shared;
  if (has_offset) {
    std::scoped_lock lock(objects_by_offset_mutex);
    shared = shared_object_at(offset->second, num);
  }
  if (shared) {
    std::scoped_lock lock(shard.mutex);
    return shard.objects.try_emplace(num, std::move(shared)).first->second;
  }
  const ReadDepthGuard depth;
  if (!depth.allowed()) return empty_object(num);
  QvPdfObject result;
  result.num = num;
  if (has_offset) result = read_obj_from_offset(num, offset->second);
  const bool read_at_offset = !result.empty();
  if (!read_at_offset) {
    result = read_obj_from_objstm(num);
    if (result.empty()) return std::make_shared<const QvPdfObject>(std::move(result));
  }
  auto stored = std::make_shared<const QvPdfObject>(std::move(result));
  ObjectPtr published;
  {
    std::scoped_lock lock(shard.mutex);
    published = shard.objects.try_emplace(num, std::move(stored)).first->second;
  }
  if (read_at_offset) {
    std::scoped_lock lock(objects_by_offset_mutex);
    objects_by_offset.try_emplace(offset->second, num, published);
  }
  return published;
}

// Reading at one offset gives one object whatever number is asked for, except for the
// /Length test (a length that refers to the number being read counts as direct) and the
// object's own number where no header stands at the offset: there it stays the number
// the object was first read for. Only a damaged or hostile index lists two numbers at one
// offset, and a copy for each would let it multiply the file in memory.
QvPdfDocument::ObjectPtr QvPdfDocument::shared_object_at(size_t offset, int num) const {
  const auto it = objects_by_offset.find(offset);
  if (it == objects_by_offset.end()) return nullptr;
  const auto& [first_num, obj] = it->second;
  return reads_alike(obj->dict, first_num, num) ? obj : nullptr;
}

bool QvPdfDocument::reads_alike(std::string_view dict, int first_num, int num) {
  const int length_ref = length_reference(dict);
  return length_ref == 0 || (length_ref != num && length_ref != first_num);
}

// The stream's length from /Length: a direct integer, or the integer body of the object
// it refers to. -1 when negative or unreadable; -2 when missing.
int QvPdfDocument::resolve_length(std::string_view dict, int num) {
  constexpr int kMissing = -2;
  const size_t p = length_value(dict);
  if (p == std::string_view::npos) return kMissing;
  const char* start = dict.data() + p;
  const char* limit = dict.data() + dict.size();
  int ref = 0, gen = 0;
  if (qx_parse_obj_ref(start, limit, ref, gen) && ref != num) {
    const ObjectPtr target = object(ref);
    const std::string& body = target->body;
    const char* b = body.c_str();
    char* end = nullptr;
    const long value = qx_strtol(b, b + body.size(), &end, 10);
    return end == b ? -1 : static_cast<int>(static_cast<uint32_t>(value));
  }
  char* end = nullptr;
  const long value = qx_strtol(start, limit, &end, 10);
  if (end == start) return kMissing;
  return static_cast<int>(static_cast<uint32_t>(value));
}

QvPdfDocument::ObjectView QvPdfDocument::view_obj_at_offset(int num, size_t offset) {
  return view_obj_at_offset(num, offset, work_budget);
}

QvPdfDocument::ObjectView QvPdfDocument::view_obj_at_offset(int num, size_t offset, QvWorkBudget& budget) {
  ObjectView view;
  view.num = num;
  const std::string_view text = bytes();  // `size` bytes
  if (offset >= size || offset > std::numeric_limits<size_t>::max() - kMaxObjectHeaderDistance || size - offset < 3 ||
      budget.remaining() == 0) {
    return view;
  }
  const size_t window_end = std::min(offset + kMaxObjectHeaderDistance, size);
  const size_t obj_keyword = text.substr(0, std::min(window_end + 3, size)).find("obj", offset);
  if (obj_keyword == std::string_view::npos) return view;
  int header_num = 0, header_gen = 0;
  if (qx_parse_obj_header(text.data() + offset, text.data() + obj_keyword + 3, header_num, header_gen)) {
    view.num = header_num;
    view.gen = header_gen;
  }
  const size_t body_start = qx_skip_space(text, obj_keyword + 3);
  // The searches for where the object and its data end are what the view costs: objects
  // that overlap would each walk the rest of the file.
  uint64_t walked = 0;
  const auto end_from = [&](size_t from) {
    const size_t end = object_text_end(text, from);
    walked += std::min(end, size) - from;
    return end;
  };
  // "stream" counts only when it comes before the object's end.
  const size_t first_end = end_from(body_start);
  size_t stream_keyword = npos;
  if (size - body_start > 5) stream_keyword = qx_find(text.substr(0, std::min(first_end, size)), "stream", body_start);
  size_t object_end = first_end;
  if (stream_keyword != npos) {
    view.dict = first_dict(text.substr(body_start, stream_keyword - body_start), QxDictEnd::kBracketPairs);
    size_t data_start = stream_keyword + 6;
    if (data_start < size && text[data_start] == '\r') ++data_start;
    if (data_start < size && text[data_start] == '\n') ++data_start;
    const int length = resolve_length(view.dict, num);
    size_t data_end = data_start + static_cast<size_t>(std::max(length, 0));
    // A missing, negative or too large length ends the data at "endstream", or without
    // one at the object's end, rather than at the end of the file: every such object
    // would otherwise hold a copy of the rest of the file. A zero length reaches an
    // "endstream" only within the object. A length that "endstream" does not follow, too
    // short or too long, is wrong as well: other readers then end the data at the first
    // "endstream" within the object, and at the length only when there is none.
    const bool misplaced = length > 0 && data_end <= size && !ends_data(text, data_end);
    if (length < 0 || misplaced || data_start > size || data_end > size ||
        (data_end <= data_start && size - data_start >= 9)) {
      const size_t data_object_end = data_start < size ? end_from(data_start) : npos;
      const size_t end_stream =
          data_start < size ? qx_find(text.substr(0, std::min(data_object_end, size)), "endstream", data_start) : npos;
      if (end_stream != npos) {
        data_end = end_stream;
      } else if (length != 0 && !misplaced) {
        data_end = std::min(data_object_end, size);
      }
    }
    if (data_start < data_end && data_end <= size) {
      view.has_stream = true;
      view.stream = {data + data_start, data_end - data_start};
      if (size - data_end >= 6) {
        const size_t after = end_from(data_end);
        if (after != npos) object_end = after;
      }
    }
  }
  if (object_end == npos) object_end = size;
  // An object that ends right where its body starts has an empty body, not the rest of
  // the file.
  view.body = text.substr(body_start, object_end - body_start);
  if (view.dict.empty()) view.dict = first_dict(view.body, QxDictEnd::kBracketPairs);
  budget.spend(walked);
  return view;
}

QvPdfObject QvPdfDocument::read_obj_from_offset(int num, size_t offset) {
  const ObjectView view = view_obj_at_offset(num, offset);
  QvPdfObject result;
  result.num = num;
  if (!work_budget.take(view.dict.size() + view.body.size() + view.stream.size())) return result;
  result.num = view.num;
  result.gen = view.gen;
  result.dict = std::string(view.dict);
  result.body = std::string(view.body);
  result.stream.assign(view.stream.begin(), view.stream.end());
  result.has_stream = view.has_stream;
  return result;
}

QvPdfObject QvPdfDocument::read_obj_from_objstm(int num) { return read_obj_from_objstm(num, work_budget); }

QvPdfObject QvPdfDocument::read_obj_from_objstm(int num, QvWorkBudget& budget) {
  QvPdfObject result;
  result.num = num;
  int stream_id = 0;
  bool loaded = false;
  {
    std::scoped_lock lock(objstm_mutex);
    const auto ref = compressed_objects.find(num);
    if (ref == compressed_objects.end()) return result;
    stream_id = ref->second.stream_id;
    loaded = object_streams.count(stream_id) != 0;
  }
  if (!loaded) load_objstm(stream_id);
  std::scoped_lock lock(objstm_mutex);
  const auto stream = object_streams.find(stream_id);
  if (stream == object_streams.end()) return result;
  const QvObjectStream& os = stream->second;
  if (os.entries.empty()) return result;
  const auto ref = compressed_objects.find(num);
  const int index = ref == compressed_objects.end() ? -1 : ref->second.index;
  size_t entry = static_cast<size_t>(index);
  if (index < 0 || entry >= os.entries.size() || os.entries[entry].first != num) {
    // Each header entry compared is paid as a byte walked: an index can send every number it
    // lists to a header that names none of them.
    uint64_t compared = 0;
    const auto match = std::lower_bound(os.by_number.begin(), os.by_number.end(), num,
                                        [&compared](const std::pair<int, int>& e, int n) {
                                          ++compared;
                                          return e.first < n;
                                        });
    budget.spend(compared);
    if (match == os.by_number.end() || match->first != num) return result;
    entry = static_cast<size_t>(match->second);
  }
  const int offset = os.entries[entry].second;
  if (offset < 0) return result;
  const size_t start = static_cast<size_t>(os.first) + static_cast<size_t>(offset);
  // The next greater offset of any entry bounds this one.
  const auto next = std::upper_bound(os.sorted_offsets.begin(), os.sorted_offsets.end(), offset);
  const size_t end = next == os.sorted_offsets.end()
                         ? os.decoded.size()
                         : std::min(static_cast<size_t>(os.first) + static_cast<size_t>(*next), os.decoded.size());
  if (start >= end) return result;
  std::string_view member(reinterpret_cast<const char*>(os.decoded.data()) + start, end - start);
  while (!member.empty() && qx_is_space(static_cast<unsigned char>(member.front()))) member.remove_prefix(1);
  while (!member.empty() && qx_is_space(static_cast<unsigned char>(member.back()))) member.remove_suffix(1);
  // Members that many numbers share, or whose offsets overlap, would each copy the rest of
  // the stream.
  if (!budget.take(member.size())) return result;
  result.body = std::string(member);
  result.dict = first_dict(result.body, QxDictEnd::kBracketPairs);
  return result;
}

void QvPdfDocument::load_objstm(int stream_id) {
  // An indirect /Length or /DecodeParms is resolved inside the load: the load lock comes first,
  // so no thread waits for it while holding the object-stream lock.
  std::scoped_lock load_lock(root_geometry_load_mutex);
  std::scoped_lock objstm_lock(objstm_mutex);
  if (!attempted_object_streams.insert(stream_id).second) return;
  const auto offset = xref_offsets.find(stream_id);
  if (offset == xref_offsets.end()) return;
  const ObjectView view = view_obj_at_offset(stream_id, offset->second);
  if (!view.has_stream || view.dict.empty()) return;
  std::vector<uint8_t> decoded = decoded_own_stream(view, this);
  if (decoded.empty()) return;
  const std::string dict(view.dict);
  // By first occurrence, as the document model reads its keys.
  const int count = parse_low32_int_after_key(dict, "/N", QxKeyRule::kFirstOccurrence, -1);
  const int first = parse_low32_int_after_key(dict, "/First", QxKeyRule::kFirstOccurrence, -1);
  if (count < 1 || first < 0 || decoded.size() < static_cast<size_t>(first)) return;

  QvObjectStream os;
  os.first = first;
  const char* p = reinterpret_cast<const char*>(decoded.data());
  const char* header_end = std::find(p, p + first, '\0');
  for (int pair = 0; pair < count; ++pair) {
    char* end = nullptr;
    const long obj_num = qx_strtol(p, header_end, &end, 10);
    if (end == p) break;
    p = end;
    const long obj_offset = qx_strtol(p, header_end, &end, 10);
    if (end == p) break;
    p = end;
    const int number = static_cast<int>(static_cast<uint32_t>(obj_num));
    const int member_offset = static_cast<int>(static_cast<uint32_t>(obj_offset));
    if (number <= 0 || number > kMaxObjectNumber || member_offset < 0) continue;
    // A number the cross-reference index places in another object stream stays there:
    // loading an older stream must not bring back the old revision of an updated object.
    const QvCompressedObjectRef ref{stream_id, static_cast<int>(os.entries.size())};
    const auto [slot, inserted] = compressed_objects.try_emplace(number, ref);
    if (!inserted && slot->second.stream_id == stream_id) slot->second = ref;
    os.entries.emplace_back(number, member_offset);
  }
  if (os.entries.empty()) return;
  for (size_t i = 0; i < os.entries.size(); ++i) {
    os.sorted_offsets.push_back(os.entries[i].second);
    os.by_number.emplace_back(os.entries[i].first, static_cast<int>(i));
  }
  std::sort(os.sorted_offsets.begin(), os.sorted_offsets.end());
  std::sort(os.by_number.begin(), os.by_number.end());
  os.decoded = std::move(decoded);
  object_streams.emplace(stream_id, std::move(os));
}

std::vector<uint8_t> QvPdfDocument::decoded_stream(const QvPdfObject& obj) {
  std::vector<uint8_t> decoded = decode_stream(obj.stream, obj.dict, this);
  return decoded.empty() ? obj.stream : decoded;
}

std::vector<uint8_t> QvPdfDocument::decoded_own_stream(const ObjectView& view, QvPdfDocument* parms_doc) {
  if (!work_budget.take(view.stream.size())) return {};
  std::vector<uint8_t> raw(view.stream.begin(), view.stream.end());
  std::vector<uint8_t> decoded = decode_stream(raw, std::string(view.dict), parms_doc, work_budget);
  return decoded.empty() ? raw : decoded;
}

std::string QvPdfDocument::resolved_dict(int num) { return read_obj_dict(num); }

std::string QvPdfDocument::resolved_body(int num) { return object(num)->body; }

}  // namespace QvExtract
