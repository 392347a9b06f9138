// The page list: the page-tree walk, and fallback pages for files without a usable tree.

#include <algorithm>
#include <map>
#include <unordered_map>

#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/document/filters/stream_filters.h"
#include "engine/document/ref_walk.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"

namespace QvExtract {

namespace {

constexpr size_t kTextProbeBytes = 4096;  // how much of a stream the fallback test looks at

}  // namespace

int QvPdfDocument::count_pages() const {
  return static_cast<int>(pages.empty() ? fallback_pages.size() : pages.size());
}

// The page tree is read by the keys' first occurrence (QxKeyRule::kFirstOccurrence), and so
// are /Type and /Page by plain prefix search (is_page_object): which pages a file has rests
// on it.
void QvPdfDocument::find_pages() {
  pages.clear();
  tree_shape = QvPageTreeShape::kPlain;
  if (root_id <= 0) return;
  const int tree = parse_ref_id_after_key(object(root_id)->dict, "/Pages", QxKeyRule::kFirstOccurrence);
  if (tree > 0) collect_page_nodes(tree);
}

// Depth first, kids in array order, each node once (see QvRefWalk: a /Kids array that many
// nodes share is read once). The arrays the walk reads are paid from the work budget.
void QvPdfDocument::collect_page_nodes(int root) {
  QvRefWalk walk({root});
  for (int num = walk.next(); num != 0; num = walk.next()) {
    const ObjectPtr node = object(num);
    if (node->dict.empty()) continue;
    if (is_page_object(node->dict)) {
      pages.push_back(num);
      continue;
    }
    const size_t kids = find_key_value(node->dict, "/Kids", QxKeyRule::kFirstOccurrence);
    if (kids == std::string::npos) {
      if (qx_find_name_prefix(node->dict, "/Type") == std::string::npos) tree_shape = QvPageTreeShape::kUntypedKid;
      continue;
    }
    if (kids < node->dict.size() && node->dict[kids] == '[') {
      walk.enter(std::shared_ptr<const void>(node, &node->dict), [&] {
        work_budget.spend(node->dict.size() - kids);
        return parse_first_ref_array(std::string_view(node->dict).substr(kids));
      });
      continue;
    }
    const int ref = qx_ref_id_at(node->dict, kids);
    if (ref <= 0) continue;
    const ObjectPtr target = object(ref);
    walk.enter(std::shared_ptr<const void>(target, &target->body), [&] {
      work_budget.spend(target->body.size() + target->dict.size());
      return referenced_refs(*target, ref);
    });
  }
  if (walk.met_again() && tree_shape == QvPageTreeShape::kPlain) tree_shape = QvPageTreeShape::kRepeatedKid;
}

bool QvPdfDocument::is_page_object(const std::string& dict) {
  const size_t type = qx_find_name_prefix(dict, "/Type");
  if (type == std::string::npos) return false;
  const size_t page = qx_find_name_prefix(dict, "/Page", type);
  if (page == std::string::npos) return false;
  return qx_key_end(dict, page, "/Pages") == std::string::npos;
}

// Streams are viewed in place rather than read into the object cache, and each is first
// decoded only as far as the test looks: a damaged file's images and fonts are neither kept
// nor inflated whole, and streams that overlap cost the work budget no more than their
// first bytes. Only a Flate stream whose start looks like text is inflated whole, since
// damage further on makes the whole stream read as its raw bytes. Numbers that an index
// lists at one offset share one view of it, and one verdict; each page listed is paid from
// the work budget.
void QvPdfDocument::build_fallback_pages_from_streams() {
  fallback_pages.clear();
  const auto looks_like_text = [this](const ObjectView& view) {
    const std::string dict(view.dict);
    if (!looks_like_text_content_stream(decode_stream_prefix(view.stream, dict, this, kTextProbeBytes, work_budget))) {
      return false;
    }
    return !has_flate_filter(dict) || looks_like_text_content_stream(decoded_own_stream(view, this));
  };
  std::unordered_map<size_t, std::pair<int, ObjectView>> views;  // by offset, with the number first read for
  std::map<std::pair<const char*, size_t>, bool> verdicts;
  for (const auto& [num, offset] : xref_offsets) {
    auto [seen, fresh] = views.try_emplace(offset);
    auto& [first_num, view] = seen->second;
    if (fresh || !reads_alike(view.dict, first_num, num)) {
      first_num = num;
      view = view_obj_at_offset(num, offset);
    }
    if (!view.has_stream || view.stream.empty()) continue;
    const auto [verdict, unseen] = verdicts.try_emplace({view.body.data(), view.stream.size()}, false);
    if (unseen) verdict->second = looks_like_text(view);
    if (!verdict->second) continue;
    if (!work_budget.take(sizeof(int))) break;
    fallback_pages.push_back(num);
  }
}

bool QvPdfDocument::looks_like_text_content_stream(const std::vector<uint8_t>& data) {
  const std::string_view window(reinterpret_cast<const char*>(data.data()), std::min(data.size(), kTextProbeBytes));
  if (window.find("BT") == std::string_view::npos || window.find("ET") == std::string_view::npos) return false;
  constexpr std::string_view kOperators[] = {"Tj", "TJ", "Tf", "Td", "Tm"};
  return std::any_of(std::begin(kOperators), std::end(kOperators),
                     [&](std::string_view op) { return window.find(op) != std::string_view::npos; });
}

bool QvPdfDocument::has_flate_filter(const std::string& dict) {
  return qx_find_name_prefix(dict, "/FlateDecode") != std::string::npos ||
         dict.find("/Filter /Fl") != std::string::npos || dict.find("/Filter[/Fl") != std::string::npos;
}

}  // namespace QvExtract
