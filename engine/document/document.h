#pragma once
// One open PDF: the bytes it reads, the cross-reference index that locates objects in
// them, the objects read so far, the page list, and the writing of updates. Made only by the
// factories `open` and `open_from_memory`; shared by every thread that works on the
// document. The page-resource caches are engine/resources/page_resource_cache.h.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/document/object_resolver.h"
#include "engine/document/page_geometry.h"
#include "engine/document/pdf_object.h"
#include "engine/document/work_budget.h"
#include "engine/document/writers/stream_copies.h"

namespace QvExtract {

struct QvCarriedEntry;
class QvIncrementalUpdate;
struct QvSupersededStreams;

// A page's content as get_page_content joins it, and whether all of it was read: false when
// /Contents names no stream, or a stream's filters failed (its raw bytes are joined instead),
// or the content passed the page's decoding cap (`cut`: it holds what came before).
struct QvPageContent {
  std::vector<uint8_t> bytes;
  bool complete = true;
  bool cut = false;
};

// Page-tree shapes that other readers number differently from the page list, which lists
// each page once and skips an object that is neither a page nor a node: a kid without /Type
// and without /Kids (which they take for a page), and a page or node that the tree leads to
// twice (which they list again).
enum class QvPageTreeShape { kPlain, kUntypedKid, kRepeatedKid };

class QvPdfDocument;

// Something a higher layer attaches to a document (see QvPdfDocument::attachment).
class QvDocumentAttachment {
 public:
  virtual ~QvDocumentAttachment() = default;
};

// The key a document's attachment is kept under: one object per kind, defined by the layer
// that attaches it, the kind in its type and `make` giving a document its attachment.
template <class Kind>
struct QvAttachmentKey {
  static_assert(std::is_base_of_v<QvDocumentAttachment, Kind>);
  std::unique_ptr<Kind> (*make)(QvPdfDocument& doc);
};

// The streams that a page of some revision of the file draws (by its index in that
// revision's page list): what a wipe looks for in each revision.
using QvDrawnStreams = std::function<std::vector<int>(QvPdfDocument& revision, int page_index)>;

class QvPdfDocument : public QvObjectResolver {
  struct Key {
    explicit Key() = default;
  };

 public:
  explicit QvPdfDocument(Key) {}
  QvPdfDocument(const QvPdfDocument&) = delete;
  QvPdfDocument& operator=(const QvPdfDocument&) = delete;

  // Reads the file whole: later changes to it are not seen. Null only when the path is not
  // a regular file that can be read; any content, damaged or empty, opens.
  static std::shared_ptr<QvPdfDocument> open(const std::string& path);
  // Opens the bytes, which it keeps (a copy unless moved in). Never null.
  static std::shared_ptr<QvPdfDocument> open_from_memory(std::vector<uint8_t> bytes);
  // The bytes the document reads: the file's as they were at opening, or the caller's.
  std::span<const uint8_t> source_bytes() const { return {data, size}; }

  // The object with that number: from the cache, at its byte offset, or out of its object
  // stream. Never fails: an unreadable object is the empty object for the number.
  QvPdfObject read_obj(int num);
  // The same object as the document holds it, not copied.
  std::shared_ptr<const QvPdfObject> read_shared_obj(int num) { return object(num); }
  // object_dict(read_obj(num), QxDictEnd::kBracketPairs) (dict_reader_objects.h): its dictionary
  // text, or the first dictionary of its body when it has none, without copying the rest of
  // the object.
  std::string read_obj_dict(int num);

