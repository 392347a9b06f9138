// A page's decoded content and its boxes.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_set>
#include <utility>

#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/document/filters/stream_filters.h"
#include "engine/document/limits.h"
#include "engine/document/ref_walk.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"

namespace QvExtract {

namespace {

// Decimal number with optional sign, point and exponent at `p`; false when none, or when
// it is too large for a float: an infinite box would make every page coordinate infinite.
bool read_float(const char*& p, const char* end, float& value) {
  const char* digits = p;
  if (digits < end && (*digits == '+' || *digits == '-')) ++digits;
  if (digits >= end || !(qx_is_digit(static_cast<unsigned char>(*digits)) || *digits == '.')) return false;
  double number = 0;
  const auto [next, ec] = std::from_chars(*p == '+' ? p + 1 : p, end, number);
  if (ec != std::errc()) return false;
  value = static_cast<float>(number);
  if (!std::isfinite(value)) return false;
  p = next;
  return true;
}

// Four whitespace-separated numbers between the first "[" and the last "]".
bool parse_rect_array(const std::string& text, Rect& rect) {
  const size_t open = text.find('[');
  const size_t close = text.rfind(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  const char* p = text.data() + open + 1;
  const char* end = text.data() + close;
  float v[4];
  for (float& value : v) {
    while (p < end && qx_is_space(static_cast<unsigned char>(*p))) ++p;
    if (p >= end || !read_float(p, end, value)) return false;
  }
  // Corners written in another order still describe the same box.
  rect = {std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
  return true;
}

}  // namespace

std::vector<uint8_t> QvPdfDocument::get_page_content(int index) { return read_page_content(index).bytes; }

QvPageContent QvPdfDocument::read_page_content(int index) {
  QvPageContent content;
  if (index < 0) return content;
  if (pages.empty()) {
    if (static_cast<size_t>(index) >= fallback_pages.size()) return content;
    const ObjectPtr obj = object(fallback_pages[static_cast<size_t>(index)]);
    if (!obj->has_stream || obj->stream.empty()) return content;
    content.bytes = decoded_stream(*obj);
    return content;
  }
  if (static_cast<size_t>(index) >= pages.size()) return content;
  const ObjectPtr page = object(pages[static_cast<size_t>(index)]);
  const std::optional<std::vector<int>> streams = content_streams_of(page->dict);
  if (!streams) return content;
  // A /Contents that names no stream at all has content that cannot be read.
  content.complete = !streams->empty();
  // Each stream is held to the filter ceiling, and the page's content as a whole to what a
  // document may do on its own account, or what its streams inflate to at Flate's cap (see
  // kMaxPageContentInflatedBytes): a /Contents array of many streams that inflate far past
  // their size would otherwise join without bound. Real pages stay below it; one that reaches
  // it keeps what it decoded up to there.
  uint64_t stream_bytes = 0;
  for (const int num : *streams) stream_bytes += object(num)->stream.size();
  const uint64_t inflated = stream_bytes > kMaxPageContentInflatedBytes / kWorkBudgetInflateFactor
                                ? kMaxPageContentInflatedBytes
                                : stream_bytes * kWorkBudgetInflateFactor;
  QvWorkBudget page_budget(std::max(QvWorkBudget::bytes_for(size), inflated));
  for (const int num : *streams) {
    const ObjectPtr obj = object(num);
    if (!obj->has_stream || obj->stream.empty()) continue;
    // Readers get the raw bytes of a stream whose filters fail: it was not decoded.
    bool decoded_in_full = true;
    const uint64_t left = page_budget.remaining();
    std::vector<uint8_t> decoded = decode_stream(obj->stream, obj->dict, this, page_budget, &decoded_in_full);
    if (!decoded_in_full) {
      // Past a cap, the content ends with what the stream decodes up to it.
      QvWorkBudget head_budget(left);
      std::optional<std::vector<uint8_t>> head = decode_stream_head(obj->stream, obj->dict, this, head_budget);
      if (head || page_budget.ran_out()) {
        if (head) content.bytes.insert(content.bytes.end(), head->begin(), head->end());
        content.complete = false;
        content.cut = true;
        break;
      }
    }
    if (decoded.empty() && decoded_in_full) continue;  // a stream that holds nothing, as a blank page's may
    if (!decoded_in_full) content.complete = false;
    if (decoded.empty() && !page_budget.take(obj->stream.size())) break;
    const std::vector<uint8_t>& part = decoded.empty() ? obj->stream : decoded;
    if (content.bytes.empty() && !decoded.empty()) {
      content.bytes = std::move(decoded);
    } else {
      content.bytes.insert(content.bytes.end(), part.begin(), part.end());
    }
    content.bytes.push_back('\n');
  }
  return content;
}

std::vector<int> QvPdfDocument::page_content_streams(int index) {
  if (index < 0 || static_cast<size_t>(index) >= pages.size()) return {};
  return content_streams_of(object(pages[static_cast<size_t>(index)])->dict).value_or(std::vector<int>());
}

// Page content and geometry take their keys by their first occurrence
// (QxKeyRule::kFirstOccurrence), as the page tree does.
std::optional<std::vector<int>> QvPdfDocument::content_streams_of(const std::string& page_dict) {
  // The page's own /Contents, not one inside an inline dictionary written before it (an
  // annotation's text): the writers replace the same key. Without one at the page's own
  // level, the first occurrence anywhere.
  const std::vector<int> initial = parse_ref_array_after_key(*this, contents_lookup_text(page_dict), "/Contents",
                                                              QxKeyRule::kFirstOccurrence);
  if (initial.empty()) return std::nullopt;
  return collect_content_refs(initial);
}

// Every stream reachable from /Contents, once each, in depth-first order of first
// appearance. A container that many numbers lead to is read once (see QvRefWalk).
std::vector<int> QvPdfDocument::collect_content_refs(const std::vector<int>& initial) {
  std::vector<int> streams;
  QvRefWalk walk(initial);
  for (int num = walk.next(); num != 0; num = walk.next()) {
    const ObjectPtr obj = object(num);
    if (obj->has_stream) {
      streams.push_back(num);
      continue;
    }
    walk.enter(std::shared_ptr<const void>(obj, &obj->body), [&] {
      std::vector<int> refs = parse_first_ref_array(obj->body);
      return refs.empty() ? parse_first_ref_array(obj->dict) : refs;
    });
  }
  return streams;
}

QvPageGeometry QvPdfDocument::get_page_geometry(int index) {
  QvPageGeometry geometry;
  if (index < 0 || static_cast<size_t>(index) >= pages.size()) return geometry;
  const InheritedGeometry found = inherited_geometry(pages[static_cast<size_t>(index)]);
  if (found.media) geometry.media_box = *found.media;
  geometry.crop_box = found.crop ? *found.crop : geometry.media_box;
  if (found.rotate) geometry.rotate = *found.rotate;
  return geometry;
}

QvPdfDocument::InheritedGeometry QvPdfDocument::own_geometry(const std::string& dict) {
  InheritedGeometry own;
  const auto find_box = [&](const char* key, const char* lower) -> std::optional<Rect> {
    std::string array;
    if (!read_array_after_key(*this, dict, key, QxKeyRule::kFirstOccurrence, array)) {
      read_array_after_key(*this, dict, lower, QxKeyRule::kFirstOccurrence, array);
    }
    Rect box;
    if (array.empty() || !parse_rect_array(array, box)) return std::nullopt;
    return box;
  };
  own.crop = find_box("/CropBox", "/cropbox");
  own.media = find_box("/MediaBox", "/mediabox");
  const int rotate = parse_low32_int_after_key(dict, "/Rotate", QxKeyRule::kFirstOccurrence, -999);
  if (rotate != -999) own.rotate = rotate;
  return own;
}

// Up the /Parent chain with a visited set, each value from the nearest node that has it.
// Every node walked keeps what it inherits, so that the pages under a deep chain walk it
// once between them, not once each. A walk that meets a node walked before takes what that
// node inherits (the nodes after it are the same; any that the walk has already passed give
// nothing new). A node of a /Parent cycle inherits from the cycle's other nodes in their order
// from it.
QvPdfDocument::InheritedGeometry QvPdfDocument::inherited_geometry(int num) {
  // Values found first win: `into` keeps its own and takes only what it lacks from `from`.
  const auto fill = [](InheritedGeometry& into, const InheritedGeometry& from) {
    if (!into.media) into.media = from.media;
    if (!into.crop) into.crop = from.crop;
    if (!into.rotate) into.rotate = from.rotate;
  };
  std::vector<std::pair<int, InheritedGeometry>> chain;  // the nodes walked, with their own values
  std::unordered_map<int, size_t> position;
  InheritedGeometry beyond;  // what the node after the last one walked inherits
  size_t cycle = chain.max_size();  // where the cycle starts, when the chain ends in one
  for (int n = num; n >= 1;) {
    {
      std::scoped_lock lock(root_geometry_load_mutex);
      const auto known = inherited_geometry_cache.find(n);
      if (known != inherited_geometry_cache.end()) {
        beyond = known->second;
        break;
      }
    }
    const auto [seen, fresh] = position.try_emplace(n, chain.size());
    if (!fresh) {
      cycle = seen->second;
      break;
    }
    const ObjectPtr node = object(n);  // keeps the text alive if the cache entry is replaced
    chain.emplace_back(n, own_geometry(node->dict));
    n = parse_ref_id_after_key(node->dict, "/Parent", QxKeyRule::kFirstOccurrence);
  }
  std::vector<InheritedGeometry> inherited(chain.size());
  size_t end = chain.size();
  if (cycle < chain.size()) {
    // Twice round the cycle backwards: on the second lap each node sees all the others.
    const size_t length = chain.size() - cycle;
    for (size_t t = 2 * length; t-- > 0;) {
      const size_t i = cycle + t % length;
      InheritedGeometry here = chain[i].second;
      fill(here, beyond);
      beyond = here;
      if (t < length) inherited[i] = here;
    }
    beyond = inherited[cycle];
    end = cycle;
  }
  for (size_t i = end; i-- > 0;) {
    inherited[i] = chain[i].second;
    fill(inherited[i], beyond);
    beyond = inherited[i];
  }
  std::scoped_lock lock(root_geometry_load_mutex);
  for (size_t i = 0; i < chain.size(); ++i) inherited_geometry_cache[chain[i].first] = inherited[i];
  return chain.empty() ? beyond : inherited[0];
}

void QvPdfDocument::clear_page_cache() {}

}  // namespace QvExtract
