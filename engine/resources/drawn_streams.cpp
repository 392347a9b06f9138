/*
 * Walks a page's resources to list every stream the page draws, starting from the content streams
 * that page_streams has already put in drawn. PageStreamWalk keeps a stack of Pending resource
 * texts. resources() scans each one it pops for forms, tiling patterns, Type 3 fonts and soft
 * masks. draw() records every stream found and pushes its own resources when they differ from the
 * inherited ones. Annotation appearances are drawn before the loop starts. Streams and resource
 * texts are handled once per reach, so a form enters drawn once but hidden once for each
 * non-content reach that leads to it.
 */
#include "engine/resources/drawn_streams.h"

#include <map>
#include <set>
#include <utility>

#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/resources/page_resources.h"
#include "engine/resources/resource_limits.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"
#include "engine/syntax/pdf_number.h"

namespace QvExtract {

namespace {

// Where a stream is drawn from: the page's content (-1), somewhere outside it (0), or the
// annotation with that number. A stream is walked once for each.
using Reach = int;
constexpr Reach kContent = -1;
// A pattern, Type 3 font or soft mask reached from the content gets this reach. One reached from
// an annotation keeps that annotation's number.
constexpr Reach kOutside = 0;

// A resource text waiting to be scanned. It carries the reach and label that the streams found in
// it inherit, and below an annotation it also carries that annotation's rectangle.
struct Pending {
  std::string resources;
  Reach reach = kContent;
  std::string origin;  // what the streams below are reached through; empty in the content
  std::optional<std::array<float, 4>> rect;
};

class PageStreamWalk {
 public:
  PageStreamWalk(QvPdfDocument& doc, QvPageStreams& out) : doc_(doc), out_(out) {
    // Seeding with the content streams keeps a form that is also a content stream from being
    // appended to drawn a second time.
    for (const int num : out.drawn) listed_.insert(num);
  }

  void run(const std::string& page_resources, const std::string& page_dict) {
    pending_.push_back({page_resources, kContent, {}, std::nullopt});
    // Annotations are read before the loop, so the own resources of their appearance streams are
    // already on the stack when the loop starts.
    annotations(page_resources, page_dict);
    while (!pending_.empty()) {
      // Taking from the back makes the walk depth-first. This only affects the order in which
      // streams follow the content streams in drawn.
      Pending next = std::move(pending_.back());
      pending_.pop_back();
      // A resource text already scanned for this reach is skipped. The same text reached from
      // another annotation is scanned again, so its streams are recorded under that reach too.
      if (!read_.insert({next.resources, next.reach}).second) continue;
      // The cap counts scanned resource texts, not streams. On reaching it, the rest of the stack
      // is dropped and cut tells callers that the lists may be incomplete.
      if (++visits_ > kMaxDrawnStreamVisits) {
        out_.cut = true;
        return;
      }
      resources(next);
    }
  }

 private:
  // A stream drawn with its own resources, else with `inherited`, listed once for each
  // reach; only its own resources are walked, as the inherited ones are walked already.
  // `obj` is read here when not given.
  void draw(int num, const Pending& from, const std::string& inherited, Reach reach, const std::string& what,
            std::optional<std::array<float, 4>> rect = std::nullopt, const QvPdfObject* obj = nullptr) {
    // A stream already drawn for this reach adds nothing new. One drawn for another reach is still
    // recorded under this one.
    if (!seen_.insert({num, reach}).second) return;
    QvPdfObject read;
    // The local `read` keeps the object alive for the rest of the call when obj was not given.
    if (!obj) obj = &(read = doc_.read_obj(num));
    // Only streams are listed. A pattern entry that names a plain dictionary, for example, stops
    // here.
    if (!obj->has_stream) return;
    std::string own =
        dict_after_key(doc_, object_dict(*obj, QxDictEnd::kBracketPairs), "/Resources", QxKeyRule::kWholeName);
    // The rect is handed down through every Pending below, so a form inside an appearance stream
    // carries the annotation's /Rect too.
    Pending below{own.empty() ? inherited : std::move(own), reach, what, rect ? rect : from.rect};
    // A stream that has no /Resources of its own, or whose own text equals the inherited one, is
    // not pushed. The inherited text is already being scanned.
    const bool walk = below.resources != inherited;
    // drawn takes each number once whatever the reach, while hidden takes one entry per
    // non-content reach.
    if (listed_.insert(num).second) out_.drawn.push_back(num);
    if (reach != kContent) out_.hidden.push_back({num, what, below.resources, walk, below.rect});
    if (walk) pending_.push_back(std::move(below));
  }

