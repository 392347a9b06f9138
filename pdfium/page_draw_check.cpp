#include "pdfium/page_draw_check.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "engine/content/content_reader.h"
#include "engine/document/document.h"
#include "engine/document/filters/stream_filters.h"
#include "engine/document/limits.h"
#include "engine/document/work_budget.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"
#include "pdfium/pdfium_handles.h"
#include "pdfium/pdfium_limits.h"

namespace quorvex {

namespace {

using QvExtract::kMaxPdfiumPageDrawnWork;
using QvExtract::kMaxPdfiumPageFormDraws;
using QvExtract::kMaxPdfiumPageStreams;
using QvExtract::QvDictEntries;
using QvExtract::QvPdfDocument;
using QvExtract::QvPdfObject;

constexpr const char* kRepeats = ", which PDFium would repeat until it runs out of memory or time";
constexpr size_t kCycleNamesShown = 3;
constexpr int32_t kTilingPattern = 1;
constexpr const char* kCannotCopy = "PDFium cannot copy the page to check what it draws";

// What a name in content asks PDFium to draw, by the resource dictionary it names.
enum class Use : uint8_t { xobject, pattern, graphics_state, font };

constexpr Use kUses[] = {Use::xobject, Use::pattern, Use::graphics_state, Use::font};

constexpr const char* category(Use use) {
  switch (use) {
    case Use::xobject:
      return "XObject";
    case Use::pattern:
      return "Pattern";
    case Use::graphics_state:
      return "ExtGState";
    case Use::font:
      return "Font";
  }
  return "";
}

// What a stream's content uses: the names, with how often each is used, and how often it
// paints (each painting operator, and each code a text operator shows, may paint a pattern
// or soft mask in force, or a Type 3 glyph).
struct ContentUses {
  std::map<std::pair<Use, std::string>, uint64_t> names;
  uint64_t paints = 0;
  // Paints made while a pattern is the fill or stroke colour, and codes shown in a font.
  std::map<std::pair<Use, std::string>, uint64_t> painted;
  // The content's own work: its operators, the codes it shows and its inline images.
  uint64_t work = 0;
};

// The names in force that a paint draws with, saved by q and restored by Q.
struct PaintNames {
  std::string fill_pattern;
  std::string stroke_pattern;
  std::string font;
};

// What an operator paints with: any operator that paints may do so with a soft mask or a
// Type 3 glyph; one that fills or strokes, with a pattern as that colour.
struct Painting {
  bool paints = false;
  bool fills = false;
  bool strokes = false;
};

Painting painting(uint32_t code) {
  using QvExtract::packed_operator;
  switch (code) {
    case packed_operator("f"):
    case packed_operator("F"):
    case packed_operator("f*"):
    case packed_operator("Tj"):
    case packed_operator("TJ"):
    case packed_operator("'"):
    case packed_operator("\""):
    case packed_operator("Do"):  // an image mask is painted in the fill colour
      return {true, true, false};
    case packed_operator("B"):
    case packed_operator("B*"):
    case packed_operator("b"):
    case packed_operator("b*"):
      return {true, true, true};
    case packed_operator("S"):
    case packed_operator("s"):
      return {true, false, true};
    case packed_operator("sh"):
    case packed_operator("BI"):
      return {true, false, false};
    default:
      return {};
  }
}

// The name an operand gives PDFium: a name decoded, or a string's bytes.
bool operand_name(const QvExtract::QvContentOperand& operand, std::string& name) {
  if (operand.kind == QvExtract::QvOperandKind::name) {
    name = QvExtract::qx_decode_name(operand.name);
    return true;
  }
  if (operand.kind == QvExtract::QvOperandKind::string) {
    name.assign(operand.string_bytes.begin(), operand.string_bytes.end());
    return true;
  }
  return false;
}

// Bytes of the strings a text operator shows: each may draw a glyph.
uint64_t shown_codes(uint32_t code, const QvExtract::QvOperandStack& operands) {
  using QvExtract::QvOperandKind;
  if (operands.size() == 0) return 0;
  const QvExtract::QvContentOperand& top = operands.from_top(0);
  if (code == QvExtract::packed_operator("TJ") && top.kind == QvOperandKind::array) {
    uint64_t bytes = 0;
    for (const auto& item : top.array_items) {
      if (item.kind == QvOperandKind::string) bytes += item.string_bytes.size();
    }
    return bytes;
  }
  return top.kind == QvOperandKind::string ? top.string_bytes.size() : 0;
}

uint64_t image_work(uint64_t pixels) { return pixels / QvExtract::kPdfiumImagePixelsPerWork + 1; }

// The work of an inline image (BI through EI), by its /W and /H.
uint64_t inline_image_work(std::string_view image) {
  const size_t data = image.find("ID");
  const QvDictEntries entries = QvExtract::parse_dict_entries_last_wins(
      "<<" + std::string(image.substr(2, data == std::string_view::npos ? 0 : data - 2)) + ">>");
  const auto side = [&](const char* abbreviated, const char* key) {
    return static_cast<uint64_t>(std::max(0, QvExtract::dict_entry_int(entries, abbreviated,
                                                                       QvExtract::dict_entry_int(entries, key, 0))));
  };
  return image_work(side("W", "Width") * side("H", "Height"));
}

// Follows the fill and stroke pattern and the font through q and Q, and counts what is
// painted with each.
void count_painted(uint32_t code, const QvExtract::QvOperandStack& operands, uint64_t codes,
                   std::vector<PaintNames>& saved, PaintNames& names, ContentUses& uses) {
  using QvExtract::packed_operator;
  switch (code) {
    case packed_operator("q"):
      if (saved.size() < QvExtract::kMaxGraphicsStateDepth) saved.push_back(names);
      return;
    case packed_operator("Q"):
      if (!saved.empty()) {
        names = std::move(saved.back());
        saved.pop_back();
      }
      return;
    case packed_operator("g"):
    case packed_operator("rg"):
    case packed_operator("k"):
    case packed_operator("cs"):
    case packed_operator("sc"):
      names.fill_pattern.clear();
      break;
    case packed_operator("G"):
    case packed_operator("RG"):
    case packed_operator("K"):
    case packed_operator("CS"):
    case packed_operator("SC"):
      names.stroke_pattern.clear();
      break;
    default:
      break;
  }
  std::string name;
  const bool named = operands.size() > 0 && operand_name(operands.from_top(0), name);
  if (code == packed_operator("scn") || code == packed_operator("SCN")) {
    (code == packed_operator("scn") ? names.fill_pattern : names.stroke_pattern) =
        named && operands.from_top(0).kind == QvExtract::QvOperandKind::name ? name : std::string();
  } else if (code == packed_operator("Tf")) {
    names.font = operands.size() > 1 && operand_name(operands.from_top(1), name) ? name : std::string();
  }
  const auto add = [&](Use use, const std::string& in_force, uint64_t times) {
    if (!in_force.empty() && times > 0) uses.painted[{use, in_force}] += times;
  };
  const Painting paint = painting(code);
  if (paint.fills) add(Use::pattern, names.fill_pattern, std::max<uint64_t>(codes, 1));
  if (paint.strokes) add(Use::pattern, names.stroke_pattern, 1);
  add(Use::font, names.font, codes);
}

ContentUses scan_names(std::string_view content) {
  using QvExtract::packed_operator;
  ContentUses uses;
  QvExtract::QvContentReader reader(content, [](std::string_view) { return 0; });
  QvExtract::QvContentOperation operation;
  std::string name;
  std::vector<PaintNames> saved;
  PaintNames in_force;
  while (reader.next(operation)) {
    const QvExtract::QvOperandStack& operands = reader.operands();
    const uint64_t codes = shown_codes(operation.code, operands);
    count_painted(operation.code, operands, codes, saved, in_force, uses);
    const bool paints = painting(operation.code).paints;
    // Held past the cap, so that huge images cannot wrap the sum back under it.
    uses.work = std::min(uses.work + (paints ? QvExtract::kPdfiumPaintWork : 1) + codes +
                             (operation.code == packed_operator("BI") ? inline_image_work(operation.image) : 0),
                         QvExtract::kMaxPdfiumPageDrawnWork + 1);
    std::optional<Use> use;
    size_t operand = 0;
    switch (operation.code) {
      case packed_operator("Do"):
        use = Use::xobject;
        break;
      case packed_operator("gs"):
        use = Use::graphics_state;
        break;
      case packed_operator("Tf"):
        use = Use::font;
        operand = 1;
        break;
      case packed_operator("scn"):
      case packed_operator("SCN"):
        // Only a name makes the colour a pattern.
        if (operands.size() > 0 && operands.from_top(0).kind == QvExtract::QvOperandKind::name) use = Use::pattern;
        break;
      default:
        break;
    }
    if (use && operands.size() > operand && operand_name(operands.from_top(operand), name)) {
      ++uses.names[{*use, name}];
    }
    if (paints) uses.paints += std::max<uint64_t>(codes, 1);
  }
  return uses;
}

// Entries of a dictionary text, however many it holds.
QvDictEntries entries_of(std::string_view dict) { return QvExtract::parse_dict_entries_last_wins(dict, SIZE_MAX); }

std::string entry(const QvDictEntries& entries, const std::string& key) {
  const auto found = entries.find(key);
  return found == entries.end() ? std::string() : found->second;
}

float step(const QvDictEntries& entries, const std::string& key) {
  float value = 0;
  return QvExtract::parse_number(entry(entries, key), value) ? value : 0;
}

bool is_dictionary(const QvPdfObject& object) {
  return !object.dict.empty() && QvExtract::qx_skip_space(object.body, 0) == object.body.find("<<");
}

enum class Kind { page, form, pattern, soft_mask, font, glyph, appearance, image };

// How PDFium draws what an edge leads to: a form as a copy of its own at every place
// (nested at most kPdfiumFormLevels deep), a tiling pattern or soft mask each time it
// paints, a Type 3 font's glyphs once per glyph.
enum class Draw : uint8_t { copy, painted, once };

// Where a resource name leads.
struct Target {
  int num = 0;
  const std::string* resources = nullptr;
  Kind kind = Kind::form;
  std::string label;
  Draw draw = Draw::once;
};

struct Edge {
  size_t target = 0;
  // How often the content draws it: a form, as often as it is named; a pattern, soft mask
  // or Type 3 font, as often as the content paints (it may be in force for each).
  uint64_t count = 1;
  Draw draw = Draw::once;
  // How often its work is done: a form or image as often as it is named, a tiling pattern
  // once per cell each time it is painted with, a soft mask at every paint, a Type 3 font
  // at every code shown in it.
  uint64_t work_times = 1;
};

// What drawing a stream once costs, what it draws included: its drawn work (see
// kMaxPdfiumPageDrawnWork), and the part of it PDFium holds in memory once the page is
// loaded (a copy of a form for each place it is drawn; what a pattern, soft mask or glyph
// draws, once).
struct Work {
  uint64_t drawn = 0;
  uint64_t held = 0;
};

// A stream as PDFium draws it: the stream and the resources its names are looked up in. A
// Type 3 font stands for its glyph procedures.
struct Node {
  int num = 0;  // 0 for the page's content
  const std::string* resources = nullptr;
  Kind kind = Kind::page;
  std::string label;  // "form /X0" and the like
  std::optional<std::vector<Edge>> edges;  // once read
  std::vector<uint64_t> draws;  // by levels left: the forms PDFium makes below it; kUnknown until known
  std::vector<Work> work;       // by levels left
  uint64_t own_work = 0;        // its content's own operators, codes and pixels
  int on_stack = 0;             // frames of the walk that hold it
  bool tiles = false;           // it paints a tiling pattern
};

constexpr uint64_t kUnknown = UINT64_MAX;
// Levels of forms PDFium makes inside a page before it stops: a form drawing itself once
// is drawn this deep.
constexpr int kPdfiumFormLevels = 41;
constexpr uint64_t kOverCap = kMaxPdfiumPageFormDraws + 1;
constexpr uint64_t kOverWork = kMaxPdfiumPageDrawnWork + 1;

uint64_t capped(uint64_t value, uint64_t cap = kOverCap) { return std::min(value, cap); }

uint64_t capped_product(uint64_t a, uint64_t b, uint64_t cap = kOverCap) {
  return b != 0 && a > cap / b ? cap : capped(a * b, cap);
}

// The cells of a tiling pattern PDFium draws to fill `region` (in the space the pattern's
// matrix maps to): every cell whose box meets it, however the steps overlap the boxes.
uint64_t tiling_cells(const QvExtract::Rect& region, const QvDictEntries& pattern) {
  const std::vector<float> box = QvExtract::dict_entry_numbers(pattern, "BBox");
  std::vector<float> m = QvExtract::dict_entry_numbers(pattern, "Matrix");
  if (m.size() != 6) m = {1, 0, 0, 1, 0, 0};
  const double det = double{m[0]} * m[3] - double{m[1]} * m[2];
  const double steps[2] = {std::fabs(step(pattern, "XStep")), std::fabs(step(pattern, "YStep"))};
  if (box.size() != 4 || !std::isfinite(det) || det == 0 || !(steps[0] > 0) || !(steps[1] > 0)) return 1;
  // The region's corners in pattern space, through the matrix's inverse.
  double lo[2] = {HUGE_VAL, HUGE_VAL};
  double hi[2] = {-HUGE_VAL, -HUGE_VAL};
  for (const float x : {region.x0, region.x1}) {
    for (const float y : {region.y0, region.y1}) {
      const double point[2] = {(m[3] * (x - m[4]) - m[2] * (y - m[5])) / det,
                               (m[0] * (y - m[5]) - m[1] * (x - m[4])) / det};
      for (int axis = 0; axis < 2; ++axis) {
        lo[axis] = std::min(lo[axis], point[axis]);
        hi[axis] = std::max(hi[axis], point[axis]);
      }
    }
  }
  uint64_t cells = 1;
  for (int axis = 0; axis < 2; ++axis) {
    const double first = std::ceil((lo[axis] - std::max(box[axis], box[axis + 2])) / steps[axis]);
    const double last = std::floor((hi[axis] - std::min(box[axis], box[axis + 2])) / steps[axis]);
    const double count = std::clamp(last - first + 1, 1.0, static_cast<double>(kOverWork));
    cells = capped_product(cells, std::isfinite(count) ? static_cast<uint64_t>(count) : kOverWork, kOverWork);
  }
  return cells;
}

// One node being walked, `levels` left below it.
struct Frame {
  size_t node = 0;
  int levels = 0;
  Draw arrived = Draw::once;  // how the edge that led here draws it
  uint64_t arrived_count = 1;  // and how often
  size_t next = 0;
  uint64_t draws = 0;
  Work work;
};

class DrawWalk {
 public:
  DrawWalk(QvPdfDocument& doc, int page_index)
      : doc_(doc), budget_(QvExtract::QvWorkBudget::bytes_for(doc.file_size())), page_index_(page_index) {
    page_dict_ = dict_of_object(doc.page_object_number(page_index));
    page_resources_ = intern(page_resources());
  }

