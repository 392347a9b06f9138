/*
 * Reads PDF functions of types 0, 2, 3 and 4 from dictionary text into a QvColorSpaceDef and
 * evaluates them on tints. FunctionReader resolves each function, by reference through the
 * document or as inline text, and dispatches on /FunctionType. One reader carries the stream
 * budget and the function count, and the children of a stitching function share them. Each parser
 * checks its inputs before set_function_fields, so def changes only on success.
 * evaluate_pdf_function maps the first tint over /Domain into [0, 1] for types 0 and 2, dispatches
 * by type, then clips outputs into /Range.
 */
#include "engine/resources/pdf_function.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/resources/color_space_internal.h"
#include "engine/resources/pdf_calculator.h"
#include "engine/resources/resource_limits.h"
#include "engine/resources/stream_prefix.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"

namespace QvExtract {

namespace {

// Numbers an exponential function keeps of each array: two per component at the component
// cap, more than evaluation ever reads, so a copied definition stays small.
constexpr size_t kMaxExponentialNumbers = 2 * kMaxColorComponents;


// count pairs of 0 1, the default domain or decode for count components: 2 gives 0 1 0 1.
std::vector<float> repeated_unit_intervals(int count) {
  std::vector<float> v;
  for (int i = 0; i < count; ++i) v.insert(v.end(), {0.0f, 1.0f});
  return v;
}

// An empty array becomes `count` copies of `fill`; a shorter one is padded with its last value.
void pad_to(std::vector<float>& values, size_t count, float fill) {
  // [0.5] padded to 3 gives 0.5 0.5 0.5; [] padded to 2 with fill 1 gives 1 1; a longer array is
  // kept as it is.
  if (values.empty()) values.assign(count, fill);
  if (values.size() < count) values.resize(count, values.back());
}

// Resets every per-type field so a reused def keeps nothing of an earlier function; domain and
// range are left alone, and each caller sets both afterwards.
void set_function_fields(QvColorSpaceDef& def, int type, int inputs, int outputs) {
  def.has_function = 1;
  def.function_type = type;
  def.function_inputs = inputs;
  def.function_outputs = outputs;
  def.exponent = 1.0f;
  def.c0.clear();
  def.c1.clear();
  def.size.clear();
  def.bits_per_sample = 0;
  def.encode.clear();
  def.decode.clear();
  def.samples.reset();
  def.stitched.reset();
  def.bounds.clear();
  def.calculator.reset();
}

bool parse_exponential(const QvDictEntries& entries, int n, QvColorSpaceDef& def) {
  auto numbers = [&entries](const char* key) {
    std::vector<float> v = dict_entry_numbers(entries, key);
    // Each array is cut to the cap before it is used.
    if (v.size() > kMaxExponentialNumbers) v.resize(kMaxExponentialNumbers);
    return v;
  };
  std::vector<float> c0 = numbers("C0"), c1 = numbers("C1");
  // A caller's non-zero n fixes the count (a negative one gives 1); with n 0 the longer of C0 and
  // C1 decides, at least 1: C0 [0 0 0] alone gives 3.
  const size_t outputs = n != 0 ? static_cast<size_t>(std::max(n, 1)) : std::max<size_t>({c0.size(), c1.size(), 1});
  if (outputs > static_cast<size_t>(kMaxColorComponents)) return false;
  // Missing components take C0 0 and C1 1, or an array's last value: with 3 outputs, C1 [0.5]
  // becomes 0.5 0.5 0.5.
  pad_to(c0, outputs, 0.0f);
  pad_to(c1, outputs, 1.0f);
  std::vector<float> domain = numbers("Domain");
  if (domain.size() < 2) domain = {0.0f, 1.0f};
  float exponent = 1.0f;
  // Without /N the exponent stays 1.
  if (const auto it = entries.find("N"); it != entries.end()) parse_number(it->second, exponent);

  set_function_fields(def, 2, 1, static_cast<int>(outputs));
  def.exponent = exponent;
  def.domain = std::move(domain);
  def.range = numbers("Range");
  def.c0 = std::move(c0);
  def.c1 = std::move(c1);
  return true;
}

// The /Size entries, each at least 1; empty when there are none, one is below 1, or there
// are more than the component cap.
std::vector<int32_t> read_size(const QvDictEntries& entries) {
  const auto it = entries.find("Size");
  // /Size must be written as an array; a bare number or a reference gives no sizes and so fails.
  if (it == entries.end() || trim_whitespace(it->second).rfind('[', 0) != 0) return {};
  std::vector<int32_t> size;
  for (const std::string& element : split_array_elements(it->second)) {
    int32_t value = 0;
    // Elements that are not integers are skipped; any value below 1 discards the whole array.
    if (!parse_integer_token(element, value)) continue;
    if (value < 1) return {};
    size.push_back(value);
  }
  if (size.size() > static_cast<size_t>(kMaxColorComponents)) return {};
  return size;
}

// Bytes of samples for the sizes, outputs and bits; 0 when the product does not fit 64 bits.
uint64_t sample_bytes(const std::vector<int32_t>& size, int outputs, int bits) {
  uint64_t total = 1;
  for (int32_t s : size) {
    // Size product first, then times outputs × bits, plus 7 to round up to whole bytes: Size
    // [256], 3 outputs and 8 bits give 6144 bits, 768 bytes.
    if (__builtin_mul_overflow(total, static_cast<uint64_t>(s), &total)) return 0;
  }
  if (__builtin_mul_overflow(total, static_cast<uint64_t>(outputs) * static_cast<uint64_t>(bits), &total) ||
      __builtin_add_overflow(total, uint64_t{7}, &total)) {
    return 0;
  }
  return total / 8;
}

bool parse_sampled(const QvDictEntries& entries, std::span<const uint8_t> stream, int m, int n,
                   QvColorSpaceDef& def) {
  std::vector<int32_t> size = read_size(entries);
  if (size.empty()) return false;
  const int bits = dict_entry_int(entries, "BitsPerSample", 0);
  if (bits < 1 || bits > 32) return false;
  // An m of 0 or less takes the input count from the length of /Size.
  const int inputs = m >= 1 ? m : static_cast<int>(size.size());
  if (inputs > kMaxColorComponents) return false;
  const size_t input_pairs = 2 * static_cast<size_t>(inputs);

  std::vector<float> domain = dict_entry_numbers(entries, "Domain");
  // A /Domain of the wrong length is replaced whole with 0 1 per input.
  if (domain.size() != input_pairs) domain = repeated_unit_intervals(inputs);
  std::vector<float> range = dict_entry_numbers(entries, "Range");
  // Range pairs, else the caller's count (the reader caps arrays far below INT32_MAX).
  const int outputs = std::max(range.size() >= 2 ? static_cast<int>(range.size() / 2) : n, 1);
  if (outputs > kMaxColorComponents) return false;
  const size_t output_pairs = 2 * static_cast<size_t>(outputs);

  std::vector<float> encode = dict_entry_numbers(entries, "Encode");
  // The default /Encode maps each input onto 0 .. size-1: Size [5 3] gives 0 4 0 2, and an input
  // beyond /Size's length gets 0 0.
  if (encode.size() != input_pairs) {
    encode.clear();
    for (int j = 0; j < inputs; ++j) {
      const int32_t s = j < static_cast<int>(size.size()) ? size[j] : 0;
      encode.insert(encode.end(), {0.0f, static_cast<float>(std::max(s - 1, 0))});
    }
  }
  std::vector<float> decode = dict_entry_numbers(entries, "Decode");
  // /Decode defaults to /Range when that has exactly one pair per output, else to 0 1 per output.
  if (decode.size() != output_pairs) decode = range.size() == output_pairs ? range : repeated_unit_intervals(outputs);

  const uint64_t needed = sample_bytes(size, outputs, bits);
  // The stream must hold every sample; only the needed bytes are copied, and trailing data is
  // dropped.
  if (needed < 1 || needed > kMaxFunctionSampleBytes || stream.size() < needed) return false;

  set_function_fields(def, 0, inputs, outputs);
  def.domain = std::move(domain);
  def.range = std::move(range);
  def.size = std::move(size);
  def.bits_per_sample = bits;
  def.encode = std::move(encode);
  def.decode = std::move(decode);
  // The samples sit behind a shared_ptr to const, so copies of def share one byte vector.
  def.samples = std::make_shared<const std::vector<uint8_t>>(stream.begin(), stream.begin() + needed);
  return true;
}

bool parse_calculator(const QvDictEntries& entries, std::span<const uint8_t> stream, int m, int n,
                      QvColorSpaceDef& def) {
  std::vector<float> domain = dict_entry_numbers(entries, "Domain");
  const std::vector<float> range = dict_entry_numbers(entries, "Range");
  // Without m, inputs come from the /Domain pairs; without /Range pairs, outputs come from n.
  const int inputs = m >= 1 ? m : static_cast<int>(domain.size() / 2);
  const int outputs = range.size() >= 2 ? static_cast<int>(range.size() / 2) : n;
  if (inputs < 1 || inputs > kMaxColorComponents || outputs < 1 || outputs > kMaxColorComponents ||
      domain.size() < 2 * static_cast<size_t>(inputs) || stream.size() > kMaxCalculatorProgramBytes) {
    return false;
  }
  auto program = QvCalculatorProgram::compile(
      std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()));
  if (!program) return false;
  domain.resize(2 * static_cast<size_t>(inputs));
  set_function_fields(def, 4, inputs, outputs);
  def.domain = std::move(domain);
  def.range = range;
  def.calculator = std::make_shared<const QvCalculatorProgram>(std::move(*program));
  return true;
}

QvColorValues evaluate_exponential(const QvColorSpaceDef& def, float t) {
  double exponent = def.exponent;
  // An exponent of 0 or one that is not finite is treated as 1, so t passes through linearly.
  if (exponent == 0 || !std::isfinite(exponent)) exponent = 1;
  const double p = std::pow(static_cast<double>(t), exponent);
  QvColorValues y(static_cast<size_t>(def.function_outputs), 0.0f);
  for (size_t j = 0; j < y.size(); ++j) {
    const double a = j < def.c0.size() ? def.c0[j] : 0.0;
    const double b = j < def.c1.size() ? def.c1[j] : 1.0;
    // Interpolates from C0 to C1 by t^N: C0 0, C1 1 and N 2 at t 0.5 give 0.25.
    y[j] = static_cast<float>(a + p * (b - a));
  }
  return y;
}

// The sample at `index` (counted in samples, not bits), most significant bit first; false
// when it would end past the data.
bool read_sample(const std::vector<uint8_t>& data, uint64_t index, int bits, double& value) {
  const uint64_t first = index * static_cast<uint64_t>(bits);
  const uint64_t end = first + static_cast<uint64_t>(bits);
  // Sample 3 at 12 bits spans bits 36 to 48, so it is read only when the data holds at least 48
  // bits.
  if (end > data.size() * uint64_t{8}) return false;
  const uint64_t end_byte = (end + 7) / 8;
  uint64_t acc = 0;
  // A 32-bit sample touches at most five bytes, so acc stays within 40 bits.
  for (uint64_t byte = first / 8; byte < end_byte; ++byte) acc = (acc << 8) | data[byte];
  // Drops the bits after the sample in its last byte; the mask then drops those before it in its
  // first byte.
  acc >>= end_byte * 8 - end;
  const uint64_t max_value = (uint64_t{1} << bits) - 1;
  // Scaled into [0, 1]: an 8-bit 255 gives 1, and 128 about 0.502.
  value = static_cast<double>(acc & max_value) / static_cast<double>(max_value);
  return true;
}

QvColorValues evaluate_sampled(const QvColorSpaceDef& def, float t) {
  // Only one-input sampled functions are evaluated; any other gives an empty result.
  if (def.function_inputs != 1 || def.function_outputs < 1 || def.function_outputs > kMaxColorComponents ||
      def.size.size() != 1 || def.size[0] < 1 || def.bits_per_sample < 1 || def.bits_per_sample > 32 || !def.samples ||
      def.samples->empty()) {
    return {};
  }
  const int64_t s = def.size[0];
  const double e0 = def.encode.size() >= 2 ? def.encode[0] : 0.0;
  const double e1 = def.encode.size() >= 2 ? def.encode[1] : static_cast<double>(s - 1);
  // Position in the samples: with Size [5] and the default encode, t 0.3 gives e 1.2, so samples 1
  // and 2 with weight 0.2.
  const double e = clip_value(e0 + (e1 - e0) * t, 0.0, static_cast<double>(s - 1));
  const int64_t i0 = static_cast<int64_t>(std::floor(e));
  if (i0 < 0 || i0 >= s) return {};
  // At the last sample i1 equals i0, and since e was clipped to s-1, f is 0.
  const int64_t i1 = std::min(i0 + 1, s - 1);
  const double f = e - static_cast<double>(i0);
  const uint64_t n = static_cast<uint64_t>(def.function_outputs);
  QvColorValues y(n, 0.0f);
  for (uint64_t j = 0; j < n; ++j) {
    double s0 = 0, s1 = 0;
    // Samples are interleaved by position: output j at position i is sample i × n + j.
    if (!read_sample(*def.samples, static_cast<uint64_t>(i0) * n + j, def.bits_per_sample, s0) ||
        !read_sample(*def.samples, static_cast<uint64_t>(i1) * n + j, def.bits_per_sample, s1)) {
      return {};
    }
    const double v = s0 + f * (s1 - s0);
    const double q0 = def.decode.size() >= 2 * j + 2 ? def.decode[2 * j] : 0.0;
    const double q1 = def.decode.size() >= 2 * j + 2 ? def.decode[2 * j + 1] : 1.0;
    // Each output is decoded by its own pair; an output without a pair uses 0 1.
    y[j] = static_cast<float>(q0 + v * (q1 - q0));
  }
  return y;
}

// The function of the interval x falls in, on x mapped through that interval's /Encode
// pair; the last interval includes the domain's end.
QvColorValues evaluate_stitching(const QvColorSpaceDef& def, float x) {
  if (!def.stitched || def.stitched->empty() || def.domain.size() < 2 ||
      def.encode.size() != 2 * def.stitched->size() || def.bounds.size() + 1 != def.stitched->size()) {
    return {};
  }
  x = clip_value(x, def.domain[0], def.domain[1]);
  // upper_bound counts the bounds not above x, which is the interval index: with bounds [0.3 0.6],
  // x 0.6 falls in interval 2.
  const size_t i = static_cast<size_t>(std::upper_bound(def.bounds.begin(), def.bounds.end(), x) - def.bounds.begin());
  const float low = i == 0 ? def.domain[0] : def.bounds[i - 1];
  const float high = i == def.bounds.size() ? def.domain[1] : def.bounds[i];
  const float e0 = def.encode[2 * i], e1 = def.encode[2 * i + 1];
  // A zero-width interval maps to its encode start. Domain 0 1, bounds [0.5] and encode 0 1 0 1
  // send x 0.75 to function 1 with 0.5.
  const float mapped = high > low ? e0 + (x - low) * (e1 - e0) / (high - low) : e0;
  // Through evaluate_pdf_function, the subfunction applies its own domain and range.
  return evaluate_pdf_function((*def.stitched)[i], std::span<const float>(&mapped, 1));
}

// The program on the first function_inputs tints, each clipped into its /Domain pair.
QvColorValues evaluate_calculator(const QvColorSpaceDef& def, std::span<const float> tints) {
  const size_t inputs = static_cast<size_t>(def.function_inputs);
  if (!def.calculator || tints.size() < inputs || def.domain.size() < 2 * inputs) return {};
  QvColorValues x;
  for (size_t j = 0; j < inputs; ++j) {
    // min and max accept a pair written in either order.
    x.push_back(clip_value(tints[j], std::min(def.domain[2 * j], def.domain[2 * j + 1]),
                           std::max(def.domain[2 * j], def.domain[2 * j + 1])));
  }
  return def.calculator->run(x, static_cast<size_t>(def.function_outputs));
}

// Reads functions, those a stitching function names included, within one budget of
// stream bytes and one count of functions.
class FunctionReader {
 public:
  FunctionReader(QvPdfDocument* doc, QvWorkBudget& budget) : doc_(doc), budget_(budget) {}

