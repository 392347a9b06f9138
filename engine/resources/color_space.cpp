/*
 * Reads PDF colour-space values, which are names, object references and arrays, into
 * QvColorSpaceDef records. A ColorSpaceReader resolves a value recursively: a name as a family
 * name and then through the resource entries, a reference through the document, an array by its
 * head name. Within one reader, results are cached per name and depth, per object and depth, and
 * per tint-transform object and counts, and streams and palettes draw on shared budgets. Each
 * public entry point makes its own reader; parse_color_space_dict uses one for a whole dictionary,
 * so its entries share caches and budgets.
 */
#include "engine/resources/color_space.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/document/document.h"
#include "engine/document/work_budget.h"
#include "engine/resources/color_evaluation.h"
#include "engine/resources/icc_profile.h"
#include "engine/resources/pdf_function.h"
#include "engine/resources/resource_limits.h"
#include "engine/resources/stream_prefix.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"
#include "engine/syntax/pdf_strings.h"

namespace QvExtract {

namespace {

QvColorSpaceDef unknown() { return init_color_space_def(kColorFamilyUnknown, 0); }

// 0 for families whose count depends on the space's own definition.
int32_t default_component_count(uint32_t family) {
  switch (family) {
    case kColorFamilyGray:
      return 1;
    case kColorFamilyRgb:
    case kColorFamilyLab:
      return 3;
    case kColorFamilyCmyk:
      return 4;
    default:
      return 0;
  }
}

// substr clamps, so text shorter than the prefix simply fails.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The family an ICC-based space of n components (/N of an inline dictionary or a profile
// stream) takes: CMYK, RGB or gray for 4, 3 and 1, else ICC-based; unknown past the cap.
QvColorSpaceDef icc_by_component_count(int n, bool rgb_is_icc) {
  // rgb_is_icc is true for profile streams, whose 3-component profiles may then gain a matrix, and
  // false for inline dictionaries, which give plain RGB.
  if (n == 4) return init_color_space_def(kColorFamilyCmyk, 4);
  if (n == 3) return init_color_space_def(rgb_is_icc ? kColorFamilyIccBased : kColorFamilyRgb, 3);
  if (n == 1) return init_color_space_def(kColorFamilyGray, 1);
  // Reached only for counts other than 4, 3 and 1, so 2, or 5 up to the cap, stay ICC-based.
  if (n > kMaxColorComponents) return unknown();
  return init_color_space_def(kColorFamilyIccBased, n);
}

// One call's reading of colour-space values. Every value that an alias, a reference or a
// tint transform names is read once per depth and reused, so entries that all point at one
// large value cost that value once, not once each; the streams it decodes share one budget.
class ColorSpaceReader {
 public:
  ColorSpaceReader(QvPdfDocument* doc, const QvDictEntries& entries) : doc_(doc), entries_(entries) {}

  // Each dispatch passes depth + 1, so chains of aliases, references and nested arrays end as
  // unknown past kMaxColorSpaceDepth. "/CS0" goes to named, "12 0 R" to object, "[/Indexed ...]"
  // to array, and anything else is unknown.
  QvColorSpaceDef value(std::string_view text, int depth) {
    if (depth > kMaxColorSpaceDepth) return unknown();
    const std::string trimmed = trim_whitespace(std::string(text));
    if (trimmed.empty()) return unknown();
    int num = 0;
    if (trimmed[0] == '/') return named(element_name(trimmed), depth + 1);
    if (element_object_ref(trimmed, num)) return object(num, depth + 1);
    if (trimmed[0] == '[') return array(trimmed, depth + 1);
    return unknown();
  }

  QvColorSpaceDef object(int num, int depth) {
    if (num <= 0 || !doc_ || depth > kMaxColorSpaceDepth) return unknown();
    // The depth is part of the key because the same object met deeper may be cut short by the
    // depth limit, and that result must not be reused at a shallower depth.
    const auto key = std::make_pair(num, depth);
    if (const auto it = objects_.find(key); it != objects_.end()) return it->second;
    QvColorSpaceDef def = read_object(num, depth);
    // Stored only after the read returns, so a self-referring object is stopped by the depth
    // limit, not by the cache.
    objects_.emplace(key, def);
    return def;
  }

 private:
  QvColorSpaceDef named(const std::string& name, int depth) {
    QvColorSpaceDef def = classify_color_space_name(name);
    // Family names win over resource entries and are not cached.
    if (def.family != kColorFamilyUnknown) return def;
    const auto entry = entries_.find(name);
    if (entry == entries_.end()) return unknown();
    // With /A naming /B and /B naming a stream, each is read once per depth however many entries
    // point at them.
    const auto key = std::make_pair(name, depth);
    if (const auto it = names_.find(key); it != names_.end()) return it->second;
    def = value(entry->second, depth);
    names_.emplace(key, def);
    return def;
  }