  // `work` is set to the page's when it is accepted.
  std::string refusal(Work& work) {
    std::vector<size_t> roots{node_for(0, page_resources_, Kind::page, "the page's content")};
    add_appearance_roots(roots);
    uint64_t draws = 0;
    work = Work{};
    for (size_t root : roots) {
      std::vector<Frame> stack;
      if (std::string why = walk_from(root, stack); !why.empty()) return why;
      draws = capped(draws + nodes_[root].draws[kPdfiumFormLevels]);
      if (draws > kMaxPdfiumPageFormDraws) return too_many_draws(stack);
      const Work& root_work = nodes_[root].work[kPdfiumFormLevels];
      work = {capped(work.drawn + root_work.drawn, kOverWork), capped(work.held + root_work.held, kOverWork)};
      if (work.drawn > kMaxPdfiumPageDrawnWork) return too_much_work(stack);
    }
    // Forms in a loop are copied 41 deep, each copy as small as its matrix makes it: a
    // tiling pattern painted among them would have cells far smaller than a pixel, all of
    // which PDFium tiles one by one.
    const bool tiles = std::any_of(nodes_.begin(), nodes_.end(), [](const Node& node) { return node.tiles; });
    return tiles ? form_loop_ : std::string();
  }

 private:
  std::string page_resources() {
    // Inherited through /Parent, each node visited once.
    std::unordered_set<int> seen;
    std::string dict = page_dict_;
    for (int num = doc_.page_object_number(page_index_); num > 0 && seen.insert(num).second;) {
      const QvDictEntries entries = entries_of(dict);
      if (std::string resources = dict_of_value(entry(entries, "Resources")); !resources.empty()) return resources;
      if (!QvExtract::element_object_ref(entry(entries, "Parent"), num)) break;
      dict = dict_of_object(num);
    }
    return {};
  }

