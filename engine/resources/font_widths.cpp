#include "engine/resources/font_widths.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/encoding/symbolic_fonts.h"
#include "engine/resources/font_dictionary.h"
#include "engine/resources/font_encoding.h"
#include "engine/resources/font_map_frame_internal.h"
#include "engine/resources/font_metric_defaults.h"
#include "engine/resources/font_program.h"
#include "engine/resources/font_unicode.h"
#include "engine/resources/page_resource_cache.h"
#include "engine/resources/resource_limits.h"
#include "engine/resources/shared_font_values.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"
#include "engine/syntax/pdf_number.h"

namespace QvExtract {

namespace {

constexpr int32_t kMaxSimpleCode = 255;

// Widths are PDF values divided by this.
constexpr double kGlyphUnits = 1000.0;

// A value divided by 1000 as a float; nothing when that is not finite.
std::optional<float> text_space(double value) {
  const float scaled = static_cast<float>(value / kGlyphUnits);
  return std::isfinite(scaled) ? std::optional<float>(scaled) : std::nullopt;
}

// One token of a /W or /W2 array: a bracket, or a number as its text.
struct MetricToken {
  char bracket = 0;  // '[' or ']', 0 for a number
  std::string_view text;
};

std::vector<MetricToken> metric_tokens(std::string_view array) {
  std::vector<MetricToken> tokens;
  const auto is_number_char = [](char c) { return qx_is_digit(static_cast<unsigned char>(c)) || c == '.'; };
  size_t pos = 0;
  while (pos < array.size()) {
    const char c = array[pos];
    if (c == '[' || c == ']') {
      tokens.push_back({c, {}});
      ++pos;
    } else if (c == '+' || c == '-' || is_number_char(c)) {
      const size_t start = pos++;
      while (pos < array.size() && is_number_char(array[pos])) ++pos;
      tokens.push_back({0, array.substr(start, pos - start)});
    } else {
      ++pos;
    }
  }
  return tokens;
}

// atoi of the token (brackets read as 0), saturated.
int64_t token_cid(const MetricToken& token) { return token.bracket ? 0 : read_pdf_int(token.text); }

// atof of the token divided by 1000: 0 when it holds no number, nothing when the number is
// not finite.
std::optional<float> token_metric(const MetricToken& token) {
  size_t pos = 0;
  double value = 0;
  if (!token.bracket && !read_pdf_number(token.text, pos, value)) {
    for (char c : token.text) {
      if (qx_is_digit(static_cast<unsigned char>(c))) return std::nullopt;  // too large for a double
    }
  }
  return text_space(value);
}

// Sets CIDs 0 to kMaxCid within one font's budget of steps.
template <class Value>
class CidSetter {
 public:
  explicit CidSetter(std::unordered_map<int, Value>& map) : map_(map) {}
  // False once the budget is spent: the rest of the array is dropped.
  bool set(int64_t cid, const std::optional<Value>& value) {
    if (steps_ >= kMaxCidMetricSteps) return false;
    ++steps_;
    if (value && cid >= 0 && cid <= kMaxCid) map_[static_cast<int>(cid)] = *value;
    return true;
  }
  // Every CID from `first` to `last` that can be kept; the others cost nothing.
  bool set_range(int64_t first, int64_t last, const std::optional<Value>& value) {
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, kMaxCid);
    for (int64_t cid = first; cid <= last; ++cid) {
      if (!set(cid, value)) return false;
    }
    return true;
  }

