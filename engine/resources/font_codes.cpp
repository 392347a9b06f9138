/*
 * Builds a font's CID CMap, codespace ranges, bytes per code and font matrix from its object, and
 * serves them through QvPageResourceCache. The cache keeps one map per value, guarded by
 * font_caches_mutex and filled through build_font_map. The code-bytes map depends on the codespace
 * cache, so it fills that cache first and then reads each font's ranges from it under the lock.
 */
#include "engine/resources/font_codes.h"

#include <algorithm>
#include <mutex>

#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/resources/font_dictionary.h"
#include "engine/resources/font_map_frame_internal.h"
#include "engine/resources/page_resource_cache.h"
#include "engine/syntax/dict_reader.h"

namespace QvExtract {

namespace {

constexpr std::array<float, 6> kIdentityMatrix{1, 0, 0, 1, 0, 0};

// Codespace ranges of the CMap stream a reference after the key names.
std::vector<QvCodeSpaceRange> codespace_of_stream_after_key(QvPdfDocument& doc, const std::string& dict,
                                                            std::string_view key) {
  const int ref = parse_ref_id_after_key(dict, key, QxKeyRule::kWholeName);
  // A missing reference, or one to an object without stream data, gives no ranges.
  if (ref <= 0) return {};
  const QvPdfObject cmap = doc.read_obj(ref);
  if (!cmap.has_stream || cmap.stream.empty()) return {};
  return parse_cmap_codespace_ranges(stream_data(doc, cmap));
}

// True only when /FontMatrix gives an array that parse_matrix_array accepts.
bool matrix_after_key(QvPdfDocument& doc, const std::string& dict, std::array<float, 6>& matrix) {
  std::string array;
  return read_array_after_key(doc, dict, "/FontMatrix", QxKeyRule::kWholeName, array) &&
         parse_matrix_array(array, matrix);
}

}  // namespace

std::shared_ptr<const QvCidCMap> build_font_cid_cmap(QvPdfDocument& doc, const QvPdfObject& font) {
  if (!is_type0_subtype(font.dict)) return nullptr;
  const int ref = parse_ref_id_after_key(font.dict, "/Encoding", QxKeyRule::kWholeName);
  if (ref > 0) {
    const QvPdfObject cmap = doc.read_obj(ref);
    // A referenced /Encoding that is no stream, or an empty one, gives null without trying the
    // name.
    if (!cmap.has_stream || cmap.stream.empty()) return nullptr;
    return std::make_shared<const QvCidCMap>(parse_cid_cmap(stream_data(doc, cmap)));
  }
  const QvCidCMap* predefined =
      load_predefined_cmap(parse_name_after_key(font.dict, "/Encoding", QxKeyRule::kWholeName));
  // Predefined CMaps live until exit: the pointer owns nothing.
  return predefined ? std::shared_ptr<const QvCidCMap>(std::shared_ptr<const void>(), predefined) : nullptr;
}

std::vector<QvCodeSpaceRange> build_font_codespace(QvPdfDocument& doc, const QvPdfObject& font) {
  // A CMap with no codespace ranges falls through to the name and /ToUnicode tests.
  if (const auto cmap = build_font_cid_cmap(doc, font); cmap && !cmap->codespace().empty()) {
    return cmap->codespace();
  }
  const std::string encoding = parse_name_after_key(font.dict, "/Encoding", QxKeyRule::kWholeName);
  // An identity encoding reads two-byte codes over the whole 16-bit range.
  if (encoding == "Identity-H" || encoding == "Identity-V") return {{2, 0x0000, 0xFFFF}};
  // The /ToUnicode CMap's ranges stand in when the encoding gives none. An absent or empty stream
  // gives empty ranges.
  return codespace_of_stream_after_key(doc, font.dict, "/ToUnicode");
}

int font_code_bytes(bool composite, const std::vector<QvCodeSpaceRange>& ranges) {
  if (!composite) return 1;
  int bytes = 2;
  // For ranges of 1 and 3 bytes this gives 3; with no ranges it gives 2.
  for (const QvCodeSpaceRange& range : ranges) bytes = std::max(bytes, range.nbytes);
  return bytes;
}

std::array<float, 6> build_font_matrix(QvPdfDocument& doc, const QvPdfObject& font) {
  std::array<float, 6> matrix = kIdentityMatrix;
  // The descendant is read only when the font itself gives no usable /FontMatrix. A font that is
  // not Type0 then keeps the identity.
  if (!matrix_after_key(doc, font.dict, matrix) && is_type0_subtype(font.dict)) {
    matrix_after_key(doc, read_first_descendant(doc, font.dict).dict, matrix);
  }
  return matrix;
}

QvFontCodespaceMap QvPageResourceCache::get_page_font_codespace_map(int index) {
  // The page's font name table is resolved first, so page and form callers share the same per-font
  // cache entries.
  return get_resources_font_codespace_map(get_page_font_name_to_id(index));
}

QvFontCodespaceMap QvPageResourceCache::get_resources_font_codespace_map(const QvFontTable& fonts) {
  return build_font_map(
      doc, fonts, font_caches_mutex, font_codespace_cache,
      [this](int, const QvPdfObject& font) -> std::optional<std::shared_ptr<const std::vector<QvCodeSpaceRange>>> {
        // Only Type0 fonts get ranges. Any other font gives no value to build_font_map.
        if (!is_type0_subtype(font.dict)) return std::nullopt;
        return std::make_shared<const std::vector<QvCodeSpaceRange>>(build_font_codespace(doc, font));
      });
}

QvFontCodeBytesMap QvPageResourceCache::get_page_font_code_bytes_map(int index) {
  return get_resources_font_code_bytes_map(get_page_font_name_to_id(index));
}

QvFontCodeBytesMap QvPageResourceCache::get_resources_font_code_bytes_map(const QvFontTable& fonts) {
  get_resources_font_codespace_map(fonts);  // every Type0 font of the table has its ranges cached now
  return build_font_map(doc, fonts, font_caches_mutex, font_code_bytes_cache, [this](int num, const QvPdfObject& font) {
    const bool composite = is_type0_font_dict(font.dict);
    std::shared_ptr<const std::vector<QvCodeSpaceRange>> ranges;
    {
      // The lock is held only to copy the shared pointer, because the ranges it points to are
      // const.
      std::scoped_lock lock(font_caches_mutex);
      const auto cached = font_codespace_cache.find(num);
      if (cached != font_codespace_cache.end()) ranges = cached->second;
    }
    // A font that passes the loose composite test but is not /Subtype /Type0, or that has no
    // cached ranges, gets 2; a simple font gets 1. For example, a TrueType dictionary with
    // /Encoding /Identity-H gives 2.
    if (!composite || !is_type0_subtype(font.dict) || !ranges) return font_code_bytes(composite, {});
    return font_code_bytes(true, *ranges);
  });
}

QvFontMatrixMap QvPageResourceCache::get_page_font_matrix_map(int index) {
  return get_resources_font_matrix_map(get_page_font_name_to_id(index));
}

QvFontMatrixMap QvPageResourceCache::get_resources_font_matrix_map(const QvFontTable& fonts) {
  // A font without its own usable matrix is cached with the identity or its descendant's matrix.
  return build_font_map(doc, fonts, font_caches_mutex, font_matrix_cache,
                        [this](int, const QvPdfObject& font) { return build_font_matrix(doc, font); });
}

}  // namespace QvExtract