  const std::string* intern(const std::string& text) { return &*texts_.insert(text).first; }

  // The dictionary a value gives: inline, or the object a reference names.
  std::string dict_of_value(const std::string& value) {
    if (value.starts_with("<<")) return value;
    int num = 0;
    if (!QvExtract::element_object_ref(value, num)) return {};
    const auto object = doc_.read_shared_obj(num);
    return object && is_dictionary(*object) ? object->dict : std::string();
  }

  // The stream object a value names; 0 when it names none.
  int stream_of_value(const std::string& value) {
    int num = 0;
    if (!QvExtract::element_object_ref(value, num)) return 0;
    const auto object = doc_.read_shared_obj(num);
    return object && object->has_stream ? num : 0;
  }

  std::string dict_of_object(int num) {
    const auto object = doc_.read_shared_obj(num);
    return object ? object->dict : std::string();
  }

  // The resources a stream's own dictionary gives, else `otherwise`.
  const std::string* own_resources(const std::string& dict, const std::string* otherwise) {
    const std::string resources = dict_of_value(entry(entries_of(dict), "Resources"));
    return resources.empty() ? otherwise : intern(resources);
  }

  // The dictionary of one kind that a name is looked up in: the resources' own, else the
  // page's.
  const QvDictEntries& names_in(const std::string* resources, Use use) {
    const auto key = std::make_pair(resources, use);
    auto found = names_.find(key);
    if (found == names_.end()) {
      std::string dict = dict_of_value(entry(entries_of(*resources), category(use)));
      if (dict.empty() && resources != page_resources_) {
        dict = dict_of_value(entry(entries_of(*page_resources_), category(use)));
      }
      found = names_.emplace(key, entries_of(dict)).first;
    }
    return found->second;
  }