  // The function an element names: a reference (with the object's stream) or an inline
  // dictionary. Anything else, and anything past kMaxColorSpaceDepth, reads nothing.
  bool read(std::string_view element, int m, int n, QvColorSpaceDef& def, int depth) {
    const std::string text = trim_whitespace(std::string(element));
    // depth rises by one per stitching level, and text beyond kMaxColorSpaceDepth reads nothing.
    if (depth > kMaxColorSpaceDepth || text.empty()) return false;
    int num = 0;
    if (element_object_ref(text, num)) {
      if (!doc_) return false;
      const QvPdfObject obj = doc_->read_obj(num);
      const std::string dict = object_dict(obj, QxDictEnd::kBracketPairs);
      // The stream is read against kMaxFunctionSampleBytes and the reader's budget, which every
      // function of this reader draws on.
      return parse(dict, decoded_stream_prefix(obj, doc_, kMaxFunctionSampleBytes, budget_), m, n, def, depth);
    }
    // Inline text must start with "<<" and has no stream, so an inline type 0 or type 4 function
    // fails on its empty data.
    return text.rfind("<<", 0) == 0 && parse(text, {}, m, n, def, depth);
  }

  bool parse(std::string_view dict_text, std::span<const uint8_t> stream, int m, int n, QvColorSpaceDef& def,
             int depth) {
    if (dict_text.empty() || n > kMaxColorComponents || m > kMaxColorComponents) return false;
    // The count rises on every attempt, failed ones included, so a long list of bad entries still
    // stops at the cap.
    if (functions_ >= kMaxStitchedFunctions) return false;
    ++functions_;
    const QvDictEntries entries = parse_dict_entries_last_wins(dict_text);
    if (entries.empty()) return false;
    // A missing /FunctionType gives -1 and fails.
    switch (dict_entry_int(entries, "FunctionType", -1)) {
      case 2:
        return parse_exponential(entries, n, def);
      case 0:
        return parse_sampled(entries, stream, m, n, def);
      case 3:
        return parse_stitching(entries, n, def, depth);
      case 4:
        return parse_calculator(entries, stream, m, n, def);
      default:
        return false;
    }
  }

