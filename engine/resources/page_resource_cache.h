#pragma once
// The page-resource builders of a document and the caches they fill: one object per
// document, attached to it on first use and living as long as it. Builders take the
// document's objects through QvPdfDocument and keep what they derive from them here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/document/document.h"
#include "engine/resources/font_entry_slots.h"
#include "engine/resources/font_records.h"

namespace QvExtract {

struct QvCidToGidMap;

class QvPageResourceCache final : public QvDocumentAttachment {
 public:
  explicit QvPageResourceCache(QvPdfDocument& document) : doc(document) {}
  QvPageResourceCache(const QvPageResourceCache&) = delete;
  QvPageResourceCache& operator=(const QvPageResourceCache&) = delete;

  // Per-page maps, keyed by resource name. A font's value is built without
  // `font_caches_mutex` held and published under it (the first value published stays), so
  // that fonts build in parallel. The get_resources_* maps are the same for the font table of any resources
  // dictionary (a form's: resource name to font object number): every font object gets the
  // value the page builders cache for it, whoever meets it first. Each group's bodies are in
  // the file named above it.
  // font_unicode.cpp
  QvFontUnicodeMap get_page_font_unicode_map(int index);
  QvFontUnicodeMap get_resources_font_unicode_map(const std::map<std::string, int>& fonts);
  // The cached Unicode map of a font object; null while no page has built it.
  std::shared_ptr<const QvCodeToUnicodeMap> get_font_unicode_map_by_id(int font_id);
  // A copy of the font object's cached Unicode map completed from the symbolic-font table its
  // /BaseFont names; null while no page has built the map. The cached map, which callers may
  // hold already, stays: a font's values depend on the font object alone, not on this call.
  std::shared_ptr<const QvCodeToUnicodeMap> font_unicode_map_with_symbolic_table(int font_id);
  // font_widths.cpp
  QvFontWidthMap get_page_font_width_map(int index);
  QvFontW2Map get_page_font_w2_map(int index);
  QvFontWidthMap get_resources_font_width_map(const std::map<std::string, int>& fonts);
  QvFontW2Map get_resources_font_w2_map(const std::map<std::string, int>& fonts);
  // font_codes.cpp
  QvFontCodeBytesMap get_page_font_code_bytes_map(int index);
  QvFontCodespaceMap get_page_font_codespace_map(int index);
  QvFontMatrixMap get_page_font_matrix_map(int index);
  QvFontCodeBytesMap get_resources_font_code_bytes_map(const std::map<std::string, int>& fonts);
  QvFontCodespaceMap get_resources_font_codespace_map(const std::map<std::string, int>& fonts);
  QvFontMatrixMap get_resources_font_matrix_map(const std::map<std::string, int>& fonts);
  // font_vertical_metrics.cpp
  QvFontVerticalMetricsMap get_page_font_vertical_metrics_map(int index);
  QvFontVerticalMetricsMap get_resources_font_vertical_metrics_map(const std::map<std::string, int>& fonts);
  // form_xobject_map.cpp
  std::shared_ptr<const std::unordered_map<std::string, QvFormXObject>> get_page_form_xobject_map(int index);
  // color_space_map.cpp
  std::unordered_map<std::string, QvColorSpaceDef> get_page_color_space_map(int index);
  // page_resources.cpp
  std::map<std::string, int> get_page_font_name_to_id(int index);
  // font_source.cpp
  // Every per-font value of one font object, built (and cached) as the maps above build it,
  // once; a finished entry is found without taking a lock. A caller whose font another
  // thread is building first builds the fonts of `neighbours` (its font table) that nobody
  // has started, then waits for that build. The entry is kept for the document's life.
  const QvFontEntry* get_font_entry(int font_id, const std::map<std::string, int>& neighbours);

  // Font programs, for callers of the engine (the page builders take the same steps with
  // their own program order); in font_program_operations.cpp. The program stream of a font
  // or of its first descendant as stored, not decoded: /FontFile2, else /FontFile3, else
  // /FontFile; empty when none.
  std::vector<uint8_t> get_embedded_font_stream(int font_id);
  // A composite font's first descendant into `out` (cleared first); false for a simple font.
  bool resolve_type0_descendant_font(const QvPdfObject& font, QvPdfObject& out);
  // The font's /FontDescriptor dictionary, else its descendant's, into `out`.
  bool resolve_font_descriptor_dict(const QvPdfObject& font, std::string& out);
  // A composite font's /CIDToGIDMap: /Identity, or a stream of an even number of bytes. Not
  // present otherwise, also when the key is absent.
  QvCidToGidMap load_cid_to_gid_map(const QvPdfObject& font);