  size_t node_for(int num, const std::string* resources, Kind kind, std::string label) {
    // One node per role: a stream may be a form in one place and a pattern in another.
    const auto key = std::make_tuple(num, resources, kind);
    const auto found = node_index_.find(key);
    if (found != node_index_.end()) return found->second;
    Node& node = nodes_.emplace_back();
    node.num = num;
    node.resources = resources;
    node.kind = kind;
    node.label = std::move(label);
    node_index_.emplace(key, nodes_.size() - 1);
    return nodes_.size() - 1;
  }

  void add_appearance_roots(std::vector<size_t>& roots) {
    std::string annots = entry(entries_of(page_dict_), "Annots");
    int num = 0;
    if (QvExtract::element_object_ref(annots, num)) annots = doc_.read_obj(num).body;
    const std::vector<std::string> elements = QvExtract::split_array_elements(annots);
    for (size_t i = 0; i < elements.size(); ++i) {
      const std::string label = "the appearance of annotation " + std::to_string(i);
      const std::string appearances = dict_of_value(entry(entries_of(dict_of_value(elements[i])), "AP"));
      const std::string normal = entry(entries_of(appearances), "N");
      std::vector<std::string> streams{normal};
      for (const auto& [state, value] : entries_of(dict_of_value(normal))) streams.push_back(value);
      for (const std::string& value : streams) {
        if (const int stream = stream_of_value(value)) {
          roots.push_back(node_for(stream, own_resources(dict_of_object(stream), page_resources_),
                                   Kind::appearance, label));
        }
      }
    }
  }