  // Pages: the page-tree list, or the fallback list of text-like streams when the tree
  // gives no page.
  int count_pages() const;
  QvPageTreeShape page_tree_shape() const { return tree_shape; }
  // Object number of the page at `index` of the page-tree list; 0 outside it (fallback
  // pages are bare streams without a page object).
  int page_object_number(int index) const {
    return index >= 0 && static_cast<size_t>(index) < pages.size() ? pages[static_cast<size_t>(index)] : 0;
  }
  // The page's content streams decoded and joined, each followed by a line feed (a
  // fallback page: its one stream, decoded). Empty for an index out of range.
  std::vector<uint8_t> get_page_content(int index);
  QvPageContent read_page_content(int index);
  // The content streams of the page at `index` of the page-tree list, in reading order;
  // empty outside it.
  std::vector<int> page_content_streams(int index);
  // Boxes and rotation of a page-tree page, inherited through /Parent; defaults otherwise.
  QvPageGeometry get_page_geometry(int index);
  // Caches live as long as the document: nothing to clear.
  void clear_page_cache();
  // Size in bytes of what the document was opened from.
  uint64_t file_size() const { return size; }
  // True when the cross-reference data names /Encrypt (nothing is decrypted).
  bool is_encrypted() const { return encrypted; }
  // Object number of the catalog that opening found; not positive when there is none.
  int root_object() const { return root_id; }
  // Bytes of work the document has done on its own account so far (see QvWorkBudget).
  uint64_t work_done() const { return work_budget.spent(); }

  // Incremental updates: the bytes the document was opened from, unchanged, followed by
  // the new objects, a cross-reference section for them and a trailer chained to the
  // previous one, which hands on its /ID and /Info. The document itself is left as it was
  // opened. An encrypted document is never written.
  //
  // New content streams for pages (by index into the page list; stored unfiltered) and
  // new data for existing streams (by object number). Empty when nothing was written.
  std::vector<uint8_t> save_multiple_pages_content_incremental_to_bytes(
      const std::map<int, std::vector<uint8_t>>& page_contents,
      const std::map<int, std::vector<uint8_t>>& replaced_streams);
  // The same update laid out, to be written where the caller says, with the `copies` (whose
  // new numbers lie above get_max_obj_id()); it views the contents, streams and copies,
  // which must outlive it.
  QvIncrementalUpdate multiple_pages_content_update(const std::map<int, std::vector<uint8_t>>& page_contents,
                                                    const std::map<int, std::vector<uint8_t>>& replaced_streams,
                                                    const QvStreamCopies& copies = {});
  // The same bytes written to `path` as a whole (see write_file_atomically); also over
  // the document's own source file. False when nothing was written.
  bool save_multiple_pages_content_incremental(const std::map<int, std::vector<uint8_t>>& page_contents,
                                               const std::string& path,
                                               const std::map<int, std::vector<uint8_t>>& replaced_streams);
  // Wipes, in `update` (the bytes the page-content writer made of these pages and streams),
  // what the update supersedes, so that no earlier revision of the file still holds it: the
  // data of the streams listed below is overwritten in place with as many spaces (offsets
  // stay valid), from its start to the "endstream" that readers end it at, and their /Filter
  // and /DecodeParms the same way, so that each reads as an empty unfiltered stream:
  // - every revision the bytes hold of each replaced stream and of each content stream the
  //   written pages show now, wherever its header stands;
  // - in each revision of the file (see revision_sections), the streams that `drawn` names
  //   for that revision's pages at the written pages' indexes or with their object numbers
  //   (their content streams when `drawn` is empty).
  // Spared is every stream revision that the file after the update still reads: the one an
  // object's offset leads to whose header names it, when the trailer reaches that object
  // through references (not through the /Contents of written pages) and the update does not
  // replace it; and so is every object it still reads and every cross-reference section
  // that lies in data readers end at a later "endstream" than the stream's own. False, with
  // `update` partly wiped and not to be used, when the work this takes passes what a
  // document may do (see QvWorkBudget): each call has a budget of its own, and the reading
  // of other calls is left as it was. False, and nothing done, when `update` is shorter than
  // the source, or when such an object lies inside the data as this reader ends it.
  bool wipe_superseded_streams(std::vector<uint8_t>& update, const std::map<int, std::vector<uint8_t>>& page_contents,
                               const std::map<int, std::vector<uint8_t>>& replaced_streams,
                               const QvDrawnStreams& drawn);
  // The same wipe in two steps: what it overwrites, found for the pages at `page_indexes`
  // and the streams `replaced_streams` before the update is written, and then overwritten in
  // the update that writes exactly those (false as above).
  // An update that writes `copies` is read through the /Resources values they give.
  QvSupersededStreams find_superseded_streams(const std::set<int>& page_indexes, const std::set<int>& replaced_streams,
                                              const QvDrawnStreams& drawn, const QvStreamCopies& copies = {});
  bool wipe_superseded_streams(std::span<uint8_t> update, const QvSupersededStreams& superseded);
  bool save_page_content_incremental(int index, const std::vector<uint8_t>& content, const std::string& path);
  // The highest object number in use or named by a reference anywhere in the file (never
  // negative): callers number new objects after it.
  int get_max_obj_id();
  // Makes the scans of the whole file that an update and its wipe make once (the highest
  // number a reference names, the objects the trailer reaches), so that a caller can run
  // them beside other work.
  void scan_for_update();
  // Why no incremental update can be added to the file, as a message for the caller (no
  // cross-reference section to chain it to, no catalog, no page tree); empty when one can.
  std::string update_obstacle();
  // Why the page at `index` cannot be written back with new content so that it reads as it
  // does now (see copy_page_dict), as a message for the caller; empty when it can or the
  // index names no page. The page-content writers write no update with such a page.
  std::string page_copy_obstacle(int index);
  // Complete object texts ("N G obj ... endobj"), written unchanged: replacements of
  // existing objects and new objects (these count towards /Size). A previous
  // cross-reference stream is also named by /XRefStm.
  std::vector<uint8_t> save_incremental_update(const std::map<int, std::string>& changed_objects,
                                               const std::map<int, std::string>& new_objects);