  // For example, label("form /Fm1", 12, "tiling pattern /P0 (object 8)") gives "form /Fm1 (object
  // 12) inside tiling pattern /P0 (object 8)".
  static std::string label(const std::string& kind, int num, const std::string& within) {
    std::string text = kind + " (object " + std::to_string(num) + ")";
    return within.empty() ? text : text + " inside " + within;
  }

  void resources(const Pending& at) {
    const bool hidden = at.reach != kContent;
    for (const auto& [name, num] :
         parse_font_resource_entries(dict_after_key(doc_, at.resources, "/XObject", QxKeyRule::kWholeName))) {
      // The seen_ test comes first, so a form already drawn for this reach is not read again just
      // to check its /Subtype.
      if (seen_.count({num, at.reach}) ||
          parse_name_after_key(doc_.read_obj_dict(num), "/Subtype", QxKeyRule::kWholeName) != "Form") {
        continue;
      }
      // Forms in the content get an empty label because no hidden entry is made for them. That
      // label becomes the origin of what they draw, which stays empty in the content.
      draw(num, at, at.resources, at.reach, hidden ? label("form /" + name, num, at.origin) : std::string());
    }
    const Reach outside = hidden ? at.reach : kOutside;
    for (const auto& [name, num] :
         parse_font_resource_entries(dict_after_key(doc_, at.resources, "/Pattern", QxKeyRule::kWholeName))) {
      // Every pattern entry is tried, and draw drops those without a stream.
      draw(num, at, at.resources, outside, label("tiling pattern /" + name, num, at.origin));
    }
    for (const auto& entry :
         parse_font_resource_entries(dict_after_key(doc_, at.resources, "/Font", QxKeyRule::kWholeName))) {
      const std::string& name = entry.first;
      const int num = entry.second;
      // Each font is examined once per reach, even when several resource texts name it.
      if (!fonts_.insert({num, outside}).second) continue;
      const std::string font = doc_.read_obj_dict(num);
      if (parse_name_after_key(font, "/Subtype", QxKeyRule::kWholeName) != "Type3") continue;
      std::string inherited = dict_after_key(doc_, font, "/Resources", QxKeyRule::kWholeName);
      // Without its own /Resources, a Type 3 font's glyph procedures use the resources that name
      // the font. With its own, those resources are pushed for scanning and passed as the
      // inherited text, so procedures without resources of their own are not pushed again.
      if (inherited.empty()) inherited = at.resources;
      else pending_.push_back({inherited, outside, label("Type 3 font /" + name, num, at.origin), at.rect});
      // Every reference inside /CharProcs is taken as a glyph procedure.
      qx_for_each_obj_ref(dict_after_key(doc_, font, "/CharProcs", QxKeyRule::kWholeName), [&](const QxObjRef& ref) {
        const int proc = static_cast<int>(ref.num);
        draw(proc, at, inherited, outside, label("Type 3 glyph procedure of font /" + name, proc, at.origin));
      });
    }
    soft_masks(at, outside);
  }

  // Every /G that a graphics state's soft mask names, whether the state, the mask or both
  // are written inline or referenced.
  void soft_masks(const Pending& at, Reach outside) {
    const std::string states = dict_after_key(doc_, at.resources, "/ExtGState", QxKeyRule::kWholeName);
    // Every reference in the /ExtGState text is tried, so both inline and referenced states are
    // reached. A reference that leads to no group is dropped at the test below.
    qx_for_each_obj_ref(states, [&](const QxObjRef& ref) {
      const int num = static_cast<int>(ref.num);
      const QvPdfObject obj = doc_.read_obj(num);
      const std::string dict = object_dict(obj, QxDictEnd::kBracketPairs);
      // Three cases are recognised: the reference is itself the form stream (an inline mask's /G),
      // an /SMask dictionary whose /G names the group, or a graphics state whose /SMask does,
      // whether that /SMask is inline or referenced.
      int group = parse_name_after_key(dict, "/Subtype", QxKeyRule::kWholeName) == "Form" && obj.has_stream
                      ? num
                      : parse_ref_id_after_key(dict, "/G", QxKeyRule::kWholeName);
      if (group <= 0) {
        group = parse_ref_id_after_key(dict_after_key(doc_, dict, "/SMask", QxKeyRule::kWholeName), "/G",
                                       QxKeyRule::kWholeName);
      }
      if (group <= 0) return;
      // Passing obj when the reference is the group itself saves draw a second read.
      draw(group, at, at.resources, outside, label("soft mask group", group, at.origin), std::nullopt,
           group == num ? &obj : nullptr);
    });
  }

