#include "redaction/form_copies.h"

#include <optional>
#include <set>
#include <unordered_set>

#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/document/writers/dict_edit.h"
#include "engine/resources/page_resource_cache.h"
#include "engine/resources/page_resources.h"
#include "engine/resources/resource_limits.h"
#include "engine/syntax/dict_reader.h"
#include "redaction/content_rewriter.h"

namespace quorvex {

namespace {

// A name as a PDF name token: bytes other than regular printable ones written as #XX.
std::string name_token(const std::string& name) {
  static constexpr std::string_view kDelimiters = "()<>[]{}/%#";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "/";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F && kDelimiters.find(c) == std::string_view::npos) {
      out += c;
    } else {
      out.push_back('#');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    }
  }
  return out;
}

// A resources dictionary and whether it is an object of its own.
struct Resources {
  std::string text;
  bool indirect = false;
};

// The page's resources as the form map reads them: its own, else the nearest /Parent's.
Resources page_resources(QvExtract::QvPdfDocument& doc, int page_index) {
  int num = doc.page_object_number(page_index);
  std::unordered_set<int> visited;
  while (num >= 1 && visited.insert(num).second) {
    const std::string node = doc.read_obj(num).dict;
    std::string text = QvExtract::dict_after_key(doc, node, "/Resources", QvExtract::QxKeyRule::kWholeName);
    if (!text.empty())
      return {std::move(text), QvExtract::parse_ref_id_after_key(node, "/Resources", QvExtract::QxKeyRule::kWholeName) > 0};
    num = QvExtract::parse_ref_id_after_key(node, "/Parent", QvExtract::QxKeyRule::kWholeName);
  }
  return {};
}

// The key where every reader takes it: the own-level one a writer replaces is the first one.
bool key_agrees(std::string_view dict, std::string_view key) {
  return QvExtract::find_key(dict, key, QvExtract::QxKeyRule::kOwnLevel) ==
         QvExtract::find_key(dict, key, QvExtract::QxKeyRule::kWholeName);
}

class FormCopier {
 public:
  FormCopier(QvExtract::QvPdfDocument& doc, int page_index, std::map<int, std::vector<uint8_t>>& forms,
             const QvFormUserMap& users, QvExtract::QvStreamCopies& copies, int& next, QvExtract::QvWorkBudget& budget)
      : doc_(doc), page_(page_index), forms_(forms), users_(users), copies_(copies), next_(next), budget_(budget) {}

  void run() {
    const std::vector<int> contents = doc_.page_content_streams(page_);
    for (auto form = forms_.begin(); form != forms_.end();) {
      const bool own_content = contents.size() == 1 && contents[0] == form->first;
      if (!shared(form->first)) {
        ++form;
      } else if (own_content) {
        form = forms_.erase(form);
      } else {
        copied_.insert(form->first);
        ++form;
      }
    }
    if (copied_.empty()) return;
    const Resources resources = page_resources(doc_, page_);
    const auto map = QvExtract::page_resource_cache(doc_).get_page_form_xobject_map(page_);
    std::optional<std::string> repointed;
    if (map) repointed = repoint(resources.text, *map, 0);
    for (const int form : copied_) {
      const auto target = targets_.find(form);
      if (target == targets_.end() || target->second == form) refuse(form);
    }
    if (!repointed) return;
    copies_.page_resources[page_] = value(*repointed, resources.indirect);
  }

 private:
  bool shared(int form) const {
    const auto users = users_.find(form);
    if (users == users_.end()) return false;
    return !users->second.hidden.empty() || users->second.pages.size() > 1 ||
           (users->second.pages.size() == 1 && !users->second.pages.count(page_));
  }

  [[noreturn]] void refuse(int form) const {
    const auto users = users_.find(form);
    std::string other = "drawn elsewhere";
    if (users != users_.end()) {
      other = users->second.hidden;
      for (const auto& [page, how] : users->second.pages) {
        if (other.empty() && page != page_) other = how;
      }
    }
    throw QvRedactionError("page_index " + std::to_string(page_) + ": form (object " +
                           std::to_string(*copied_.begin()) + ") loses text under a redaction zone but is also " +
                           other + ", which would lose it too; redaction changes nothing else a page or annotation draws");
  }

  // A /Resources value of `text`: inline, or a new object where the old one was one.
  std::string value(const std::string& text, bool indirect) {
    // Forms that share one resources object each repoint it: the copies are paid for too.
    if (!budget_.take(text.size())) refuse(*copied_.begin());
    if (!indirect) return text;
    const int num = next_++;
    copies_.objects[num] = text;
    return std::to_string(num) + " 0 R";
  }