 private:
  // One input; its functions' outputs, which must agree in number, are the outputs.
  bool parse_stitching(const QvDictEntries& entries, int n, QvColorSpaceDef& def, int depth) {
    const auto list = entries.find("Functions");
    if (list == entries.end()) return false;
    const std::vector<std::string> elements = split_array_elements(list->second);
    const size_t k = elements.size();
    std::vector<float> domain = dict_entry_numbers(entries, "Domain");
    std::vector<float> bounds = dict_entry_numbers(entries, "Bounds");
    std::vector<float> encode = dict_entry_numbers(entries, "Encode");
    // Needs one bound fewer than functions, sorted bounds, one encode pair per function and an
    // ordered domain; a NaN domain start fails !(a <= b).
    if (k < 1 || k > kMaxStitchedFunctions || domain.size() < 2 || !(domain[0] <= domain[1]) ||
        bounds.size() != k - 1 || encode.size() != 2 * k || !std::is_sorted(bounds.begin(), bounds.end())) {
      return false;
    }
    auto functions = std::make_shared<std::vector<QvColorSpaceDef>>(k);
    for (size_t i = 0; i < k; ++i) {
      QvColorSpaceDef& function = (*functions)[i];
      // Each child is read with one input and the parent's n, one level deeper; the first child's
      // output count is the one the rest must match.
      if (!read(elements[i], 1, n, function, depth + 1)) return false;
      if (function.function_outputs != (*functions)[0].function_outputs) return false;
    }
    set_function_fields(def, 3, 1, (*functions)[0].function_outputs);
    // Only the first domain pair is kept.
    domain.resize(2);
    def.domain = std::move(domain);
    def.range = dict_entry_numbers(entries, "Range");
    def.encode = std::move(encode);
    def.bounds = std::move(bounds);
    def.stitched = std::move(functions);
    return true;
  }

