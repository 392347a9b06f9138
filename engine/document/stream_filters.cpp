#include "engine/document/stream_filters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>

#include "engine/document/document.h"
#include "engine/document/inflate.h"
#include "engine/document/lexer.h"
#include "engine/document/limits.h"
#include "engine/document/work_budget.h"

namespace QvExtract {

namespace {

using Bytes = std::vector<uint8_t>;

struct QvStreamFilter {
  std::string name;  // without its slash, abbreviations expanded
  int predictor = 1;
  int colors = 1;
  int bits_per_component = 8;
  int columns = 1;
  int early_change = 1;
};

// Position after the first "/Filter" or "/DP" that is a whole name; npos when none.
size_t find_key_end(std::string_view text, std::string_view key) {
  const size_t at = qx_find_key(text, key);
  return at == std::string_view::npos ? at : at + key.size();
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
  return name.empty() ? std::string() : expand_filter_name(name);
}

std::vector<std::string> read_filter_names(std::string_view dict) {
  std::vector<std::string> names;
  const size_t key = find_key_end(dict, "/Filter");
  if (key == std::string_view::npos) return names;
  size_t pos = qx_skip_space(dict, key);
  if (pos >= dict.size()) return names;
  if (dict[pos] == '/') {
    std::string name = read_filter_name(dict, pos);
    if (!name.empty()) names.push_back(std::move(name));
  } else if (dict[pos] == '[') {
    ++pos;
    while (true) {
      pos = qx_skip_space(dict, pos);
      if (pos >= dict.size() || dict[pos] == ']') break;
      std::string name = read_filter_name(dict, pos);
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
  if (text.compare(pos, 2, "<<") != 0) return {};
  const std::string_view dict = extract_dict_view(text.substr(pos));
  if (dict.empty()) return {};
  end = pos + dict.size();
  return dict;
}

// "N G R" at `pos`: its object number, moving `pos` past the R; nullopt (pos unchanged)
// otherwise.
std::optional<int64_t> parse_ref_at(std::string_view text, size_t& pos) {
  const std::optional<QxObjRef> ref = qx_read_obj_ref(text, pos);
  if (!ref) return std::nullopt;
  pos = ref->end;
  return ref->num;
}

std::string resolve_parms_ref(int64_t num, QvPdfDocument* doc) {
  if (num < 1 || num > std::numeric_limits<int>::max() || !doc) return {};
  return doc->read_obj_dict(static_cast<int>(num));
}

size_t find_parms_value(std::string_view dict) {
  size_t key = dict.find("/DecodeParms");
  if (key != std::string_view::npos) return key + 12;
  return find_key_end(dict, "/DP");
}

std::vector<std::string> read_parms_array(std::string_view dict, size_t pos, QvPdfDocument* doc) {
  std::vector<std::string> parms;
  ++pos;
  while (pos < dict.size() && dict[pos] != ']') {
    pos = qx_skip_space(dict, pos);
    if (pos >= dict.size() || dict[pos] == ']') break;
    if (dict[pos] == '<' && dict.compare(pos, 2, "<<") == 0) {
      size_t end = pos;
      const std::string_view entry = extract_dict_at(dict, pos, end);
      if (entry.empty()) break;
      parms.emplace_back(entry);
      pos = end;
    } else if (dict.compare(pos, 4, "null") == 0) {
      parms.emplace_back();
      pos += 4;
    } else if (const std::optional<int64_t> ref = parse_ref_at(dict, pos)) {
      parms.push_back(resolve_parms_ref(*ref, doc));
    } else {
      parms.emplace_back();
      while (pos < dict.size() && !qx_is_space(static_cast<unsigned char>(dict[pos])) && dict[pos] != ']') ++pos;
    }
  }
  return parms;
}

std::vector<std::string> read_parms(std::string_view dict, QvPdfDocument* doc) {
  size_t pos = find_parms_value(dict);
  if (pos == std::string_view::npos) return {};
  while (pos < dict.size() && qx_is_plain_space(static_cast<unsigned char>(dict[pos]))) ++pos;
  if (pos >= dict.size()) return {};
  if (dict.compare(pos, 2, "<<") == 0) {
    size_t end = pos;
    const std::string_view entry = extract_dict_at(dict, pos, end);
    if (entry.empty()) return {};
    return {std::string(entry)};
  }
  if (dict[pos] == '[') return read_parms_array(dict, pos, doc);
  if (const std::optional<int64_t> ref = parse_ref_at(dict, pos)) return {resolve_parms_ref(*ref, doc)};
  return {std::string()};
}

void apply_parms(const std::string& parms, QvStreamFilter& filter) {
  if (parms.empty()) return;
  filter.predictor = parse_int_after_key(parms, "/Predictor", 1);
  filter.colors = parse_int_after_key(parms, "/Colors", 1);
  filter.bits_per_component = parse_int_after_key(parms, "/BitsPerComponent", 8);
  filter.bits_per_component = parse_int_after_key(parms, "/BPC", filter.bits_per_component);
  filter.columns = parse_int_after_key(parms, "/Columns", 1);
  filter.early_change = parse_int_after_key(parms, "/EarlyChange", 1);
  if (filter.colors <= 0) filter.colors = 1;
  if (filter.bits_per_component <= 0) filter.bits_per_component = 8;
  if (filter.columns <= 0) filter.columns = 1;
  if (filter.early_change != 0 && filter.early_change != 1) filter.early_change = 1;
  if (filter.predictor <= 0) filter.predictor = 1;
}

std::vector<QvStreamFilter> read_filters(const std::string& dict, QvPdfDocument* doc) {
  std::vector<QvStreamFilter> filters;
  for (std::string& name : read_filter_names(dict)) filters.push_back(QvStreamFilter{std::move(name)});
  if (filters.empty()) return filters;
  const std::vector<std::string> parms = read_parms(dict, doc);
  // A single entry belongs to the first filter, whatever the number of filters.
  const size_t paired = parms.size() == 1 ? 1 : std::min(parms.size(), filters.size());
  for (size_t i = 0; i < paired; ++i) apply_parms(parms[i], filters[i]);
  return filters;
}

// One step's output (empty when it failed) and the bytes it wrote, kept or not: the work it
// took.
struct Step {
  Bytes out;
  uint64_t written = 0;
};

// What a decoder wrote before it failed.
Step failed(const Bytes& out) { return {{}, out.size()}; }

Step done(Bytes&& out) {
  const uint64_t written = out.size();
  return {std::move(out), written};
}

// LZW with a (prefix code, last byte) table; strings are written backwards into place.
class LzwDecoder {
 public:
  LzwDecoder(int early_change, size_t limit) : early_change_(early_change), limit_(limit) { reset(); }

  // Fails on an invalid code or an output past the limit.
  Step decode(const Bytes& in) {
    Bytes out;
    uint32_t buffer = 0;
    int buffered = 0;
    for (uint8_t byte : in) {
      buffer = (buffer << 8) | byte;
      buffered += 8;
      if (buffered < width_) continue;
      const int code = static_cast<int>((buffer >> (buffered - width_)) & ((1u << width_) - 1));
      buffered -= width_;
      if (code == kClear) {
        reset();
      } else if (code == kEnd) {
        break;
      } else if (!step(code, out)) {
        return failed(out);
      }
    }
    return done(std::move(out));
  }

 private:
  static constexpr int kClear = 256;
  static constexpr int kEnd = 257;
  static constexpr int kTableSize = 4096;

  void reset() {
    for (int i = 0; i < 256; ++i) {
      prefix_[i] = -1;
      suffix_[i] = static_cast<uint8_t>(i);
      first_[i] = static_cast<uint8_t>(i);
      length_[i] = 1;
    }
    next_ = 258;
    width_ = 9;
    previous_ = -1;
  }

  bool step(int code, Bytes& out) {
    uint8_t first = 0;
    if (code < next_) {
      if (!emit(code, out)) return false;
      first = first_[code];
    } else if (code == next_ && previous_ >= 0) {
      if (!emit(previous_, out) || out.size() >= limit_) return false;
      first = first_[previous_];
      out.push_back(first);
    } else {
      return false;
    }
    if (previous_ >= 0 && next_ < kTableSize) {
      prefix_[next_] = previous_;
      suffix_[next_] = first;
      first_[next_] = first_[previous_];
      length_[next_] = length_[previous_] + 1;
      ++next_;
      if (width_ <= 11 && next_ == (1 << width_) - early_change_) ++width_;
    }
    previous_ = code;
    return true;
  }

  bool emit(int code, Bytes& out) {
    const size_t len = static_cast<size_t>(length_[code]);
    if (out.size() + len > limit_) return false;
    out.resize(out.size() + len);
    size_t pos = out.size();
    for (int c = code; c >= 0; c = prefix_[c]) out[--pos] = suffix_[c];
    return true;
  }

  const int early_change_;
  const size_t limit_;  // output bytes allowed
  std::array<int, kTableSize> prefix_{};
  std::array<uint8_t, kTableSize> suffix_{};
  std::array<uint8_t, kTableSize> first_{};
  std::array<int, kTableSize> length_{};
  int next_ = 258;
  int width_ = 9;
  int previous_ = -1;
};

// Fails on malformed data or an output past the limit.
Step ascii85_decode(const Bytes& in, size_t limit) {
  size_t pos = in.size() >= 2 && in[0] == '<' && in[1] == '~' ? 2 : 0;
  if (pos >= in.size()) return {};
  Bytes out;
  out.reserve(in.size() * 4 / 5 + 4);
  uint32_t value = 0;
  int digits = 0;
  auto push_value = [&out](uint32_t v, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
  };
  for (; pos < in.size(); ++pos) {
    const uint8_t c = in[pos];
    if (qx_is_space(c)) continue;
    if (c == '~') break;
    if (c == 'z') {
      if (digits || out.size() + 4 > limit) return failed(out);
      push_value(0, 4);
      continue;
    }
    if (c < '!' || c > 'u') continue;
    value = value * 85 + (c - '!');
    if (++digits == 5) {
      push_value(value, 4);
      value = 0;
      digits = 0;
    }
  }
  if (digits == 1) return failed(out);
  if (digits > 1) {
    for (int i = digits; i < 5; ++i) value = value * 85 + 84;
    push_value(value, digits - 1);
  }
  return done(std::move(out));
}

Step ascii_hex_decode(const Bytes& in) {
  Bytes out;
  out.reserve(in.size() / 2 + 1);
  int high = -1;
  for (uint8_t c : in) {
    if (c == '>') break;
    const int v = qx_hex_value(c);
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) out.push_back(static_cast<uint8_t>(high << 4));
  return done(std::move(out));
}

// Also capped: two bytes of input can ask for 128 of output. Fails on a run cut short or an
// output past the limit.
Step run_length_decode(const Bytes& in, size_t limit) {
  Bytes out;
  size_t pos = 0;
  while (pos < in.size()) {
    const uint8_t n = in[pos++];
    if (n == 128) break;
    const size_t count = n < 128 ? n + 1u : 257u - n;
    if (out.size() + count > limit) return failed(out);
    if (n < 128) {
      if (in.size() - pos < count) return failed(out);
      out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(pos),
                 in.begin() + static_cast<std::ptrdiff_t>(pos + count));
      pos += count;
    } else {
      if (pos >= in.size()) return failed(out);
      out.insert(out.end(), count, in[pos++]);
    }
  }
  return done(std::move(out));
}

uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

bool undo_png(Bytes& data, size_t row_len, size_t bpp) {
  const size_t stride = row_len + 1;
  if (data.size() % stride != 0) return false;
  const size_t rows = data.size() / stride;
  Bytes out(rows * row_len);
  for (size_t r = 0; r < rows; ++r) {
    const uint8_t type = data[r * stride];
    const uint8_t* in = &data[r * stride + 1];
    uint8_t* row = &out[r * row_len];
    const uint8_t* up = r ? row - row_len : nullptr;
    if (type > 4) return false;
    for (size_t i = 0; i < row_len; ++i) {
      const int a = i >= bpp ? row[i - bpp] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= bpp ? up[i - bpp] : 0;
      int v = in[i];
      switch (type) {
        case 1: v += a; break;
        case 2: v += b; break;
        case 3: v += (a + b) / 2; break;
        case 4: v += paeth(a, b, c); break;
        default: break;
      }
      row[i] = static_cast<uint8_t>(v);
    }
  }
  data = std::move(out);
  return true;
}

bool undo_tiff(Bytes& data, size_t row_len, size_t bpp) {
  if (data.size() % row_len != 0) return false;
  if (bpp >= row_len) return true;
  for (size_t start = 0; start < data.size(); start += row_len) {
    for (size_t i = start + bpp; i < start + row_len; ++i) data[i] = static_cast<uint8_t>(data[i] + data[i - bpp]);
  }
  return true;
}

struct RowLayout {
  size_t row_len = 0;  // bytes of a row, without the PNG type byte
  size_t bpp = 0;      // bytes per pixel, at least 1
  size_t stride = 0;   // bytes a row takes in the predicted data; 0 when the data stays as it is
};

// The rows of the filter's predictor; false when a row has no bits.
bool row_layout(const QvStreamFilter& f, RowLayout& layout) {
  const int64_t pixel_bits = int64_t{f.colors} * f.bits_per_component;
  // The row's bits wrap in 32 bits; multiplied unsigned, since the 64-bit product may overflow too.
  const uint64_t wide_row_bits = static_cast<uint64_t>(pixel_bits) * static_cast<uint64_t>(f.columns);
  const int32_t row_bits = static_cast<int32_t>(static_cast<uint32_t>(wide_row_bits));
  if (row_bits < 1) return false;
  layout.row_len = (static_cast<size_t>(row_bits) + 7) / 8;
  layout.bpp = std::max<int64_t>(1, (pixel_bits + 7) / 8);
  layout.stride = f.predictor == 2 ? layout.row_len : f.predictor >= 10 && f.predictor <= 15 ? layout.row_len + 1 : 0;
  return true;
}

// False when the predictor's layout does not fit the data.
bool undo_predictor(Bytes& data, const QvStreamFilter& f) {
  if (f.predictor < 2) return true;
  RowLayout layout;
  if (!row_layout(f, layout)) return false;
  if (f.predictor == 2) return undo_tiff(data, layout.row_len, layout.bpp);
  if (f.predictor >= 10 && f.predictor <= 15) return undo_png(data, layout.row_len, layout.bpp);
  return true;
}

bool decoded_here(const QvStreamFilter& f) {
  return f.name == "FlateDecode" || f.name == "LZWDecode" || f.name == "ASCII85Decode" || f.name == "ASCIIHexDecode" ||
         f.name == "RunLengthDecode";
}

// One step of the chain, writing at most `limit` bytes. LZW and RunLength also keep to the
// Flate ceiling on their own.
Step apply_filter(const QvStreamFilter& f, const Bytes& in, uint64_t limit) {
  const size_t chain_limit = static_cast<size_t>(std::min<uint64_t>(limit, SIZE_MAX));
  const size_t ceiling = std::min(chain_limit, kMaxFilterOutputBytes);
  Step step;
  if (f.name == "FlateDecode") {
    QvInflateResult inflated = QvInflate::decompress_within(in, limit);
    // Data that does not inflate is passed on: a copy of it.
    step.written = inflated.written + (inflated.inflated ? 0 : inflated.bytes.size());
    step.out = std::move(inflated.bytes);
  } else if (f.name == "LZWDecode") {
    step = LzwDecoder(f.early_change, ceiling).decode(in);
  } else if (f.name == "ASCII85Decode") {
    step = ascii85_decode(in, chain_limit);
  } else if (f.name == "ASCIIHexDecode") {
    step = ascii_hex_decode(in);
  } else {
    step = run_length_decode(in, ceiling);
  }
  if ((f.name == "FlateDecode" || f.name == "LZWDecode") && !undo_predictor(step.out, f)) step.out.clear();
  return step;
}

// What the steps of one chain may write together: what one step may produce (the Flate
// ceiling, or Flate's first guess of four times the raw bytes when that is larger), times
// kFilterChainOutputFactor. Each step is capped, but a chain must not multiply the cap.
uint64_t chain_allowance(size_t raw_size) {
  return kFilterChainOutputFactor * std::max<uint64_t>(kMaxFilterOutputBytes, uint64_t{4} * raw_size);
}

// The chain's output, its steps writing together at most `allowance` bytes, which is reduced
// by what they wrote; empty when a step fails or passes the allowance. Every filter is one
// this file decodes.
Bytes run_chain(const std::vector<QvStreamFilter>& filters, const Bytes& raw, uint64_t& allowance) {
  Bytes current;
  const Bytes* input = &raw;
  for (const QvStreamFilter& filter : filters) {
    Step step = apply_filter(filter, *input, allowance);
    if (step.written > allowance) {
      allowance = 0;
      return {};
    }
    allowance -= step.written;
    if (step.out.empty() && !raw.empty()) return {};
    current = std::move(step.out);
    input = &current;
  }
  return current;
}

// The chain within what is left of `budget`, which pays for the bytes the steps write.
Bytes run_chain_within(const std::vector<QvStreamFilter>& filters, const Bytes& raw, QvWorkBudget& budget) {
  uint64_t allowance = std::min(chain_allowance(raw.size()), budget.remaining());
  const uint64_t offered = allowance;
  Bytes out = run_chain(filters, raw, allowance);
  budget.spend(offered - allowance);
  return out;
}

// The first `max_output` bytes of a FlateDecode step and its predictor, inflating no more
// than they need (whole rows, when a predictor is undone); empty when the step fails or the
// budget is spent. The budget pays for the raw bytes, which the inflater may walk to their
// end, and for the bytes it writes.
Bytes flate_prefix(std::span<const uint8_t> raw, const QvStreamFilter& f, size_t max_output, QvWorkBudget& budget) {
  uint64_t wanted = max_output;
  if (f.predictor >= 2) {
    RowLayout layout;
    if (!row_layout(f, layout)) return {};
    if (layout.stride != 0) wanted = (uint64_t{max_output} + layout.row_len - 1) / layout.row_len * layout.stride;
  }
  // One row past the ceiling would fail to inflate in full as well.
  if (wanted > kMaxFilterOutputBytes || !budget.take(raw.size())) return {};
  QvInflateResult inflated = QvInflate::decompress_prefix(raw, static_cast<size_t>(wanted));
  budget.spend(inflated.written);
  Bytes out = std::move(inflated.bytes);
  if (!undo_predictor(out, f)) return {};
  return out;
}

}  // namespace

std::vector<uint8_t> decode_stream(const std::vector<uint8_t>& raw, const std::string& dict, QvPdfDocument* doc) {
  const std::vector<QvStreamFilter> filters = read_filters(dict, doc);
  if (filters.empty()) return raw;
  if (!std::all_of(filters.begin(), filters.end(), decoded_here)) return {};
  uint64_t allowance = chain_allowance(raw.size());
  return run_chain(filters, raw, allowance);
}

std::vector<uint8_t> decode_stream(const std::vector<uint8_t>& raw, const std::string& dict, QvPdfDocument* doc,
                                   QvWorkBudget& budget) {
  const std::vector<QvStreamFilter> filters = read_filters(dict, doc);
  if (filters.empty()) return budget.take(raw.size()) ? raw : Bytes();
  if (!std::all_of(filters.begin(), filters.end(), decoded_here)) return {};
  return run_chain_within(filters, raw, budget);
}

std::vector<uint8_t> decode_stream_prefix(std::span<const uint8_t> raw, const std::string& dict, QvPdfDocument* doc,
                                          size_t max_output, QvWorkBudget& budget) {
  const std::vector<QvStreamFilter> filters = read_filters(dict, doc);
  Bytes decoded;
  if (filters.size() == 1 && filters[0].name == "FlateDecode") {
    decoded = flate_prefix(raw, filters[0], max_output, budget);
  } else if (!filters.empty() && std::all_of(filters.begin(), filters.end(), decoded_here) &&
             budget.take(raw.size())) {
    decoded = run_chain_within(filters, Bytes(raw.begin(), raw.end()), budget);
  }
  if (decoded.empty()) decoded.assign(raw.begin(), raw.begin() + std::min(raw.size(), max_output));
  decoded.resize(std::min(decoded.size(), max_output));
  return decoded;
}

bool QvPdfDocument::has_flate_filter(const std::string& dict) {
  return dict.find("/FlateDecode") != std::string::npos || dict.find("/Filter /Fl") != std::string::npos ||
         dict.find("/Filter[/Fl") != std::string::npos;
}

}  // namespace QvExtract