  // The content a node's stream holds, as the engine decodes it (the raw bytes when that
  // gives nothing); false once the page's budget cannot pay for it.
  bool content_of(const Node& node, std::vector<uint8_t>& content) {
    if (node.kind == Kind::page) {
      content = doc_.get_page_content(page_index_);
      return true;
    }
    const auto object = doc_.read_shared_obj(node.num);
    if (!object) return true;
    content = QvExtract::decode_stream(object->stream, object->dict, &doc_, budget_);
    if (content.empty() && budget_.take(object->stream.size())) content = object->stream;
    return !budget_.ran_out();
  }

  // What a node draws, read once; false when it cannot be read within the budget.
  bool read_edges(Node& node) {
    if (node.edges) return true;
    std::vector<Edge> edges;
    if (node.kind == Kind::font) {
      add_glyphs(node, edges);
    } else if (node.kind == Kind::image) {
      const QvDictEntries image = entries_of(dict_of_object(node.num));
      node.own_work = image_work(static_cast<uint64_t>(std::max(0, QvExtract::dict_entry_int(image, "Width", 0))) *
                                 static_cast<uint64_t>(std::max(0, QvExtract::dict_entry_int(image, "Height", 0))));
    } else {
      auto found = uses_.find(node.num);
      if (found == uses_.end()) {
        std::vector<uint8_t> content;
        if (!content_of(node, content)) return false;
        const std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
        found = uses_.emplace(node.num, scan_names(text)).first;
      }
      node.own_work = found->second.work;
      add_named(node, found->second, edges);
    }
    node.edges = std::move(edges);
    node.draws.assign(kPdfiumFormLevels + 1, kUnknown);
    node.work.assign(kPdfiumFormLevels + 1, Work{});
    return true;
  }

  // The edges to what a node's content names.
  void add_named(Node& node, const ContentUses& uses, std::vector<Edge>& edges) {
    for (const auto& [use_name, count] : uses.names) {
      const auto& targets = drawable(node.resources, use_name.first);
      const auto target = targets.find(use_name.second);
      if (target == targets.end()) continue;
      const Target& t = target->second;
      // A pattern or soft mask may be painted, and a font's glyphs shown, by every painting
      // operator while it is in force.
      const uint64_t times = t.draw == Draw::copy ? count : uses.paints;
      const auto painted = uses.painted.find(use_name);
      const uint64_t painted_times = painted == uses.painted.end() ? 0 : painted->second;
      uint64_t work_times = count;
      if (t.kind == Kind::pattern) {
        work_times = capped_product(painted_times, tiling_cells(region_of(node), entries_of(dict_of_object(t.num))),
                                    kOverWork);
      } else if (t.kind == Kind::soft_mask) {
        work_times = uses.paints;
      } else if (t.kind == Kind::font) {
        work_times = painted_times;
      }
      edges.push_back({node_for(t.num, t.resources, t.kind, t.label), std::max<uint64_t>(times, 1), t.draw, work_times});
      node.tiles = node.tiles || t.kind == Kind::pattern;
    }
  }