  static bool has_flate_filter(const std::string& dict);
  // True when the first "/Page" after the first "/Type" is not "/Pages".
  static bool is_page_object(const std::string& dict);
  // "BT", "ET" and a text operator within the first 4096 bytes.
  static bool looks_like_text_content_stream(const std::vector<uint8_t>& data);

  // The object that `key` makes on the first call, kept as long as the document and
  // returned by every later call: how a higher layer keeps what it derives from the
  // document's objects (engine/resources/ keeps its page-resource caches there). The slot
  // is the first key's: a call with another key throws std::logic_error rather than hand the
  // attachment out as a kind it is not.
  template <class Kind>
  Kind& attachment(const QvAttachmentKey<Kind>& key) {
    return static_cast<Kind&>(attachment_under(&key, [&key](QvPdfDocument& doc) { return key.make(doc); }));
  }

 private:
  friend class QvXrefReader;

  // The attachment made under `key`, `make` making it on the first call; std::logic_error when
  // it was made under another key.
  QvDocumentAttachment& attachment_under(const void* key,
                                         const std::function<std::unique_ptr<QvDocumentAttachment>(QvPdfDocument&)>& make);

  // For the stream filters: read_obj_dict and read_obj's body.
  std::string resolved_dict(int num) override;
  std::string resolved_body(int num) override;

  using ObjectPtr = std::shared_ptr<const QvPdfObject>;

  void open_common();
  std::string_view bytes() const { return {reinterpret_cast<const char*>(data), size}; }

  void parse_xref();
  // The catalog from the last "trailer" section, else from the first "/Root" anywhere;
  // only when none is known yet.
  void ensure_root_object();
  // The offset after the last "startxref" that is followed by a non-negative number; -1.
  static int64_t find_prev_startxref(std::string_view text);
  // Steps shared by the page-content writers once their own checks have passed.
  QvIncrementalUpdate page_content_update(const std::map<int, std::vector<uint8_t>>& page_contents,
                                          const std::map<int, std::vector<uint8_t>>& replaced_streams,
                                          const QvStreamCopies& copies = {});
  int highest_referenced_number();
  // The objects an update must list again so that its section alone indexes the file;
  // empty unless the index came from the repair scan.
  std::vector<QvCarriedEntry> carried_entries() const;