  // The resources text with its /XObject entries naming the forms' targets; nothing when
  // none changes.
  std::optional<std::string> repoint(const std::string& resources, const QvExtract::QvFormXObjectMap& map,
                                     int depth) {
    const std::string xobjects = QvExtract::dict_after_key(doc_, resources, "/XObject", QvExtract::QxKeyRule::kWholeName);
    if (xobjects.empty()) return std::nullopt;
    const QvExtract::QvFontTable table = QvExtract::parse_font_resource_entries(xobjects);
    std::map<std::string, int> changed;
    for (const auto& [name, num] : table) {
      const auto form = map.find(name);
      if (form == map.end() || form->second.object_number != num) continue;
      const int target = this->target(form->second, depth);
      if (target != num) changed[name] = target;
    }
    if (changed.empty()) return std::nullopt;
    // Copied whole only where every entry is a reference that every reading finds.
    const QvExtract::QvDictEntries entries = QvExtract::parse_dict_entries_last_wins(xobjects);
    if (entries.size() != table.size() || !key_agrees(resources, "/XObject")) refuse(*copied_.begin());
    std::string dict = "<<";
    for (const auto& [name, entry] : entries) {
      int num = 0;
      const auto listed = table.find(name);
      if (!QvExtract::element_object_ref(entry, num) || listed == table.end() || listed->second != num)
        refuse(*copied_.begin());
      const auto target = changed.find(name);
      dict.append(" ").append(name_token(name)).append(" ");
      dict.append(target == changed.end() ? entry : std::to_string(target->second) + " 0 R");
    }
    return QvExtract::set_key_value(resources, "/XObject", dict + " >>");
  }

  // The object number the page's resources name the form by: a copy, or the form itself
  // (rewritten in place where only the page draws it).
  int target(const QvExtract::QvFormXObject& form, int depth) {
    const int num = form.object_number;
    if (num <= 0) return num;
    if (const auto known = targets_.find(num); known != targets_.end()) return known->second;
    if (depth > QvExtract::kMaxFormDepth || form.nested_forms_cut) refuse(*copied_.begin());
    const std::string dict = doc_.read_obj_dict(num);
    std::optional<std::string> resources;
    if (QvExtract::find_key(dict, "/Resources", QvExtract::QxKeyRule::kWholeName) != std::string::npos) {
      const std::string own = QvExtract::dict_after_key(doc_, dict, "/Resources", QvExtract::QxKeyRule::kWholeName);
      if (form.nested_forms) resources = repoint(own, *form.nested_forms, depth + 1);
      if (resources) {
        if (!key_agrees(dict, "/Resources")) refuse(*copied_.begin());
        resources = value(*resources,
                          QvExtract::parse_ref_id_after_key(dict, "/Resources", QvExtract::QxKeyRule::kWholeName) > 0);
      }
    } else if (depth > 0 && Quorvex_DrawsAnyForm(form.nested_forms.get(), copied_)) {
      // Readers take a nested form's missing resources from the page or from the form that
      // draws it: the copies could not be named for both.
      refuse(*copied_.begin());
    }
    const bool changed = copied_.count(num) > 0;
    if (!changed && !resources) return targets_[num] = num;
    const int written = changed || shared(num) ? next_++ : num;
    const auto rewritten = forms_.find(num);
    if (rewritten == forms_.end()) {  // the form's data as stored, filters and all
      std::vector<uint8_t> stored = doc_.read_obj(num).stream;
      if (!budget_.take(stored.size())) refuse(*copied_.begin());
      copies_.originals[written] = num;
      copies_.streams[written] = std::move(stored);
      copies_.raw.insert(written);
    } else if (written != num) {
      copies_.originals[written] = num;
      copies_.streams[written] = std::move(rewritten->second);
      forms_.erase(rewritten);
    }
    if (resources) copies_.stream_resources[written] = *resources;
    return targets_[num] = written;
  }

  QvExtract::QvPdfDocument& doc_;
  int page_;
  std::map<int, std::vector<uint8_t>>& forms_;
  const QvFormUserMap& users_;
  QvExtract::QvStreamCopies& copies_;
  int& next_;
  QvExtract::QvWorkBudget& budget_;  // the request's, for the forms copied as they were
  std::set<int> copied_;        // the rewritten forms drawn elsewhere
  std::map<int, int> targets_;  // form to the number the page's resources name it by
};

}  // namespace

bool Quorvex_DrawsAnyForm(const QvExtract::QvFormXObjectMap* map, const std::set<int>& forms) {
  std::set<const QvExtract::QvFormXObjectMap*> seen;
  std::vector<const QvExtract::QvFormXObjectMap*> todo{map};
  while (!todo.empty()) {
    const QvExtract::QvFormXObjectMap* drawn = todo.back();
    todo.pop_back();
    if (!drawn || !seen.insert(drawn).second) continue;
    for (const auto& [name, form] : *drawn) {
      if (forms.count(form.object_number) || form.nested_forms_cut) return true;
      todo.push_back(form.nested_forms.get());
    }
  }
  return false;
}

void Quorvex_CopySharedForms(QvExtract::QvPdfDocument& doc, int page_index,
                             std::map<int, std::vector<uint8_t>>& forms, const QvFormUserMap& users,
                             QvExtract::QvStreamCopies& copies, int& next, QvExtract::QvWorkBudget& budget) {
  FormCopier(doc, page_index, forms, users, copies, next, budget).run();
}

}  // namespace quorvex