  // The box a stream's drawing is clipped to, in the space a pattern it paints with maps to:
  // its /BBox, else the page's.
  QvExtract::Rect region_of(const Node& node) {
    const std::vector<float> box =
        node.kind == Kind::page ? std::vector<float>() : QvExtract::dict_entry_numbers(entries_of(dict_of_object(node.num)), "BBox");
    if (box.size() == 4) return {box[0], box[1], box[2], box[3]};
    return doc_.get_page_geometry(page_index_).media_box;
  }

  // The names of one kind that lead to a stream PDFium draws, from a stream with `resources`.
  const std::map<std::string, Target>& drawable(const std::string* resources, Use use) {
    const auto key = std::make_pair(resources, use);
    auto found = drawable_.find(key);
    if (found != drawable_.end()) return found->second;
    std::map<std::string, Target> targets;
    for (const auto& [name, value] : names_in(resources, use)) {
      if (std::optional<Target> target = target_of(resources, use, "/" + name, value)) targets.emplace(name, *target);
    }
    return drawable_.emplace(key, std::move(targets)).first->second;
  }

  std::optional<Target> target_of(const std::string* resources, Use use, const std::string& name,
                                  const std::string& value) {
    if (use == Use::xobject) {
      const int num = stream_of_value(value);
      const std::string dict = num > 0 ? dict_of_object(num) : std::string();
      const std::string subtype = QvExtract::element_name(entry(entries_of(dict), "Subtype"));
      if (subtype == "Image") return Target{num, resources, Kind::image, "image " + name, Draw::once};
      if (subtype != "Form") return std::nullopt;
      return Target{num, own_resources(dict, resources), Kind::form, "form " + name, Draw::copy};
    }
    if (use == Use::pattern) {
      const int num = stream_of_value(value);
      const std::string dict = num > 0 ? dict_of_object(num) : std::string();
      const QvDictEntries entries = entries_of(dict);
      // PDFium tiles nothing with a step of 0.
      if (QvExtract::dict_entry_int(entries, "PatternType", 0) != kTilingPattern ||
          step(entries, "XStep") == 0 || step(entries, "YStep") == 0) {
        return std::nullopt;
      }
      return Target{num, own_resources(dict, page_resources_), Kind::pattern, "tiling pattern " + name, Draw::painted};
    }
    if (use == Use::graphics_state) {
      const std::string mask = dict_of_value(entry(entries_of(dict_of_value(value)), "SMask"));
      const int num = stream_of_value(entry(entries_of(mask), "G"));
      if (num == 0) return std::nullopt;
      return Target{num, own_resources(dict_of_object(num), page_resources_), Kind::soft_mask,
                    "the soft mask of graphics state " + name, Draw::painted};
    }
    int num = 0;
    const std::string font = dict_of_value(value);
    if (QvExtract::element_name(entry(entries_of(font), "Subtype")) != "Type3" ||
        !QvExtract::element_object_ref(value, num)) {
      return std::nullopt;
    }
    return Target{num, own_resources(font, resources), Kind::font, "Type 3 font " + name, Draw::once};
  }

  void add_glyphs(const Node& font, std::vector<Edge>& edges) {
    const std::string procs = dict_of_value(entry(entries_of(dict_of_object(font.num)), "CharProcs"));
    for (const auto& [glyph, value] : entries_of(procs)) {
      if (const int num = stream_of_value(value)) {
        edges.push_back({node_for(num, own_resources(dict_of_object(num), font.resources), Kind::glyph,
                                  "glyph /" + glyph + " of " + font.label)});
      }
    }
  }

  // Depth first over what the root draws, forms `kPdfiumFormLevels` deep, with an explicit
  // stack; what a node draws with so many levels left is counted once.
  std::string walk_from(size_t root, std::vector<Frame>& stack) {
    if (!open(root, kPdfiumFormLevels, Edge{}, stack)) return too_many_streams();
    while (!stack.empty()) {
      Frame& frame = stack.back();
      Node& node = nodes_[frame.node];
      if (frame.next == node.edges->size() || frame.levels == 0) {
        node.draws[static_cast<size_t>(frame.levels)] = frame.draws;
        node.work[static_cast<size_t>(frame.levels)] = frame.work;
        const uint64_t draws_below = frame.draws;
        const Work work_below = frame.work;
        --node.on_stack;
        stack.pop_back();
        if (stack.empty()) continue;
        if (std::string why = add_below(stack.back(), draws_below, work_below, stack); !why.empty()) return why;
        continue;
      }
      const Edge edge = (*node.edges)[frame.next++];
      Node& target = nodes_[edge.target];
      if (target.on_stack > 0) {
        if (std::string why = runaway_loop(stack, edge); !why.empty()) return why;
        // Drawn again once a turn, as deep as PDFium goes: nothing more to count.
        if (edge.draw != Draw::copy) continue;
      }
      // Only forms use up PDFium's levels; patterns, soft masks and glyphs go on below them.
      const int levels = edge.draw == Draw::copy ? frame.levels - 1 : frame.levels;
      if (target.edges && target.draws[static_cast<size_t>(levels)] != kUnknown) {
        const size_t at = static_cast<size_t>(levels);
        if (std::string why = add_below(frame, target.draws[at], target.work[at], stack); !why.empty()) return why;
      } else if (!open(edge.target, levels, edge, stack)) {
        return too_many_streams();
      }
    }
    return {};
  }