  // An object at a byte offset as views into the bytes, nothing copied: what
  // read_obj_from_offset copies out. The bytes it walks are taken from the work budget; past
  // the budget, the view is empty.
  struct ObjectView {
    int num = 0;
    int gen = 0;
    std::string_view dict;
    std::string_view body;
    std::span<const uint8_t> stream;
    bool has_stream = false;
  };

  ObjectPtr object(int num);
  // The object read earlier at `offset` when reading it for `num` would give the same one;
  // null otherwise. Called with `objects_by_offset_mutex` held.
  ObjectPtr shared_object_at(size_t offset, int num) const;
  // True when reading the object at an offset for `num` gives what reading it for
  // `first_num` gave: only a /Length that refers to either number tells them apart.
  static bool reads_alike(std::string_view dict, int first_num, int num);
  ObjectView view_obj_at_offset(int num, size_t offset);
  ObjectView view_obj_at_offset(int num, size_t offset, QvWorkBudget& budget);
  QvPdfObject read_obj_from_offset(int num, size_t offset);
  QvPdfObject read_obj_from_objstm(int num);
  QvPdfObject read_obj_from_objstm(int num, QvWorkBudget& budget);
  void load_objstm(int stream_id);
  int resolve_length(std::string_view dict, int num);

  void find_pages();
  void collect_page_nodes(int root);
  void build_fallback_pages_from_streams();
  std::vector<int> collect_content_refs(const std::vector<int>& initial);
  // The streams the /Contents of a page dictionary names, in reading order; nullopt when
  // it has no /Contents that names an object.
  std::optional<std::vector<int>> content_streams_of(const std::string& page_dict);

  // One revision of a stream object in the bytes: where its header's "obj" keyword, its
  // dictionary and its data as readers take it are (offsets into the bytes).
  struct ObjectRevision {
    int num = 0;
    size_t keyword = 0;
    size_t dict_begin = 0, dict_end = 0;
    size_t data_begin = 0, data_end = 0;
    size_t own_data_end = 0;  // where this reader ends the data, at or before `data_end`
  };
  std::optional<ObjectRevision> stream_revision(const ObjectView& view, size_t keyword, QvWorkBudget& budget) const;
  // Every revision of the numbered stream objects, in byte order: each header found where
  // it stands, the data of every stream passed over, so that no header inside stream data
  // counts.
  std::vector<ObjectRevision> object_revisions(const std::unordered_set<int>& nums, QvWorkBudget& budget);
  // The cross-reference sections that end a revision of the file: every section the index
  // was read from, and every offset a "startxref" anywhere in the bytes names.
  std::set<uint64_t> revision_sections() const;
  // The revision that the section at `section` ends, as a reader that cuts the file after it
  // reads it: the index of that section's chain alone (no repair scan) and its page tree (no
  // fallback pages), over these bytes (no copy: it must not outlive this document), with a
  // work budget of `budget` bytes.
  std::shared_ptr<QvPdfDocument> open_revision(uint64_t section, uint64_t budget) const;
  // The objects that the trailer's /Root and /Info reach through references, not through
  // the /Contents of pages; found once, with a budget of its own; null when that ran out.
  std::shared_ptr<const std::unordered_set<int>> reachable_objects();
  // The same walk, with the texts of `rewritten` (by object number, new ones included) read
  // in place of the file's; not kept.
  std::shared_ptr<const std::unordered_set<int>> reachable_objects(const std::map<int, std::string>& rewritten);
  // The texts that an update writing `copies` gives the objects whose references change.
  std::map<int, std::string> rewritten_texts(const QvStreamCopies& copies);
  // The boxes and rotation a page-tree node has itself, and those that it has or inherits
  // through its /Parent chain (nearest first).
  struct InheritedGeometry {
    std::optional<Rect> media;
    std::optional<Rect> crop;
    std::optional<int> rotate;
  };
  InheritedGeometry own_geometry(const std::string& dict);
  InheritedGeometry inherited_geometry(int num);
  // The stream of the object decoded, or its raw bytes when decoding gives nothing.
  std::vector<uint8_t> decoded_stream(const QvPdfObject& obj);
  // The same for a stream the document reads on its own account (cross-reference and object
  // streams): the work budget pays for the copy and the decoding; empty past it. `parms_doc`
  // resolves indirect decode parameters.
  std::vector<uint8_t> decoded_own_stream(const ObjectView& view, QvPdfDocument* parms_doc);