 private:
  std::unordered_map<int, Value>& map_;
  size_t steps_ = 0;
};

// Calls `group` at each token where a group starts, brackets there skipped; `group` returns
// where the next one starts (past the end to stop).
template <class Group>
void for_each_group(const std::vector<MetricToken>& tokens, Group group) {
  size_t i = 0;
  while (i < tokens.size()) {
    i = tokens[i].bracket ? i + 1 : group(i);
  }
}

std::optional<QvW2Metrics> w2_metrics(const MetricToken* t) {
  const auto w1y = token_metric(t[0]), vx = token_metric(t[1]), vy = token_metric(t[2]);
  if (!w1y || !vx || !vy) return std::nullopt;
  return QvW2Metrics{*w1y, *vx, *vy};
}

// The first number of /FontMatrix; 1 when there is none.
float type3_scale(QvPdfDocument& doc, const std::string& dict) {
  std::string array;
  if (!read_array_after_key(doc, dict, "/FontMatrix", QxKeyRule::kWholeName, array)) return 1.0f;
  const std::vector<double> first = read_array_numbers(array, 1);
  if (first.empty() || !std::isfinite(static_cast<float>(first[0]))) return 1.0f;
  return static_cast<float>(first[0]);
}

// The numbers of /Widths from code `first` on, up to code `last`.
template <class Store>
void read_widths_array(QvPdfDocument& doc, const std::string& dict, int first, int last, Store store) {
  std::string array;
  if (last < first || !read_array_after_key(doc, dict, "/Widths", QxKeyRule::kWholeName, array)) return;
  const size_t count = static_cast<size_t>(int64_t{last} - first + 1);
  int64_t code = first;
  for (double value : read_array_numbers(array, count)) store(static_cast<int32_t>(code++), value);
}

float times_width(unsigned code) {
  const char c = static_cast<char>(code);
  switch (c) {
    case ' ': case ':': case ';': case '\'': case ',': case '.': return 0.25f;
    case '!': case 'I': return 0.333f;
    case 'M': return 0.889f;
    case 'W': return 0.944f;
    case 'i': case 'l': return 0.278f;
    case 'm': return 0.778f;
    case 'w': return 0.722f;
    default: break;
  }
  if (c >= '0' && c <= '9') return 0.5f;
  if (c >= 'A' && c <= 'Z') return 0.667f;
  if (c >= 'a' && c <= 'z') return 0.444f;
  return 0.5f;
}

// estimate_standard_font_width of a name whose font_name_key is `key`.
float standard_font_width_by_key(const std::string& key, unsigned code) {
  const auto has = [&key](const char* word) { return key.find(word) != std::string::npos; };
  if (has("courier")) return 0.6f;
  if (code < 256) {
    if (has("times")) return times_width(code);
    if (has("symbol") || has("zapfdingbats")) return 0.5f;
    return helvetica_width_table[code];
  }
  return has("times") || has("symbol") || has("zapfdingbats") ? 0.5f : kDefaultGlyphWidth;
}

void simple_font_widths(QvPdfDocument& doc, const QvPdfObject& font, const QvCodeToUnicodeMap& unicode, bool type3,
                        const std::string& base_name, std::optional<float> missing_width, QvCodeWidthMap& widths) {
  const std::string& dict = font.dict;
  int first = parse_saturated_int_after_key(dict, "/FirstChar", QxKeyRule::kWholeName);
  int last = parse_saturated_int_after_key(dict, "/LastChar", QxKeyRule::kWholeName);
  if (type3 && (last > kMaxSimpleCode || first > last || first < 0)) first = last = 0;
  if ((type3 || first >= 0) && last >= first) {
    const float scale = type3 ? type3_scale(doc, dict) : 1.0f;
    // One-byte codes: a /Widths array reaching past 255 would only cost memory.
    read_widths_array(doc, dict, first, std::min(last, kMaxSimpleCode), [&](int32_t code, double value) {
      if (type3) {
        const float scaled = scale_type3_width(static_cast<float>(value), scale);
        if (std::isfinite(scaled)) widths[code] = scaled;
      } else if (const auto width = text_space(value); width && *width >= 0) {
        widths[code] = *width;
      }
    });
  }
  if (type3) {
    widths.try_emplace(kDefaultWidthKey, 0.0f);
    return;
  }
  if (missing_width) widths.try_emplace(kDefaultWidthKey, *missing_width);
  load_widths_from_font_program(doc, font, unicode, build_simple_font_encoding(doc, font)->glyph_names, widths);
  if (missing_width && first >= 0 && last >= first) {
    // Codes outside the range of /Widths take /MissingWidth, not the program's advance.
    std::erase_if(widths, [first, last](const auto& entry) {
      return entry.first >= 0 && (entry.first < first || entry.first > last);
    });
  }
  const std::string key = ascii_lower(base_name);
  if (!base_name.empty() && (key.find("italic") != std::string::npos || key.find("oblique") != std::string::npos)) {
    widths[kItalicKey] = 1.0f;
  }
  first = std::max(parse_saturated_int_after_key(dict, "/FirstChar", QxKeyRule::kWholeName), 0);
  last = parse_saturated_int_after_key(dict, "/LastChar", QxKeyRule::kWholeName);
  if (last > 254 || last < first) last = 255;
  const std::string name_key = font_name_key(base_name);
  for (int code = first; code <= last; ++code) {
    widths.try_emplace(code, standard_font_width_by_key(name_key, static_cast<unsigned>(code)));
  }
}

// The widths the program gives are measured per CID when first asked for (a font that is
// composite by its encoding alone is measured as a simple one, now).
std::shared_ptr<const QvMeasuredWidths> composite_font_widths(QvPdfDocument& doc, const QvPdfObject& font,
                                                              const std::shared_ptr<const QvCodeToUnicodeMap>& unicode,
                                                              std::optional<float> missing_width,
                                                              QvCodeWidthMap& widths) {
  const QvPdfObject descendant = read_first_descendant(doc, font.dict);
  if (descendant.num > 0 || !descendant.dict.empty()) {
    if (const auto dw = text_space(parse_number_after_key(descendant.dict, "/DW", QxKeyRule::kWholeName, 1000))) {
      widths[kDefaultWidthKey] = *dw;
    }
    std::string array;
    if (read_array_after_key(doc, descendant.dict, "/W", QxKeyRule::kWholeName, array)) {
      parse_cid_width_array(array, widths);
    }
  }
  if (missing_width) widths.try_emplace(kDefaultWidthKey, *missing_width);
  if (is_type0_subtype(font.dict)) return measure_widths_from_font_program(doc, font, unicode);
  static const QvCodeToUnicodeMap kNone;
  load_widths_from_font_program(doc, font, unicode ? *unicode : kNone, {}, widths);
  return nullptr;
}

}  // namespace