  QvPdfDocument* doc_;
  QvWorkBudget& budget_;
  size_t functions_ = 0;  // read so far, each function of a stitching one included
};

}  // namespace

void read_tint_transform(std::string_view element, QvPdfDocument* doc, int m, int n, QvColorSpaceDef& def,
                         int depth, QvWorkBudget& budget) {
  // def is changed only when the read succeeds, so a failed read leaves it as it was.
  FunctionReader(doc, budget).read(element, m, n, def, depth);
}

bool parse_pdf_function(std::string_view dict_text, std::span<const uint8_t> stream, int m, int n,
                        QvColorSpaceDef& def) {
  // With no document, references cannot be followed, so a stitching function whose children are
  // references fails; the budget here is a fresh one.
  QvWorkBudget budget(kMaxColorSpaceStreamBytes);
  return FunctionReader(nullptr, budget).parse(dict_text, stream, m, n, def, 0);
}

QvColorValues evaluate_pdf_function(const QvColorSpaceDef& def, std::span<const float> tints) {
  // An empty tint span or an output count outside 1 to the component cap gives an empty result.
  if (!def.has_function || tints.empty() || def.function_outputs < 1 ||
      def.function_outputs > kMaxColorComponents) {
    return {};
  }
  QvColorValues y;
  if (def.function_type == 3) {
    y = evaluate_stitching(def, tints[0]);
  } else if (def.function_type == 4) {
    y = evaluate_calculator(def, tints);
  } else {
    const float d0 = def.domain.size() >= 2 ? def.domain[0] : 0.0f;
    const float d1 = def.domain.size() >= 2 ? def.domain[1] : 1.0f;
    float t = 0;
    // A domain narrower than 1e-6 maps every tint to t 0.
    if (std::fabs(d1 - d0) > 1e-6f) {
      const float x = clip_value(tints[0], std::min(d0, d1), std::max(d0, d1));
      // Domain 0 10 and tint 2.5 give t 0.25; the reversed domain 10 0 gives 0.75.
      t = (x - d0) / (d1 - d0);
    }
    t = clip_value(t, 0.0f, 1.0f);
    if (def.function_type == 2) {
      y = evaluate_exponential(def, t);
    } else if (def.function_type == 0) {
      y = evaluate_sampled(def, t);
    }
  }
  // Only outputs with a full /Range pair are clipped; the rest pass through unchanged.
  for (size_t j = 0; j < y.size() && 2 * j + 1 < def.range.size(); ++j) {
    const float r0 = def.range[2 * j], r1 = def.range[2 * j + 1];
    y[j] = clip_value(y[j], std::min(r0, r1), std::max(r0, r1));
  }
  return y;
}

}  // namespace QvExtract
