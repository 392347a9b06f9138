// The form XObject map of a page: one record per form its /XObject resources name, each
// with the maps in force inside the form and the forms nested in it.
//
// The walk is bounded three ways. Records are built to kMaxFormDepth levels. A record is
// reused wherever the same form is reached with the same inherited maps and resources and
// reusing it gives what building it again would (no form it skipped as an ancestor is off
// the current path, and no form inside it is on the path), so shared forms cost one build.
// What remains can still grow with the orderings of sibling forms that name each other, so
// the records below a page's own forms are held to kMaxPageFormRecords: a walk that would
// pass it is run again shallower, and the deepest complete walk that fits is kept, its
// deepest forms marked as cut.

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/document/filters/stream_filters.h"
#include "engine/document/work_budget.h"
#include "engine/resources/color_space.h"
#include "engine/resources/form_xobject.h"
#include "engine/resources/page_resource_cache.h"
#include "engine/resources/page_resources.h"
#include "engine/resources/resource_limits.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"
#include "engine/syntax/pdf_number.h"

namespace QvExtract {

namespace {

using FormContent = std::shared_ptr<const std::vector<uint8_t>>;

// Below this a dictionary text cannot hold both keys a form needs: the body is read instead.
constexpr size_t kMinFormDictBytes = 8;

// The maps in force at one level of the walk: the map fields of a record. Interned per
// walk, so that equal derivations share one set and its address identifies them.
using MapSet = QvFormXObject;

// What a map set was made from: every per-font value is a function of the font object, and
// laying the same colour dictionary over a map twice changes nothing, so a form whose
// resources give what its parent's set already holds can share that set.
struct MapOrigin {
  QvFontTable fonts;                     // name to font object, the latest table winning
  QvStateFontTable states;               // the fonts graphics states select, the same way
  const std::string* colors = nullptr;   // the colour dictionary laid last; null when unknown
};

// What a form object gives whatever its place: read once per walk.
struct FormObject {
  bool is_form = false;
  FormContent content;  // empty when unreadable
  bool content_cut = false;  // the page's content budget could not pay for it
  const std::string* resources = nullptr;  // interned /Resources text; null when none
  std::array<float, 6> matrix{1, 0, 0, 1, 0, 0};
  bool has_bbox = false;
  std::array<float, 4> bbox{};
};

// Object numbers in a record's subtree, as a 256-bit filter: a false hit only costs a
// rebuild, never a wrong reuse.
struct ObjectFilter {
  std::array<uint64_t, 4> bits{};
  static uint32_t mix(int num, uint32_t seed) {
    uint32_t x = static_cast<uint32_t>(num) * 0x9E3779B1u + seed;
    x ^= x >> 15;
    x *= 0x85EBCA77u;
    return x ^ (x >> 13);
  }
  void add(int num) {
    for (uint32_t seed : {0u, 0x68E31DA4u}) {
      const uint32_t bit = mix(num, seed) & 255u;
      bits[bit >> 6] |= uint64_t{1} << (bit & 63u);
    }
  }
  bool may_hold(int num) const {
    for (uint32_t seed : {0u, 0x68E31DA4u}) {
      const uint32_t bit = mix(num, seed) & 255u;
      if (!(bits[bit >> 6] & (uint64_t{1} << (bit & 63u)))) return false;
    }
    return true;
  }
  void merge(const ObjectFilter& other) {
    for (size_t i = 0; i < bits.size(); ++i) bits[i] |= other.bits[i];
  }
};

// One level's forms and what reusing them depends on.
struct Level {
  QvFormXObjectMap forms;
  bool cut = false;
  std::vector<int> skipped;  // forms left out because they were on the path
  ObjectFilter objects;      // forms placed anywhere below
};

struct MemoKey {
  int num;
  const MapSet* maps;
  const std::string* inherited;  // the parent's resources, for a form without its own
  int levels_left;
  bool operator==(const MemoKey&) const = default;
};

struct MemoKeyHash {
  size_t operator()(const MemoKey& k) const {
    size_t h = std::hash<int>()(k.num);
    for (size_t part : {std::hash<const void*>()(k.maps), std::hash<const void*>()(k.inherited),
                        std::hash<int>()(k.levels_left)}) {
      h = h * 1000003u ^ part;
    }
    return h;
  }
};

struct Memo {
  QvFormXObject record;
  std::vector<int> skipped;
  ObjectFilter objects;
};

class FormWalk {
 public:
  FormWalk(QvPdfDocument& doc, std::mutex& content_mutex, std::unordered_map<int, FormContent>& content_cache)
      : doc_(doc),
        content_mutex_(content_mutex),
        content_cache_(content_cache),
        content_budget_(QvWorkBudget::bytes_for(doc.file_size())) {}