  QvColorSpaceDef read_object(int num, int depth) {
    const QvPdfObject obj = doc_->read_obj(num);
    if (obj.has_stream && !obj.dict.empty()) {
      // A stream with positive /N is taken as an ICC profile; /N of 0 or less falls through to the
      // object's text.
      const int n = parse_saturated_int_after_key(obj.dict, "/N", QxKeyRule::kWholeName);
      if (n > 0) {
        QvColorSpaceDef def = icc_by_component_count(n, true);
        // Only 3-component profiles are decoded, up to kMaxIccProfileBytes drawn from the shared
        // stream budget, to fill in an RGB matrix.
        if (n == 3 && !obj.stream.empty()) {
          read_icc_rgb_profile(decoded_stream_prefix(obj, doc_, kMaxIccProfileBytes, stream_budget_), def);
        }
        return def;
      }
    }
    const std::string body = trim_whitespace(obj.body);
    // The object's body is preferred; with none, its dictionary text is read as the value.
    const std::string text = body.empty() ? trim_whitespace(obj.dict) : body;
    return text.empty() ? unknown() : value(text, depth + 1);
  }

  QvColorSpaceDef array(const std::string& text, int depth) {
    const std::vector<std::string> el = split_array_elements(text);
    if (el.empty()) return unknown();
    const std::string head = element_name(el[0]);
    if (head == "ICCBased") return icc_based(el, depth);
    if (head == "Lab") {
      QvColorSpaceDef def = init_color_space_def(kColorFamilyLab, 3);
      std::array<float, 3> white{};
      // The white point is kept only when all three numbers are positive, so lab_to_rgb falls back
      // to D50 otherwise.
      if (el.size() > 1 && read_lab_white_point(el[1], white) &&
          std::all_of(white.begin(), white.end(), [](float v) { return v > 0; })) {
        def.white_point = white;
      }
      return def;
    }
    if (head == "Separation") return with_alternate(init_color_space_def(kColorFamilySeparation, 1), el, depth);
    if (head == "DeviceN") return device_n(el, depth);
    if (head == "Indexed" || head == "I") {
      QvColorSpaceDef def = init_color_space_def(kColorFamilyIndexed, 1);
      if (el.size() > 1) {
        const QvColorSpaceDef base = value(el[1], depth);
        set_base(def, base);
        // A palette needs both the highest index (third element) and the lookup table (fourth);
        // without them Indexed keeps only its base.
        if (el.size() > 3) def.palette = palette(base, el[2], el[3]);
      }
      return def;
    }
    if (head == "Pattern") {
      QvColorSpaceDef def = init_color_space_def(kColorFamilyPattern, 0);
      if (el.size() > 1) {
        set_base(def, value(el[1], depth));
        // A Pattern takes its base's component count, and 0 with no base.
        def.components = def.base_components;
      }
      return def;
    }
    // Any other head, such as [/DeviceRGB], is classified like a bare name.
    return classify_color_space_name(head);
  }

  QvColorSpaceDef icc_based(const std::vector<std::string>& el, int depth) {
    int32_t count = 3;
    int num = 0;
    // A referenced profile of one of the four families is returned as read; otherwise only its
    // positive component count is kept, defaulting to 3.
    if (el.size() >= 2 && element_object_ref(el[1], num)) {
      const QvColorSpaceDef def = object(num, depth);
      if (def.family == kColorFamilyGray || def.family == kColorFamilyRgb || def.family == kColorFamilyCmyk ||
          def.family == kColorFamilyIccBased) {
        return def;
      }
      if (def.components > 0) count = def.components;
    } else if (el.size() >= 2 && starts_with(el[1], "<<")) {
      // An inline dictionary with positive /N is classified by that count, reading 3 as plain RGB.
      const int n = parse_saturated_int_after_key(el[1], "/N", QxKeyRule::kWholeName);
      if (n > 0) return icc_by_component_count(n, false);
    }
    return init_color_space_def(kColorFamilyIccBased, count);
  }

  QvColorSpaceDef device_n(const std::vector<std::string>& el, int depth) {
    QvColorSpaceDef def = init_color_space_def(kColorFamilyDeviceN, 1);
    if (el.size() > 1 && starts_with(el[1], "[")) {
      const std::vector<std::string> names = split_array_elements(el[1]);
      // Only elements that read as names count as colorants; more than kMaxColorComponents makes
      // the whole space unknown, and an empty list keeps 1 component.
      const auto count = std::count_if(names.begin(), names.end(),
                                       [](const std::string& n) { return !element_name(n).empty(); });
      if (count > kMaxColorComponents) return unknown();
      if (count > 0) def.components = static_cast<int32_t>(count);
    }
    return with_alternate(std::move(def), el, depth);
  }