  // The normal appearances of the page's annotations, each with the /Rect it is drawn in.
  void annotations(const std::string& page_resources, const std::string& page_dict) {
    Pending page{page_resources, kContent, {}, std::nullopt};
    for (const int annot : parse_ref_array_after_key(doc_, page_dict, "/Annots", QxKeyRule::kWholeName)) {
      const std::string dict = doc_.read_obj_dict(annot);
      std::string array;
      std::optional<std::array<float, 4>> rect;
      // A /Rect that is missing, or that does not give four numbers, leaves rect empty. The
      // appearance then takes the page entry's rect, which is none.
      if (read_array_after_key(doc_, dict, "/Rect", QxKeyRule::kWholeName, array)) {
        const std::vector<double> box = read_array_numbers(array, 4);
        if (box.size() == 4) {
          rect = std::array<float, 4>{static_cast<float>(box[0]), static_cast<float>(box[1]),
                                      static_cast<float>(box[2]), static_cast<float>(box[3])};
        }
      }
      const std::string appearances = dict_after_key(doc_, dict, "/AP", QxKeyRule::kWholeName);
      const auto appearance = [&](int num) {
        draw(num, page, page_resources, annot,
             label("appearance stream", num, {}) + " of annotation object " + std::to_string(annot), rect);
      };
      // An /N that refers to a stream is the single appearance. Any other /N is a dictionary of
      // states, either referenced or written inline.
      const int normal = parse_ref_id_after_key(appearances, "/N", QxKeyRule::kWholeName);
      if (normal > 0 && doc_.read_obj(normal).has_stream) {
        appearance(normal);
        continue;
      }
      // A dictionary of appearance states, each a stream.
      std::string states;
      if (normal > 0) {
        states = doc_.read_obj_dict(normal);
      } else {
        extract_inline_dict_after_key(appearances, "/N", QxKeyRule::kWholeName, states);
      }
      // Every reference in the states dictionary is drawn as an appearance of this annotation.
      qx_for_each_obj_ref(states, [&](const QxObjRef& ref) { appearance(static_cast<int>(ref.num)); });
    }
  }

  QvPdfDocument& doc_;
  QvPageStreams& out_;
  std::vector<Pending> pending_;
  std::set<std::pair<std::string, Reach>> read_;  // resources that many streams repeat are read once
  // Streams already drawn, keyed by stream and reach.
  std::set<std::pair<int, Reach>> seen_;
  // Fonts already examined, keyed by font and reach.
  std::set<std::pair<int, Reach>> fonts_;
  // Numbers already in drawn, including the content streams it starts with.
  std::set<int> listed_;
  // Counts resource texts scanned, to compare against kMaxDrawnStreamVisits.
  size_t visits_ = 0;
};

}  // namespace

QvPageStreams page_streams(QvPdfDocument& doc, int index) {
  QvPageStreams streams;
  // drawn begins as the content streams in their order, and the walk appends after them.
  streams.drawn = doc.page_content_streams(index);
  const int page = doc.page_object_number(index);
  // A page without an object number gets an empty dictionary text, so no annotations are read.
  PageStreamWalk(doc, streams).run(find_page_resources(doc, index), page > 0 ? doc.read_obj_dict(page) : std::string());
  return streams;
}

std::vector<int> page_drawn_streams(QvPdfDocument& doc, int index) { return page_streams(doc, index).drawn; }

}  // namespace QvExtract