 private:
  // Every per-font value of the font object, each through its map builder (get_font_entry).
  QvFontEntry build_font_entry(int font_id);
  void build_font_entry_once(QvFontEntrySlots::Slot& slot);
  void build_unstarted_font_entries(const std::map<std::string, int>& fonts, const QvFontEntrySlots::Slot& awaited);

  QvPdfDocument& doc;

  // Locks of the caches. A thread holding one takes only the locks listed after it (and the
  // document's, which come after all of these: document.h), and builds no value with it held.
  //   lock                guards                                       may then take
  //   font_caches_mutex   the seven per-font caches below; held while  the document's
  //   (recursive)         a font program is read
  //                       (get_embedded_font_stream)
  //   shared_font_mutex   shared_font_values                           nothing
  //   form_map_mutex      the two form map caches, cached_form_records nothing
  //   form_content_mutex  form_content_cache                           nothing
  //   the font slots'     adding a slot to font_entry_slots (a built   nothing
  //   add mutex           entry is found and published without it)
  // Two threads that build the same value both build it; the first published stays.
  //
  // Every per-font value is a function of the font object alone, whoever meets it first (the
  // get_resources_font_*_map members build the same maps for any font table, and the form
  // walker takes a form's fonts from them). That lets the builders hold no lock for their
  // whole run, with every output the same:
  // - a per-font builder (the build_font_map frame) holds font_caches_mutex only to look a
  //   font's value up and to publish it, and builds it with the lock released: different
  //   fonts build in parallel; when two threads build one font, the value published first
  //   stays (both are equal);
  // - get_font_entry builds all of one font object's values once and hands the same entry to
  //   every later caller, who finds it with no lock taken (a slot per font object, added
  //   under the slots' add mutex held only to add it, and claimed by the one thread that
  //   builds its entry); a caller whose font another thread is building first builds the
  //   fonts of its own font table that nobody has started, then waits, so a page's fonts
  //   build in parallel (while workers would wait, fonts the page lists but does not show may
  //   be built);
  // - a font's widths are measured with the font's Unicode map as cached for it, not one
  //   built again for them;
  // - a page's font table and colour-space map, which read the page's objects and fill no
  //   cache, take no lock;
  // - a page's form map is walked with no lock held: form_map_mutex and form_content_mutex
  //   are held only to look up and to publish, so pages walk their forms in parallel; when
  //   two threads walk the same page, resources or form, what is published first stays (both
  //   are equal, a function of the page's and forms' objects alone), and every bound of the
  //   walk is as before.
  std::recursive_mutex font_caches_mutex;
  std::unordered_map<int, std::shared_ptr<const QvCodeToUnicodeMap>> font_unicode_cache;
  std::unordered_map<int, std::shared_ptr<const QvFontWidths>> font_width_cache;
  std::unordered_map<int, int> font_code_bytes_cache;
  std::unordered_map<int, std::shared_ptr<const std::vector<QvCodeSpaceRange>>> font_codespace_cache;
  std::unordered_map<int, std::array<float, 6>> font_matrix_cache;
  std::unordered_map<int, QvFontVerticalMetrics> font_vertical_metrics_cache;
  std::unordered_map<int, std::shared_ptr<const std::unordered_map<int, QvW2Metrics>>> font_w2_cache;
  // The values that fonts naming one font alike share, by their key (shared_font_values.h).
  std::mutex shared_font_mutex;
  std::unordered_map<std::string, QvSharedFontValues> shared_font_values;
  // One entry per font object get_font_entry was asked for, built once.
  QvFontEntrySlots font_entry_slots;
  // Decoded form content, shared by the form walks.
  std::mutex form_content_mutex;
  std::unordered_map<int, std::shared_ptr<const std::vector<uint8_t>>> form_content_cache;
  // The form maps built so far.
  std::mutex form_map_mutex;
  std::unordered_map<int, std::shared_ptr<const std::unordered_map<std::string, QvFormXObject>>> page_form_map_cache;
  std::unordered_map<std::string, std::shared_ptr<const std::unordered_map<std::string, QvFormXObject>>>
      resources_form_map_cache;
  // Records held by the two form map caches above (see kMaxCachedFormRecords).
  size_t cached_form_records = 0;
};

// The page-resource caches of `doc`, made on first use.
QvPageResourceCache& page_resource_cache(QvPdfDocument& doc);

}  // namespace QvExtract