  // The colours of an Indexed space's indexes 0 to hival: each entry of the lookup table
  // (a string, or a stream by reference) gives one byte per base component, scaled into
  // the component's range; bytes past the table's end count as 0. Null when the base or the
  // highest index cannot serve.
  std::shared_ptr<const std::vector<uint32_t>> palette(const QvColorSpaceDef& base, const std::string& hival_text,
                                                       const std::string& lookup_text) {
    int32_t hival = -1;
    const int32_t count = base.components;
    if (!parse_integer_token(trim_whitespace(hival_text), hival) || hival < 0 || count < 1 ||
        count > kMaxColorComponents || base.family == kColorFamilyIndexed || base.family == kColorFamilyPattern ||
        base.family == kColorFamilyUnknown) {
      return nullptr;
    }
    // hival is clamped to kMaxIndexedHival; hival 255 over an RGB base needs 256 entries and 768
    // table bytes.
    const size_t entries = static_cast<size_t>(std::min(hival, kMaxIndexedHival)) + 1;
    // Entries come out of the reader's palette budget; once it runs out, later Indexed spaces get
    // no palette.
    if (entries > palette_entries_left_) return nullptr;
    palette_entries_left_ -= entries;
    std::vector<uint8_t> table = lookup_bytes(trim_whitespace(lookup_text), entries * static_cast<size_t>(count));
    // A short or missing table is padded with zeros, so every entry still gets a colour.
    table.resize(entries * static_cast<size_t>(count), 0);
    auto colors = std::make_shared<std::vector<uint32_t>>(entries, 0);
    std::vector<float> components(static_cast<size_t>(count));
    for (size_t i = 0; i < entries; ++i) {
      for (size_t j = 0; j < components.size(); ++j) {
        const float v = static_cast<float>(table[i * components.size() + j]) / 255.0f;
        // Lab's L* runs to 100 and a*, b* over their default range, -100 to 100.
        components[j] = base.family != kColorFamilyLab ? v : j == 0 ? 100 * v : 200 * v - 100;
      }
      // set_color_from_components applies the base's own ICC, tint and fallback rules to each
      // entry.
      set_color_from_components(base, components, (*colors)[i]);
    }
    return colors;
  }

  // The first `needed` bytes of a lookup table: a string, or the object a reference names
  // (its stream, else the string it holds).
  std::vector<uint8_t> lookup_bytes(const std::string& text, size_t needed) {
    int num = 0;
    // A non-reference is read as an inline string, taken whole; palette uses only its first
    // `needed` bytes.
    if (!element_object_ref(text, num)) return string_bytes(text);
    if (!doc_) return {};
    const QvPdfObject obj = doc_->read_obj(num);
    // A stream is decoded only as far as `needed`, drawing on the shared stream budget.
    if (obj.has_stream) return decoded_stream_prefix(obj, doc_, needed, stream_budget_);
    return string_bytes(trim_whitespace(obj.body));
  }

  // Only a literal "(" string or a hex "<" string, not a "<<" dictionary, gives bytes; anything
  // else gives none, leaving a palette of zeros.
  static std::vector<uint8_t> string_bytes(const std::string& text) {
    size_t pos = 0;
    if (starts_with(text, "(")) return read_literal_string(text, pos);
    if (starts_with(text, "<") && !starts_with(text, "<<")) return read_hex_string(text, pos);
    return {};
  }

  static void set_base(QvColorSpaceDef& def, const QvColorSpaceDef& base) {
    def.base_family = static_cast<int32_t>(base.family);
    def.base_components = base.components;
  }

  // The alternate space (third element) and tint transform (fourth) of Separation and DeviceN.
  QvColorSpaceDef with_alternate(QvColorSpaceDef def, const std::vector<std::string>& el, int depth) {
    if (el.size() > 2) set_base(def, value(el[2], depth));
    // The depth test guards the tint transform, which value's own depth check does not reach.
    if (el.size() > 3 && depth <= kMaxColorSpaceDepth) {
      // The transform's output count is the alternate's components, or its family's default when
      // that is 0, such as 4 for a DeviceCMYK alternate.
      const int n = def.base_components > 0 ? def.base_components
                                            : default_component_count(static_cast<uint32_t>(def.base_family));
      tint_transform(el[3], n, def, depth);
    }
    return def;
  }