  // The page's forms: the deepest walk that stays within the record budget.
  QvFormXObjectMap walk(const std::string& resources, const MapSet& page_maps) {
    const std::string* text = intern(resources);
    const MapSet* maps = &map_sets_.emplace_back(page_maps);
    origins_[maps].fonts = find_page_font_entries(doc_, resources);
    origins_[maps].states = find_state_font_entries(doc_, resources);
    std::optional<QvFormXObjectMap> best = attempt(text, maps, kMaxFormDepth);
    if (best) return std::move(*best);
    int low = 1, high = kMaxFormDepth - 1;
    best = attempt(text, maps, low);  // the page's own forms are never over the budget
    size_t best_records = records_;
    while (low < high) {
      const int mid = (low + high + 1) / 2;
      if (std::optional<QvFormXObjectMap> forms = attempt(text, maps, mid)) {
        best = std::move(forms);
        best_records = records_;
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    records_ = best_records;
    return std::move(*best);
  }

  // Records placed by the walk that was kept, the page's own forms included.
  size_t records() const { return records_; }

 private:
  std::optional<QvFormXObjectMap> attempt(const std::string* resources, const MapSet* maps, int depth_limit) {
    depth_limit_ = depth_limit;
    records_ = 0;
    nested_records_ = 0;
    memo_.clear();
    path_.clear();
    Level level;
    if (!collect(resources, maps, 1, level)) return std::nullopt;
    return std::move(level.forms);
  }

  const std::string* intern(const std::string& text) { return &*texts_.insert(text).first; }

  bool on_path(int num) const { return std::find(path_.begin(), path_.end(), num) != path_.end(); }

  // The /XObject entries of a resources text, by reference only, in name order.
  const std::shared_ptr<const QvXObjectTable>& xobject_entries(const std::string* resources) {
    auto found = entries_.find(resources);
    if (found == entries_.end()) {
      const std::string dict = dict_after_key(doc_, *resources, "/XObject", QxKeyRule::kWholeName);
      found = entries_.emplace(resources, std::make_shared<const QvXObjectTable>(
                                              dict.empty() ? QvXObjectTable{} : parse_font_resource_entries(dict)))
                  .first;
    }
    return found->second;
  }

  FormObject& form_object(int num) {
    auto found = forms_.find(num);
    if (found != forms_.end()) return found->second;
    FormObject& form = forms_[num];
    const QvPdfObject obj = doc_.read_obj(num);
    std::string dict = obj.dict;
    if (dict.size() < kMinFormDictBytes || find_key(dict, "/Subtype", QxKeyRule::kWholeName) == std::string::npos ||
        find_key(dict, "/Resources", QxKeyRule::kWholeName) == std::string::npos) {
      std::string body_dict(first_dict(obj.body, QxDictEnd::kBracketPairs));
      if (!body_dict.empty()) dict = std::move(body_dict);
    }
    if (!obj.has_stream || obj.stream.empty() || dict.empty() ||
        parse_name_after_key(dict, "/Subtype", QxKeyRule::kWholeName) != "Form") {
      return form;
    }
    form.is_form = true;
    std::string resources = dict_after_key(doc_, dict, "/Resources", QxKeyRule::kWholeName);
    if (!resources.empty()) form.resources = intern(resources);
    std::string array;
    if (read_array_after_key(doc_, dict, "/Matrix", QxKeyRule::kWholeName, array)) {
      parse_matrix_array(array, form.matrix);
    }
    if (read_array_after_key(doc_, dict, "/BBox", QxKeyRule::kWholeName, array)) {
      const std::vector<double> box = read_array_numbers(array, 4);
      if (box.size() == 4) {
        form.has_bbox = true;
        for (size_t i = 0; i < 4; ++i) form.bbox[i] = static_cast<float>(box[i]);
      }
    }
    form.content = content_of(num, obj, dict);
    return form;
  }

  // The decoded content, shared with the document's cache. Cached content is paid for
  // again, so that what a page's walk can afford never depends on earlier pages; content
  // past the budget reads as empty and is not cached. The cache's mutex is held for no
  // decoding: when two walks decode one form, each keeps its own and the first published
  // stays in the cache.
  FormContent content_of(int num, const QvPdfObject& obj, const std::string& dict) {
    static const FormContent kNone = std::make_shared<const std::vector<uint8_t>>();
    if (const FormContent cached = cached_content(num)) {
      if (content_budget_.take(cached->size())) return cached;
      forms_[num].content_cut = true;
      return kNone;
    }
    std::vector<uint8_t> decoded = decode_stream(obj.stream, dict, &doc_, content_budget_);
    if (decoded.empty()) {
      if (!content_budget_.take(obj.stream.size())) {
        forms_[num].content_cut = true;
        return kNone;
      }
      decoded = obj.stream;
    }
    auto content = std::make_shared<const std::vector<uint8_t>>(std::move(decoded));
    std::scoped_lock lock(content_mutex_);
    content_cache_.emplace(num, content);
    return content;
  }

  FormContent cached_content(int num) {
    std::scoped_lock lock(content_mutex_);
    const auto cached = content_cache_.find(num);
    return cached == content_cache_.end() ? nullptr : cached->second;
  }

  // The maps inside a form whose resources are `resources`, over the parent's.
  const MapSet* derived_maps(const MapSet* parent, const std::string* resources) {
    const auto key = std::make_pair(parent, resources);
    const auto found = derived_.find(key);
    if (found != derived_.end()) return found->second;
    const MapOrigin& parent_origin = origins_[parent];
    MapOrigin origin = parent_origin;
    const QvFontTable fonts = find_page_font_entries(doc_, *resources);
    for (const auto& [name, num] : fonts) origin.fonts.insert_or_assign(name, num);
    for (const auto& [name, state] : find_state_font_entries(doc_, *resources)) origin.states.insert_or_assign(name, state);
    const bool new_fonts = origin.fonts != parent_origin.fonts ||
                           origin.states != parent_origin.states;
    const std::string color_dict = find_color_space_dict(doc_, *resources);
    const bool new_colors = !color_dict.empty() && !(origin.colors && *origin.colors == color_dict);
    const MapSet* result = parent;
    if (new_fonts || new_colors) {
      MapSet maps = *parent;
      if (new_fonts) maps.fonts = std::make_shared<const QvDocumentFonts>(doc_, origin.fonts, origin.states);
      if (new_colors) {
        maps.color_space_map = merged_colors(parent->color_space_map, color_dict);
        origin.colors = intern(color_dict);
      }
      result = &map_sets_.emplace_back(std::move(maps));
      origins_.emplace(result, std::move(origin));
    }
    derived_.emplace(key, result);
    return result;
  }

  template <class Map>
  static std::shared_ptr<const Map> overlay(const std::shared_ptr<const Map>& base, Map entries) {
    Map merged = *base;
    for (auto& [name, value] : entries) merged.insert_or_assign(name, std::move(value));
    return std::make_shared<const Map>(std::move(merged));
  }

  // A /ColorSpace dictionary is read once per walk, however many forms name it.
  std::shared_ptr<const QvColorSpaceMap> merged_colors(const std::shared_ptr<const QvColorSpaceMap>& parent,
                                                       const std::string& dict) {
    auto parsed = color_dicts_.find(dict);
    if (parsed == color_dicts_.end()) {
      QvColorSpaceMap entries;
      parse_color_space_dict(&doc_, dict, entries);
      parsed = color_dicts_.emplace(dict, std::make_shared<const QvColorSpaceMap>(std::move(entries))).first;
    }
    return parent->empty() ? parsed->second : overlay(parent, QvColorSpaceMap(*parsed->second));
  }

  // The forms of one resources text at `depth` (the page's own forms are depth 1). False
  // when the record budget ran out.
  bool collect(const std::string* resources, const MapSet* maps, int depth, Level& level) {
    for (const auto& [name, num] : *xobject_entries(resources)) {
      const FormObject& form = form_object(num);
      if (form.content_cut) level.cut = true;
      if (!form.is_form || form.content->empty()) continue;
      if (on_path(num)) {
        level.skipped.push_back(num);
        continue;
      }
      if (depth > depth_limit_) {
        level.cut = true;
        continue;
      }
      const MemoKey key{num, maps, form.resources ? nullptr : resources, depth_limit_ - depth};
      const Memo* memo = reusable(key);
      if (!memo && !(memo = build(key, form, depth))) return false;
      level.forms.insert_or_assign(name, memo->record);
      level.skipped.insert(level.skipped.end(), memo->skipped.begin(), memo->skipped.end());
      level.objects.merge(memo->objects);
      ++records_;
      if (depth > 1 && ++nested_records_ > kMaxPageFormRecords) return false;
    }
    return true;
  }

  // A record built earlier that building again here would give as it is.
  const Memo* reusable(const MemoKey& key) const {
    const auto found = memo_.find(key);
    if (found == memo_.end()) return nullptr;
    const Memo& memo = found->second;
    for (int skipped : memo.skipped) {
      if (!on_path(skipped)) return nullptr;
    }
    for (int ancestor : path_) {
      if (memo.objects.may_hold(ancestor)) return nullptr;
    }
    return &memo;
  }

  const Memo* build(const MemoKey& key, const FormObject& form, int depth) {
    // A form without resources sees its parent's: its maps are the parent's as they are.
    const std::string* resources = form.resources ? form.resources : key.inherited;
    const MapSet* maps = form.resources ? derived_maps(key.maps, resources) : key.maps;
    Level nested;
    path_.push_back(key.num);
    const bool complete = collect(resources, maps, depth + 1, nested);
    path_.pop_back();
    if (!complete) return nullptr;

    Memo memo;
    memo.record = *maps;
    QvFormXObject& record = memo.record;
    record.content = form.content;
    record.matrix = form.matrix;
    record.has_bbox = form.has_bbox;
    record.bbox = form.bbox;
    record.object_number = key.num;
    record.nested_forms = std::make_shared<const QvFormXObjectMap>(std::move(nested.forms));
    record.nested_names = xobject_entries(resources);
    record.nested_forms_cut = nested.cut;
    // Skipping this form inside itself holds wherever the record is placed.
    std::erase(nested.skipped, key.num);
    std::sort(nested.skipped.begin(), nested.skipped.end());
    nested.skipped.erase(std::unique(nested.skipped.begin(), nested.skipped.end()), nested.skipped.end());
    memo.skipped = std::move(nested.skipped);
    memo.objects = nested.objects;
    memo.objects.add(key.num);
    return &memo_.insert_or_assign(key, std::move(memo)).first->second;
  }

  QvPdfDocument& doc_;
  std::mutex& content_mutex_;
  std::unordered_map<int, FormContent>& content_cache_;
  QvWorkBudget content_budget_;
  // Kept across attempts: what does not depend on the depth limit.
  std::unordered_set<std::string> texts_;
  std::deque<MapSet> map_sets_;
  std::unordered_map<const std::string*, std::shared_ptr<const QvXObjectTable>> entries_;
  std::unordered_map<int, FormObject> forms_;
  std::map<std::pair<const MapSet*, const std::string*>, const MapSet*> derived_;
  std::unordered_map<const MapSet*, MapOrigin> origins_;
  std::unordered_map<std::string, std::shared_ptr<const QvColorSpaceMap>> color_dicts_;
  // One attempt's state.
  int depth_limit_ = kMaxFormDepth;
  size_t records_ = 0;
  size_t nested_records_ = 0;
  std::vector<int> path_;
  std::unordered_map<MemoKey, Memo, MemoKeyHash> memo_;
};

template <class Map>
std::shared_ptr<const Map> share(Map map) {
  return std::make_shared<const Map>(std::move(map));
}

}  // namespace

// The page's resources, its maps and its forms are read and walked without a lock: the form
// map caches' mutex is held only to look the map up and to publish it, so pages walk their
// forms in parallel and never wait for the other builders. When two threads walk the same page or resources, the map published first stays
// (both are equal, a function of the page's and forms' objects alone).
std::shared_ptr<const QvFormXObjectMap> QvPageResourceCache::get_page_form_xobject_map(int index) {
  static const auto kEmpty = std::make_shared<const QvFormXObjectMap>();
  if (doc.page_object_number(index) <= 0) return kEmpty;  // not cached: any int may be asked for
  // The cached map of the page, else of its resources (then cached for the page too).
  const auto cached_map = [&](const std::string* resources) -> std::shared_ptr<const QvFormXObjectMap> {
    if (const auto cached = page_form_map_cache.find(index); cached != page_form_map_cache.end()) return cached->second;
    if (!resources) return nullptr;
    if (resources->empty()) return page_form_map_cache[index] = kEmpty;
    const auto cached = resources_form_map_cache.find(*resources);
    if (cached == resources_form_map_cache.end()) return nullptr;
    return page_form_map_cache[index] = cached->second;
  };
  {
    std::scoped_lock lock(form_map_mutex);
    if (auto cached = cached_map(nullptr)) return cached;
  }
  const std::string resources = find_page_resources(doc, index);
  {
    std::scoped_lock lock(form_map_mutex);
    if (auto cached = cached_map(&resources)) return cached;
  }
  MapSet page_maps;
  page_maps.fonts = std::make_shared<const QvDocumentFonts>(doc, find_page_font_entries(doc, resources),
                                                           find_state_font_entries(doc, resources));
  page_maps.color_space_map = share(get_page_color_space_map(index));
  FormWalk walk(doc, form_content_mutex, form_content_cache);
  auto forms = std::make_shared<const QvFormXObjectMap>(walk.walk(resources, page_maps));
  std::scoped_lock lock(form_map_mutex);
  if (auto cached = cached_map(&resources)) return cached;
  if (cached_form_records + walk.records() <= kMaxCachedFormRecords) {
    cached_form_records += walk.records();
    resources_form_map_cache.emplace(resources, forms);
    page_form_map_cache[index] = forms;
  }
  return forms;
}

}  // namespace QvExtract