QvFontWidths build_font_width_map(QvPdfDocument& doc, const QvPdfObject& font,
                                  const std::shared_ptr<const QvCodeToUnicodeMap>& unicode) {
  const std::string& dict = font.dict;
  const bool type3 = is_type3_font_subtype(font_subtype(dict));
  const std::string base_name =
      normalize_font_base_name(parse_name_after_key(dict, "/BaseFont", QxKeyRule::kWholeName));
  const std::string descriptor = find_font_descriptor_text(doc, dict);
  std::optional<float> missing_width;
  if (!descriptor.empty()) {
    const auto width = text_space(parse_number_after_key(descriptor, "/MissingWidth", QxKeyRule::kWholeName, -1));
    if (width && *width > 0) missing_width = width;
  }
  QvCodeWidthMap widths;
  std::shared_ptr<const QvMeasuredWidths> measured;
  if (is_type0_font_dict(dict)) {
    measured = composite_font_widths(doc, font, unicode, missing_width, widths);
  } else {
    static const QvCodeToUnicodeMap kNone;
    simple_font_widths(doc, font, unicode ? *unicode : kNone, type3, base_name, missing_width, widths);
  }
  const auto default_width = widths.find(kDefaultWidthKey);
  if (!type3 && default_width != widths.end() && !(default_width->second > 0)) widths.erase(default_width);
  return QvFontWidths(std::move(widths), std::move(measured));
}

QvW2Map build_font_w2_map(QvPdfDocument& doc, const QvPdfObject& font) {
  QvW2Map metrics;
  if (!is_type0_font_dict(font.dict)) return metrics;
  const std::string descendant = read_first_descendant(doc, font.dict).dict;
  std::string array;
  if (read_array_after_key(doc, descendant, "/W2", QxKeyRule::kWholeName, array)) parse_cid_w2_array(array, metrics);
  if (read_array_after_key(doc, descendant, "/DW2", QxKeyRule::kWholeName, array)) {
    // /DW2 [vy w1y]: the metrics of every CID /W2 leaves out, the position vector's x half
    // the default width.
    const std::vector<double> dw2 = read_array_numbers(array, 2);
    const auto vy = dw2.size() == 2 ? text_space(dw2[0]) : std::nullopt;
    const auto w1y = dw2.size() == 2 ? text_space(dw2[1]) : std::nullopt;
    const auto dw = text_space(parse_number_after_key(descendant, "/DW", QxKeyRule::kWholeName, 1000));
    if (vy && w1y && dw) metrics[kDefaultWidthKey] = QvW2Metrics{*w1y, *dw / 2, *vy};
  }
  return metrics;
}