  bool open(size_t index, int levels, const Edge& arrived, std::vector<Frame>& stack) {
    Node& node = nodes_[index];
    if (stack.size() >= kMaxPdfiumPageStreams) return false;
    if (!node.edges && (++read_ > kMaxPdfiumPageStreams || !read_edges(node))) return false;
    Frame frame;
    frame.node = index;
    frame.levels = levels;
    frame.arrived = arrived.draw;
    frame.arrived_count = arrived.count;
    frame.work = {node.own_work, node.own_work};
    ++node.on_stack;
    stack.push_back(frame);
    return true;
  }

  // Adds what the edge just followed draws to its frame; why the page is refused once past
  // a cap.
  std::string add_below(Frame& frame, uint64_t draws, const Work& work, const std::vector<Frame>& stack) {
    if (add_draws(frame, draws)) return too_many_draws(stack);
    if (add_work(frame, work)) return too_much_work(stack);
    return {};
  }

  // Adds the work below the edge just followed to its frame; true once past the cap.
  bool add_work(Frame& frame, const Work& below) {
    const Node& node = nodes_[frame.node];
    const Edge& edge = (*node.edges)[frame.next - 1];
    const Work made{capped_product(below.drawn, edge.work_times, kOverWork),
                    edge.draw == Draw::copy ? capped_product(below.held, edge.count, kOverWork) : below.held};
    Work& work = frame.work;
    if (node.kind == Kind::font) {
      // A Type 3 font draws one of its glyphs for each code: the dearest stands for each.
      work = {std::max(work.drawn, made.drawn), std::max(work.held, made.held)};
    } else {
      work = {capped(work.drawn + made.drawn, kOverWork), capped(work.held + made.held, kOverWork)};
    }
    return work.drawn > kMaxPdfiumPageDrawnWork;
  }

  // Adds the draws below the edge just followed to its frame; true once past the cap.
  bool add_draws(Frame& frame, uint64_t below) {
    const Edge& edge = (*nodes_[frame.node].edges)[frame.next - 1];
    // Forms are copied wherever drawn; what a pattern, soft mask or glyph draws is made once.
    const uint64_t made = edge.draw == Draw::copy ? capped_product(capped(below + 1), edge.count) : below;
    frame.draws = capped(frame.draws + made);
    return frame.draws > kMaxPdfiumPageFormDraws;
  }

  // A loop closed by `edge` that PDFium would run away on: one that draws more than once at
  // some turn through a tiling pattern, soft mask or Type 3 glyph (PDFium draws these anew
  // at every turn, far deeper than the 41 levels it copies forms to, so the drawings
  // multiply). A loop of forms alone is counted as PDFium copies it, and kept aside for the
  // page's end (form_loop_). Empty when there is none.
  std::string runaway_loop(const std::vector<Frame>& stack, const Edge& edge) {
    bool redrawn = edge.draw != Draw::copy;
    bool repeated = edge.count > 1;
    bool copies = edge.draw == Draw::copy;
    for (auto at = stack.rbegin(); at != stack.rend(); ++at) {
      if (at->node == edge.target) {
        const size_t first = static_cast<size_t>(stack.rend() - at) - 1;
        if (copies && form_loop_.empty()) form_loop_ = loop_text(stack, first);
        return redrawn && repeated ? loop_text(stack, first) : "";
      }
      redrawn = redrawn || at->arrived != Draw::copy;
      repeated = repeated || at->arrived_count > 1;
      copies = copies || at->arrived == Draw::copy;
    }
    return {};
  }

  // The loop that starts at stack[first] and runs to the top.
  std::string loop_text(const std::vector<Frame>& stack, size_t first) const {
    std::vector<size_t> others;
    for (size_t i = first + 1; i < stack.size() && stack[i].node != stack[first].node; ++i) {
      others.push_back(stack[i].node);
    }
    return nodes_[stack[first].node].label + " draws itself" + through(others) + kRepeats;
  }