  const uint8_t* data = nullptr;  // `owned_bytes`, or a revision's parent's
  size_t size = 0;
  std::vector<uint8_t> owned_bytes;  // the file read whole, or the caller's bytes
  std::map<int, size_t> xref_offsets;
  std::vector<uint64_t> xref_sections;  // where the sections the index was read from begin
  std::atomic<int> root_id{0};
  std::vector<int> pages;
  std::vector<int> fallback_pages;
  QvPageTreeShape tree_shape = QvPageTreeShape::kPlain;
  bool encrypted = false;
  // True when the index came from the repair scan: no cross-reference data was usable.
  bool xref_repaired = false;
  // What the document reads and decodes beyond what its callers ask for: objects walked and
  // copied out of the bytes, cross-reference and object streams decoded, fallback pages tested.
  // Set when the bytes are in place.
  QvWorkBudget work_budget;
  // The largest number a reference in the file names, found once (see get_max_obj_id).
  std::once_flag references_scanned;
  int highest_referenced = 0;
  std::once_flag reachable_walked;
  std::shared_ptr<const std::unordered_set<int>> reachable;

  // Locks of the document. A thread holding one takes only the locks listed after it, and
  // only in this order; the page-resource caches (engine/resources/page_resource_cache.h) take
  // theirs before any of these, and the document never waits for one of theirs.
  //   lock                      guards                                 may then take
  //   root_geometry_load_mutex  root_id's publication, the inherited   objstm_mutex, a shard,
  //   (recursive)               geometry cache; held across an object  objects_by_offset_mutex
  //                             stream's load, so that loads run one
  //                             at a time and one that resolves an
  //                             indirect /Length loads nested in it
  //   objstm_mutex              object_streams, compressed_objects,    a shard,
  //   (recursive)               attempted_object_streams               objects_by_offset_mutex
  //   a shard's mutex           that shard's objects                   nothing
  //   objects_by_offset_mutex   objects_by_offset                      nothing
  // No lock is held while an object is read: it is read, then published under its shard's
  // mutex (the first published stays, both being equal), so a lookup never waits for a
  // reader, and a page-resource builder holding one of the caches' locks never keeps a
  // worker from reading an object.
  std::recursive_mutex root_geometry_load_mutex;
  std::recursive_mutex objstm_mutex;
  std::map<int, QvObjectStream> object_streams;
  std::map<int, QvCompressedObjectRef> compressed_objects;
  // Object streams whose load has begun: each is loaded at most once, so that a stream
  // that reaches itself through its /Length or decode parameters, or that fails to load,
  // is not decoded again for every lookup (a branching chain of them would take forever).
  std::unordered_set<int> attempted_object_streams;

  // The objects read so far, in shards by number, so that lookups of different objects
  // seldom wait for each other.
  struct ObjectCacheShard {
    std::mutex mutex;
    std::unordered_map<int, ObjectPtr> objects;
  };
  static constexpr size_t kObjectCacheShards = 64;
  std::array<ObjectCacheShard, kObjectCacheShards> object_cache;
  // Objects read at a byte offset, with the number each was first read for: the numbers an
  // index points at one place share that object instead of a copy each.
  std::mutex objects_by_offset_mutex;
  std::unordered_map<size_t, std::pair<int, ObjectPtr>> objects_by_offset;
  // What each page-tree node walked so far inherits: pages that share ancestors walk them once.
  std::unordered_map<int, InheritedGeometry> inherited_geometry_cache;
  // What a higher layer attached (see attachment), made once, and the key it was made under.
  std::once_flag attachment_made;
  std::unique_ptr<QvDocumentAttachment> attached;
  const void* attached_key = nullptr;
};

}  // namespace QvExtract