void parse_cid_width_array(const std::string& array, QvCodeWidthMap& widths) {
  const std::vector<MetricToken> tokens = metric_tokens(array);
  CidSetter<float> setter(widths);
  const size_t n = tokens.size();
  constexpr size_t kStop = std::numeric_limits<size_t>::max();
  for_each_group(tokens, [&](size_t i) {
    int64_t cid = token_cid(tokens[i++]);
    if (i >= n) return kStop;
    if (tokens[i].bracket == '[') {
      for (++i; i < n && tokens[i].bracket != ']'; ++i) {
        if (tokens[i].bracket == '[') continue;
        if (!setter.set(cid++, token_metric(tokens[i]))) return kStop;
      }
      return i + 1;
    }
    if (i + 1 >= n) return kStop;
    const int64_t last = token_cid(tokens[i]);
    if (!setter.set_range(std::min(cid, last), std::max(cid, last), token_metric(tokens[i + 1]))) return kStop;
    return i + 2;
  });
}

void parse_cid_w2_array(const std::string& array, QvW2Map& metrics) {
  const std::vector<MetricToken> tokens = metric_tokens(array);
  CidSetter<QvW2Metrics> setter(metrics);
  const size_t n = tokens.size();
  constexpr size_t kStop = std::numeric_limits<size_t>::max();
  for_each_group(tokens, [&](size_t i) {
    int64_t cid = token_cid(tokens[i]);
    if (i + 1 < n && tokens[i + 1].bracket == '[') {
      for (i += 2; n - i >= 3 && tokens[i].bracket != ']'; i += 3) {
        if (!setter.set(cid++, w2_metrics(&tokens[i]))) return kStop;
      }
      return i < n && tokens[i].bracket == ']' ? i + 1 : i;
    }
    if (n - i < 5) return i + 1;
    const int64_t last = token_cid(tokens[i + 1]);
    if (last >= cid && !setter.set_range(cid, last, w2_metrics(&tokens[i + 2]))) return kStop;
    return i + 5;
  });
}

float scale_type3_width(float width, float scale) { return width * scale; }

float estimate_standard_font_width(const std::string& name, unsigned code) {
  return standard_font_width_by_key(font_name_key(name), code);
}

QvFontWidthMap QvPageResourceCache::get_page_font_width_map(int index) {
  return get_resources_font_width_map(get_page_font_name_to_id(index));
}

QvFontWidthMap QvPageResourceCache::get_resources_font_width_map(const QvFontTable& fonts) {
  return build_font_map(doc, fonts, font_caches_mutex, font_width_cache, [this](int num, const QvPdfObject& font) {
    return shared_font_value(font, shared_font_mutex, shared_font_values, &QvSharedFontValues::widths, [&] {
      // The font's Unicode map as its own builder made it (the same value): built once for both.
      const QvFontUnicodeMap unicode = get_resources_font_unicode_map({{std::string(), num}});
      return std::make_shared<const QvFontWidths>(
          build_font_width_map(doc, font, unicode.empty() ? nullptr : unicode.begin()->second));
    });
  });
}

// The /W2 map of a font is built apart from its widths, so that it never depends on which
// builder met the font first; fonts without one have a null entry.
QvFontW2Map QvPageResourceCache::get_page_font_w2_map(int index) {
  return get_resources_font_w2_map(get_page_font_name_to_id(index));
}

QvFontW2Map QvPageResourceCache::get_resources_font_w2_map(const QvFontTable& fonts) {
  auto result = build_font_map(doc, fonts, font_caches_mutex, font_w2_cache, [this](int, const QvPdfObject& font) {
    QvW2Map metrics = build_font_w2_map(doc, font);
    return metrics.empty() ? nullptr : std::make_shared<const QvW2Map>(std::move(metrics));
  });
  std::erase_if(result, [](const auto& entry) { return entry.second == nullptr; });
  return result;
}

}  // namespace QvExtract