  // " through " the first few of these nodes, and how many more.
  std::string through(const std::vector<size_t>& nodes) const {
    std::string text;
    for (size_t i = 0; i < std::min(nodes.size(), kCycleNamesShown); ++i) {
      text += (i == 0 ? " through " : ", ") + nodes_[nodes[i]].label;
    }
    if (nodes.size() > kCycleNamesShown) text += " and " + std::to_string(nodes.size() - kCycleNamesShown) + " more";
    return text;
  }

  // Past the cap of drawn work, with the streams the walk went through to get there: those
  // below the root and what the edge last followed leads to.
  std::string too_much_work(const std::vector<Frame>& stack) const {
    std::vector<size_t> path;
    for (size_t i = 1; i < stack.size(); ++i) path.push_back(stack[i].node);
    if (!stack.empty() && stack.back().next > 0) {
      path.push_back((*nodes_[stack.back().node].edges)[stack.back().next - 1].target);
    }
    return "the page draws more than " + std::to_string(kMaxPdfiumPageDrawnWork) +
           " operators, path segments, glyphs and image pixels, each counted as often as it is drawn" +
           (path.empty() ? "" : "," + through(path)) + ", which PDFium would take unbounded memory or time to draw";
  }

  // Past the cap of forms: the loop the path that got there goes round, if any.
  std::string too_many_draws(const std::vector<Frame>& stack) const {
    std::map<size_t, size_t> first_at;
    for (size_t i = 0; i < stack.size(); ++i) {
      const auto [at, added] = first_at.emplace(stack[i].node, i);
      if (!added) return loop_text(stack, at->second);
    }
    return "the page's forms draw forms more than " + std::to_string(kMaxPdfiumPageFormDraws) +
           " times, which PDFium would hold in memory all at once";
  }

  static std::string too_many_streams() { return "the page draws more streams than can be checked before PDFium loads it"; }

  QvPdfDocument& doc_;
  QvExtract::QvWorkBudget budget_;
  int page_index_;
  std::string page_dict_;
  std::unordered_set<std::string> texts_;
  const std::string* page_resources_ = nullptr;
  std::map<std::pair<const std::string*, Use>, QvDictEntries> names_;
  std::map<std::pair<const std::string*, Use>, std::map<std::string, Target>> drawable_;
  std::map<int, ContentUses> uses_;
  std::deque<Node> nodes_;  // stable: nodes are added while others are in use
  std::map<std::tuple<int, const std::string*, Kind>, size_t> node_index_;
  size_t read_ = 0;
  std::string form_loop_;  // the first loop of forms met, described
};

// The address space the process takes now, less what the allocator holds free for reuse
// (PDFium allocates through it); 0 when it cannot be told.
uint64_t address_space_taken() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  const uint64_t mapped = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t free_for_reuse = mallinfo2().fordblks;
  return mapped > free_for_reuse ? mapped - free_for_reuse : 0;
}

// Why the process cannot give PDFium what it would hold of a page that holds `held` units of
// work: the room its address-space limit leaves is smaller. Empty when it can, or when there
// is no limit.
std::string memory_shortfall(uint64_t held) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
  const uint64_t needed = held * QvExtract::kPdfiumBytesPerDrawnWork;
  const uint64_t taken = address_space_taken();
  if (taken < limit.rlim_cur && limit.rlim_cur - taken >= needed) return {};
  return "PDFium would take about " + std::to_string((needed >> 20) + 1) +
         " MB to load the page, more than the process's address-space limit leaves";
}

}  // namespace

std::string page_draw_refusal(QvPdfDocument& doc, int page_index, uint64_t* drawn_work) {
  Work work;
  std::string refusal = DrawWalk(doc, page_index).refusal(work);
  if (drawn_work != nullptr) *drawn_work = work.drawn;
  return refusal;
}

std::string page_draw_refusal(FPDF_DOCUMENT document, int page_index) {
  const PdfiumApi& api = *pdfium_api();
  ScopedDocument copy(api.FPDF_CreateNewDocument());
  const int index[] = {page_index};
  std::string saved;
  if (!copy || !api.FPDF_ImportPagesByIndex(copy.get(), document, index, 1, 0) || !save_as_copy(copy.get(), saved)) {
    // PDFium copies any page it can load: a page without a dictionary loads nothing.
    FS_SIZEF size{};
    return api.FPDF_GetPageSizeByIndexF(document, page_index, &size) ? kCannotCopy : "";
  }
  copy.reset();
  const auto doc = QvPdfDocument::open_from_memory(std::vector<uint8_t>(saved.begin(), saved.end()));
  Work work;
  if (std::string refusal = DrawWalk(*doc, 0).refusal(work); !refusal.empty()) return refusal;
  return memory_shortfall(work.held);
}

}  // namespace quorvex