  void tint_transform(const std::string& element, int n, QvColorSpaceDef& def, int depth) {
    int num = 0;
    // Inline transforms, and any transform when there is no document, are read straight into def
    // each time, without caching.
    if (!doc_ || !element_object_ref(element, num)) {
      read_tint_transform(element, doc_, def.components, n, def, depth, stream_budget_);
      return;
    }
    // Keyed by the object and both counts, since read_tint_transform takes the input and output
    // counts and may give a different record for other counts.
    const auto key = std::make_tuple(num, def.components, n);
    auto it = functions_.find(key);
    if (it == functions_.end()) {
      QvColorSpaceDef read;
      read_tint_transform(element, doc_, def.components, n, read, depth, stream_budget_);
      it = functions_.emplace(key, std::move(read)).first;
    }
    // Only the function fields of the stored record differ from a fresh one.
    QvColorSpaceDef with_function = it->second;
    // The cached read was made into a fresh record, so the space's identity fields are put back
    // from def.
    with_function.family = def.family;
    with_function.components = def.components;
    with_function.base_family = def.base_family;
    with_function.base_components = def.base_components;
    def = std::move(with_function);
  }

  QvPdfDocument* doc_;
  const QvDictEntries& entries_;
  // These caches live as long as the reader, so repeated references within one call cost one read
  // per key.
  std::map<std::pair<std::string, int>, QvColorSpaceDef> names_;
  std::map<std::pair<int, int>, QvColorSpaceDef> objects_;
  std::map<std::tuple<int, int, int>, QvColorSpaceDef> functions_;
  // One byte budget, passed to every profile, lookup-table and tint-transform read of this reader.
  QvWorkBudget stream_budget_{kMaxColorSpaceStreamBytes};
  size_t palette_entries_left_ = kMaxPaletteEntries;
};

}  // namespace

// Built once on first use, each family with its default component count.
const QvColorSpaceDef& family_color_space(uint32_t family) {
  static const std::array<QvColorSpaceDef, kColorFamilyPattern + 1> kFamilies = [] {
    std::array<QvColorSpaceDef, kColorFamilyPattern + 1> families;
    for (uint32_t f = 0; f < families.size(); ++f) families[f] = init_color_space_def(f, default_component_count(f));
    return families;
  }();
  // Values past kColorFamilyPattern read as the unknown record.
  return kFamilies[family < kFamilies.size() ? family : kColorFamilyUnknown];
}

const QvColorSpaceDef* find_family_color_space(std::string_view name) {
  static const std::pair<std::string_view, uint32_t> kNames[] = {
      {"DeviceGray", kColorFamilyGray},    {"G", kColorFamilyGray},          {"CalGray", kColorFamilyGray},
      {"DeviceRGB", kColorFamilyRgb},      {"RGB", kColorFamilyRgb},         {"CalRGB", kColorFamilyRgb},
      {"DeviceCMYK", kColorFamilyCmyk},    {"CMYK", kColorFamilyCmyk},       {"Lab", kColorFamilyLab},
      {"ICCBased", kColorFamilyIccBased},  {"Separation", kColorFamilySeparation},
      {"DeviceN", kColorFamilyDeviceN},    {"Indexed", kColorFamilyIndexed}, {"I", kColorFamilyIndexed},
      {"Pattern", kColorFamilyPattern},
  };
  for (const auto& [family_name, family] : kNames) {
    if (name == family_name) return &family_color_space(family);
  }
  return nullptr;
}

QvColorSpaceDef classify_color_space_name(std::string_view name) {
  const QvColorSpaceDef* def = find_family_color_space(name);
  return def ? *def : unknown();
}

QvColorSpaceDef parse_color_space(std::string_view value, QvPdfDocument* doc, const QvDictEntries& entries,
                                  int depth) {
  // A fresh reader per call, so nothing is cached across calls.
  return ColorSpaceReader(doc, entries).value(value, depth);
}

QvColorSpaceDef parse_color_space_object(int object_number, QvPdfDocument* doc, const QvDictEntries& entries,
                                         int depth) {
  return ColorSpaceReader(doc, entries).object(object_number, depth);
}

void parse_color_space_dict(QvPdfDocument* doc, std::string_view dict_text,
                            std::unordered_map<std::string, QvColorSpaceDef>& map) {
  // Duplicate keys keep the last value; empty keys or values are skipped, and entries already in
  // map under other keys stay.
  const QvDictEntries entries = parse_dict_entries_last_wins(dict_text);
  ColorSpaceReader reader(doc, entries);
  for (const auto& [key, value] : entries) {
    // Entries that name other entries resolve through the same reader, so a shared target is read
    // once per depth.
    if (!key.empty() && !value.empty()) map[key] = reader.value(value, 0);
  }
}

bool read_lab_white_point(std::string_view element, std::array<float, 3>& white_point) {
  const std::string text = trim_whitespace(std::string(element));
  if (!starts_with(text, "<<")) return false;
  // Needs an inline dictionary with at least three WhitePoint numbers; extra numbers are ignored.
  const std::vector<float> numbers = dict_entry_numbers(parse_dict_entries_last_wins(text), "WhitePoint");
  if (numbers.size() < 3) return false;
  std::copy_n(numbers.begin(), 3, white_point.begin());
  return true;
}

}  // namespace QvExtract
