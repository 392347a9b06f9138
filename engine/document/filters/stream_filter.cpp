/*
 * Turns a stream dictionary's text into its chain of filters with their decode parameters. /Filter
 * is read as a name or an array of names, and when that gives none, an indirect /Filter is
 * resolved through the resolver and read the same way. /DecodeParms or /DP is read into one string
 * per entry, with indirect entries resolved, and read_stream_filters pairs the entries with the
 * filters by position before parse_decode_parms fills in each filter's numbers.
 */
#include "engine/document/filters/stream_filter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"

namespace QvExtract {

namespace {

// Position after the first "/Filter" or "/DP" that is a whole name; npos when none.
size_t find_key_end(std::string_view text, std::string_view key) {
  const size_t at = find_key(text, key, QxKeyRule::kWholeName);
  return at == std::string_view::npos ? at : qx_key_end(text, at, key);
}

std::string expand_filter_name(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kAbbreviations{{
      {"Fl", "FlateDecode"},
      {"LZW", "LZWDecode"},
      {"AHx", "ASCIIHexDecode"},
      {"A85", "ASCII85Decode"},
      {"RL", "RunLengthDecode"},
      {"CCF", "CCITTFaxDecode"},
      {"DCT", "DCTDecode"},
  }};
  // Only an exact match expands, so "Fl" gives "FlateDecode" while other names, known or not, stay
  // as written.
  for (const auto& [shortName, full] : kAbbreviations) {
    if (name == shortName) return std::string(full);
  }
  return std::string(name);
}

std::string read_filter_name(std::string_view text, size_t& pos) {
  if (pos >= text.size() || text[pos] != '/') return {};
  size_t end = pos + 1;
  while (!qx_ends_name(text, end)) ++end;
  const std::string_view name = text.substr(pos + 1, end - pos - 1);
  pos = end;
  // The name is decoded before the abbreviation lookup; a bare slash gives an empty name, which
  // callers skip.
  return name.empty() ? std::string() : expand_filter_name(qx_decode_name(name));
}

std::vector<std::string> read_filter_names(std::string_view dict) {
  std::vector<std::string> names;
  const size_t key = find_key_end(dict, "/Filter");
  if (key == std::string_view::npos) return names;
  size_t pos = qx_skip_space(dict, key);
  if (pos >= dict.size()) return names;
  // Only a direct name or array is read here; a reference or any other value gives no names.
  if (dict[pos] == '/') {
    std::string name = read_filter_name(dict, pos);
    if (!name.empty()) names.push_back(std::move(name));
  } else if (dict[pos] == '[') {
    ++pos;
    while (true) {
      pos = qx_skip_space(dict, pos);
      if (pos >= dict.size() || dict[pos] == ']') break;
      std::string name = read_filter_name(dict, pos);
      // Bytes that start no name are stepped over one at a time, so other tokens in the array are
      // ignored.
      if (name.empty()) {
        ++pos;
      } else {
        names.push_back(std::move(name));
      }
    }
  }
  return names;
}

// The balanced dictionary that starts at `pos`; empty when there is none or it never closes.
std::string_view extract_dict_at(std::string_view text, size_t pos, size_t& end) {
  const size_t close = dict_end(text, pos, QxDictEnd::kBracketPairs);
  if (close == std::string_view::npos) return {};
  end = close;
  return text.substr(pos, close - pos);
}

// "N G R" at `pos`: its object number, moving `pos` past the R; nullopt (pos unchanged)
// otherwise.
std::optional<int64_t> parse_ref_at(std::string_view text, size_t& pos) {
  const std::optional<QxObjRef> ref = qx_read_obj_ref(text, pos);
  if (!ref) return std::nullopt;
  pos = ref->end;
  return ref->num;
}

std::string resolve_parms_ref(int64_t num, QvObjectResolver* objects) {
  // An object number outside 1 to INT_MAX, or no resolver, gives an empty entry, which keeps the
  // defaults.
  if (num < 1 || num > std::numeric_limits<int>::max() || !objects) return {};
  return objects->resolved_dict(static_cast<int>(num));
}

size_t find_parms_value(std::string_view dict) {
  // /DecodeParms is looked for first; /DP is read only when it is absent.
  const size_t key = qx_find_name_prefix(dict, "/DecodeParms");
  if (key != std::string_view::npos) return qx_key_end(dict, key, "/DecodeParms");
  return find_key_end(dict, "/DP");
}

std::vector<std::string> read_parms_array(std::string_view dict, size_t pos, QvObjectResolver* objects) {
  std::vector<std::string> parms;
  ++pos;
  // Each element adds one entry, keeping entries in step with their filters: a dictionary, the
  // resolved dictionary of a reference, or an empty string for null or an unreadable token.
  while (pos < dict.size() && dict[pos] != ']') {
    pos = qx_skip_space(dict, pos);
    if (pos >= dict.size() || dict[pos] == ']') break;
    if (dict[pos] == '<' && dict.compare(pos, 2, "<<") == 0) {
      size_t end = pos;
      const std::string_view entry = extract_dict_at(dict, pos, end);
      // An unclosed dictionary ends the array, keeping the entries read before it.
      if (entry.empty()) break;
      parms.emplace_back(entry);
      pos = end;
    } else if (dict.compare(pos, 4, "null") == 0) {
      parms.emplace_back();
      pos += 4;
    } else if (const std::optional<int64_t> ref = parse_ref_at(dict, pos)) {
      parms.push_back(resolve_parms_ref(*ref, objects));
    } else {
      parms.emplace_back();
      while (pos < dict.size() && !qx_is_space(static_cast<unsigned char>(dict[pos])) && dict[pos] != ']') ++pos;
    }
  }
  return parms;
}

std::vector<std::string> read_parms(std::string_view dict, QvObjectResolver* objects) {
  size_t pos = find_parms_value(dict);
  if (pos == std::string_view::npos) return {};
  while (pos < dict.size() && qx_is_plain_space(static_cast<unsigned char>(dict[pos]))) ++pos;
  if (pos >= dict.size()) return {};
  if (dict.compare(pos, 2, "<<") == 0) {
    size_t end = pos;
    const std::string_view entry = extract_dict_at(dict, pos, end);
    if (entry.empty()) return {};
    // A single dictionary is one entry, which read_stream_filters gives to the first filter.
    return {std::string(entry)};
  }
  if (dict[pos] == '[') return read_parms_array(dict, pos, objects);
  if (const std::optional<int64_t> ref = parse_ref_at(dict, pos)) return {resolve_parms_ref(*ref, objects)};
  // Any other value (a name, null, a number) is one empty entry, so the first filter keeps its
  // defaults.
  return {std::string()};
}

// The name or array of filters that an indirect /Filter refers to; empty when the value is
// not a reference or `objects` is null. Readers follow it like any other value.
std::string filter_object_text(std::string_view dict, QvObjectResolver* objects) {
  size_t pos = find_key_end(dict, "/Filter");
  if (pos == std::string_view::npos || !objects) return {};
  pos = qx_skip_space(dict, pos);
  const std::optional<int64_t> ref = parse_ref_at(dict, pos);
  if (!ref || *ref < 1 || *ref > std::numeric_limits<int>::max()) return {};
  // read_stream_filters reads this text after a "/Filter " prefix, so a resolved name or array
  // goes through the same reader.
  return objects->resolved_body(static_cast<int>(*ref));
}

// The five decode parameters of one /DecodeParms entry; an empty entry keeps the defaults.
// Each by its key's first occurrence, as the document model reads its keys.
void parse_decode_parms(const std::string& parms, QvStreamFilter& filter) {
  if (parms.empty()) return;
  filter.predictor = parse_low32_int_after_key(parms, "/Predictor", QxKeyRule::kFirstOccurrence, 1);
  filter.colors = parse_low32_int_after_key(parms, "/Colors", QxKeyRule::kFirstOccurrence, 1);
  filter.bits_per_component = parse_low32_int_after_key(parms, "/BitsPerComponent", QxKeyRule::kFirstOccurrence, 8);
  // /BPC is read with the /BitsPerComponent value as its default, so /BPC wins when both are
  // present.
  filter.bits_per_component =
      parse_low32_int_after_key(parms, "/BPC", QxKeyRule::kFirstOccurrence, filter.bits_per_component);
  filter.columns = parse_low32_int_after_key(parms, "/Columns", QxKeyRule::kFirstOccurrence, 1);
  filter.early_change = parse_low32_int_after_key(parms, "/EarlyChange", QxKeyRule::kFirstOccurrence, 1);
  // Values out of range fall back to the defaults: e.g. /Columns 0 or -3 becomes 1, and
  // /EarlyChange 2 becomes 1.
  if (filter.colors <= 0) filter.colors = 1;
  if (filter.bits_per_component <= 0) filter.bits_per_component = 8;
  if (filter.columns <= 0) filter.columns = 1;
  if (filter.early_change != 0 && filter.early_change != 1) filter.early_change = 1;
  if (filter.predictor <= 0) filter.predictor = 1;
}

}  // namespace

std::vector<QvStreamFilter> read_stream_filters(const std::string& dict, QvObjectResolver* objects) {
  std::vector<QvStreamFilter> filters;
  std::vector<std::string> names = read_filter_names(dict);
  // With no direct names the indirect /Filter is tried; filter_object_text gives an empty string
  // when there is none, and "/Filter " alone yields no names.
  if (names.empty()) names = read_filter_names("/Filter " + filter_object_text(dict, objects));
  for (std::string& name : names) filters.push_back(QvStreamFilter{std::move(name)});
  if (filters.empty()) return filters;
  const std::vector<std::string> parms = read_parms(dict, objects);
  // A single entry belongs to the first filter, whatever the number of filters.
  const size_t paired = parms.size() == 1 ? 1 : std::min(parms.size(), filters.size());
  // Otherwise entries pair by position up to the shorter list: e.g. three filters with two entries
  // set the first two, and the third keeps its defaults.
  for (size_t i = 0; i < paired; ++i) parse_decode_parms(parms[i], filters[i]);
  return filters;
}

}  // namespace QvExtract
