#include "insert_text/font_merge.h"

#include <climits>
#include <optional>
#include <string_view>

#include "engine/document/dict_reader_objects.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"

namespace Quorvex {
namespace {

using QvExtract::QvPdfObject;

constexpr size_t npos = std::string::npos;

// An object on the way from the page to its resources: number, generation and its own
// dictionary text.
struct Holder {
  int num = 0;
  int gen = 0;
  std::string dict;
};

Holder holder_of(const QvPdfObject& obj) {
  return {obj.num, obj.gen, QvExtract::object_dict(obj, QvExtract::QxDictEnd::kTokens)};
}

std::string object_text(const Holder& holder) {
  return std::to_string(holder.num) + " " + std::to_string(holder.gen) + " obj\n" + holder.dict + "\nendobj\n";
}

// Where the value of the dictionary's own `key` starts (white space skipped); npos when
// the key is absent or nothing follows it. `dict` starts with the dictionary's "<<".
size_t own_value(std::string_view dict, std::string_view key) {
  const size_t value = QvExtract::find_key_value(dict, key, QvExtract::QxKeyRule::kOwnLevel);
  return value < dict.size() ? value : npos;
}

bool opens_dict(std::string_view text, size_t pos) { return text.compare(pos, 2, "<<") == 0; }

std::optional<int> reference_at(std::string_view text, size_t pos) {
  const auto ref = QvExtract::qx_read_obj_ref(text, pos);
  if (!ref || ref->num < 1 || ref->num > INT_MAX || ref->gen < 0) return std::nullopt;
  return static_cast<int>(ref->num);
}

// Position of the closing ">>" of the dictionary that opens at `open`; npos when it never
// closes.
size_t closing_of(std::string_view text, size_t open) {
  const size_t end = QvExtract::dict_end(text, open, QvExtract::QxDictEnd::kTokens);
  return end == npos ? npos : end - 2;
}

enum class ResourcesKind {
  kInline,   // the holder's own /Resources dictionary
  kObject,   // a resources object the holder refers to
  kAbsent,   // the holder, at the top of the /Parent chain, has no /Resources
  kUnusable,  // the holder's /Resources is neither a dictionary nor a reference
  kHandled   // the resources are shared with a page handled before
};

struct ResourcesPlace {
  ResourcesKind kind = ResourcesKind::kAbsent;
  Holder holder;  // for kObject the resources object itself
  size_t open = 0;  // where the resources dictionary opens in holder.dict
};

// The resources the holder names itself, when they are usable.
std::optional<ResourcesPlace> own_resources(Holder& holder, const ObjectReader& read, SharedFontTargets& targets) {
  const size_t value = own_value(holder.dict, "/Resources");
  if (value == npos) return std::nullopt;
  if (opens_dict(holder.dict, value)) return ResourcesPlace{ResourcesKind::kInline, std::move(holder), value};
  if (const auto ref = reference_at(holder.dict, value)) {
    if (!targets.claim(*ref)) return ResourcesPlace{ResourcesKind::kHandled, {}, 0};
    return ResourcesPlace{ResourcesKind::kObject, holder_of(read(*ref)), 0};
  }
  return std::nullopt;
}

// The first object up the /Parent chain (the page included) that holds usable /Resources,
// or the end of the chain: its top, the last object before one that cannot be read, or
// the first object met twice. An ancestor handled for another page ends the walk.
ResourcesPlace find_resources(const QvPdfObject& page, const ObjectReader& read, SharedFontTargets& targets) {
  Holder current = holder_of(page);
  std::set<int> visited{page.num};
  while (true) {
    if (auto place = own_resources(current, read, targets)) return std::move(*place);
    const size_t parent_value = own_value(current.dict, "/Parent");
    const std::optional<int> parent = parent_value == npos ? std::nullopt : reference_at(current.dict, parent_value);
    const bool looped = parent && visited.contains(*parent);
    if (parent && !looped && !targets.claim(*parent)) return {ResourcesKind::kHandled, {}, 0};
    Holder next = parent ? holder_of(read(*parent)) : Holder{};
    if (next.dict.empty() || looped) {
      Holder& last = next.dict.empty() ? current : next;
      const bool has_key = own_value(last.dict, "/Resources") != npos;
      return {has_key ? ResourcesKind::kUnusable : ResourcesKind::kAbsent, std::move(last), 0};
    }
    visited.insert(*parent);
    current = std::move(next);
  }
}

// Adds the entries to the resources dictionary opening at `open` of `dict`: into its
// inline /Font dictionary, into the font dictionary object it refers to (stored in
// `others`), or as a new /Font dictionary in place of a missing or unusable one. True
// when `dict` itself was edited.
bool add_to_resources(std::string& dict, size_t open, const std::string& entries, const ObjectReader& read,
                      SharedFontTargets& targets, std::map<int, std::string>& others) {
  const size_t close = closing_of(dict, open);
  if (close == npos) return false;
  const std::string_view resources = std::string_view(dict).substr(open, close + 2 - open);
  const size_t key = QvExtract::find_key(resources, "/Font", QvExtract::QxKeyRule::kOwnLevel);
  if (key != npos) {
    const size_t value = QvExtract::qx_skip_space(resources, QvExtract::qx_key_end(resources, key, "/Font"));
    if (opens_dict(resources, value)) {
      const size_t font_close = closing_of(resources, value);
      if (font_close != npos) {
        dict.insert(open + font_close, entries);
        return true;
      }
    } else if (const auto ref = reference_at(resources, value)) {
      if (!targets.claim(*ref)) return false;  // another page's resources name it too
      Holder fonts = holder_of(read(*ref));
      const size_t font_close = fonts.dict.empty() ? npos : closing_of(fonts.dict, 0);
      if (font_close != npos) {
        fonts.dict.insert(font_close, entries);
        others[fonts.num] = object_text(fonts);
        return false;
      }
    }
    // An unusable /Font value gives way to the new dictionary: a second /Font key would
    // be shadowed by the first.
    const size_t value_end = QvExtract::value_end(resources, value, resources.size() - 2);
    dict.replace(open + key, value_end - key, "/Font << " + entries + ">>");
    return true;
  }
  dict.insert(close, " /Font << " + entries + ">> ");
  return true;
}

// The text of the /Font dictionary of the resources dictionary opening at `open`; empty
// when there is none.
std::string font_dict_text(std::string_view dict, size_t open, const ObjectReader& read,
                           SharedFontTargets& targets) {
  const size_t close = closing_of(dict, open);
  if (close == npos) return {};
  const std::string_view resources = dict.substr(open, close + 2 - open);
  const size_t value = own_value(resources, "/Font");
  if (value == npos) return {};
  if (opens_dict(resources, value)) {
    return std::string(QvExtract::first_dict(resources.substr(value), QvExtract::QxDictEnd::kTokens));
  }
  if (const auto ref = reference_at(resources, value); ref && targets.claim(*ref)) return holder_of(read(*ref)).dict;
  return {};
}

// Every name in the text, "#xx" escapes decoded.
std::set<std::string> names_in(std::string_view text) {
  std::set<std::string> names;
  for (size_t slash = text.find('/'); slash != npos; slash = text.find('/', slash + 1)) {
    size_t end = slash + 1;
    while (!QvExtract::qx_ends_name(text, end)) ++end;
    names.insert(QvExtract::qx_decode_name(text.substr(slash + 1, end - slash - 1)));
    slash = end - 1;
  }
  return names;
}

}  // namespace

bool SharedFontTargets::claim(int num) {
  std::scoped_lock lock(mutex_);
  return claimed_.insert(num).second;
}

FontMergeResult MergePageFonts(const QvPdfObject& page, const std::string& font_entries, const ObjectReader& read,
                               SharedFontTargets& targets) {
  FontMergeResult result;
  ResourcesPlace place = find_resources(page, read, targets);
  Holder& holder = place.holder;
  bool changed = false;
  switch (place.kind) {
    case ResourcesKind::kInline:
    case ResourcesKind::kObject:
      changed = add_to_resources(holder.dict, place.open, font_entries, read, targets, result.other_objects);
      break;
    case ResourcesKind::kAbsent: {
      const size_t close = holder.dict.empty() ? npos : closing_of(holder.dict, 0);
      if (close != npos) {
        holder.dict.insert(close, " /Resources << /Font << " + font_entries + ">> >> ");
        changed = true;
      }
      break;
    }
    case ResourcesKind::kUnusable:
    case ResourcesKind::kHandled:
      break;
  }
  const bool page_edited = changed && place.kind != ResourcesKind::kObject && holder.num == page.num;
  if (changed && !page_edited) result.other_objects[holder.num] = object_text(holder);
  result.page_dict = page_edited ? holder.dict : QvExtract::object_dict(page, QvExtract::QxDictEnd::kTokens);
  return result;
}

std::set<std::string> PageFontNames(const QvPdfObject& page, const ObjectReader& read, SharedFontTargets& targets) {
  const ResourcesPlace place = find_resources(page, read, targets);
  if (place.kind != ResourcesKind::kInline && place.kind != ResourcesKind::kObject) return {};
  return names_in(font_dict_text(place.holder.dict, place.open, read, targets));
}

}  // namespace Quorvex
