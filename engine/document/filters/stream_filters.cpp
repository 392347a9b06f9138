#include "engine/document/filters/stream_filters.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "engine/document/filters/ascii85_decode.h"
#include "engine/document/filters/ascii_hex_decode.h"
#include "engine/document/filters/inflate.h"
#include "engine/document/filters/lzw_decode.h"
#include "engine/document/filters/run_length_decode.h"
#include "engine/document/filters/stream_filter.h"
#include "engine/document/filters/stream_predictors.h"
#include "engine/document/limits.h"
#include "engine/document/work_budget.h"

namespace QvExtract {

namespace {

using Bytes = std::vector<uint8_t>;

bool decoded_here(const QvStreamFilter& f) {
  return f.name == "FlateDecode" || f.name == "LZWDecode" || f.name == "ASCII85Decode" || f.name == "ASCIIHexDecode" ||
         f.name == "RunLengthDecode";
}

// One step of the chain, writing at most `limit` bytes. LZW and RunLength also keep to the
// Flate ceiling on their own.
QvFilterStep apply_filter(const QvStreamFilter& f, const Bytes& in, uint64_t limit) {
  const size_t chain_limit = static_cast<size_t>(std::min<uint64_t>(limit, SIZE_MAX));
  const size_t ceiling = std::min(chain_limit, kMaxFilterOutputBytes);
  QvFilterStep step;
  if (f.name == "FlateDecode") {
    QvInflateResult inflated = QvInflate::decompress_within(in, limit);
    // Data that does not inflate is passed on: a copy of it. Data that inflates in full to
    // nothing gives nothing.
    step.written = inflated.written + (inflated.inflated ? 0 : inflated.bytes.size());
    step.decoded_to_nothing = !inflated.inflated && inflated.holds_nothing;
    step.passed_on = !inflated.inflated && !in.empty() && !step.decoded_to_nothing;
    if (!step.decoded_to_nothing) step.out = std::move(inflated.bytes);
  } else if (f.name == "LZWDecode") {
    step = lzw_decode(in, f.early_change, ceiling);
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
// that decoded_here accepts. `passed_on` is set when a step handed on data it could not
// decode, and `failed` when a step failed or passed the allowance (not when the data decodes
// in full to nothing).
Bytes run_chain(const std::vector<QvStreamFilter>& filters, const Bytes& raw, uint64_t& allowance,
                bool* passed_on = nullptr, bool* failed = nullptr) {
  Bytes current;
  const Bytes* input = &raw;
  for (const QvStreamFilter& filter : filters) {
    QvFilterStep step = apply_filter(filter, *input, allowance);
    if (step.written > allowance) {
      allowance = 0;
      if (failed) *failed = true;
      return {};
    }
    allowance -= step.written;
    if (step.out.empty() && !raw.empty()) {
      if (failed && !step.decoded_to_nothing) *failed = true;
      return {};
    }
    if (step.passed_on && passed_on) *passed_on = true;
    current = std::move(step.out);
    input = &current;
  }
  return current;
}

// The chain within what is left of `budget`, which pays for the bytes the steps write.
Bytes run_chain_within(const std::vector<QvStreamFilter>& filters, const Bytes& raw, QvWorkBudget& budget,
                       bool* passed_on = nullptr, bool* failed = nullptr) {
  uint64_t allowance = std::min(chain_allowance(raw.size()), budget.remaining());
  const uint64_t offered = allowance;
  Bytes out = run_chain(filters, raw, allowance, passed_on, failed);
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
    const std::optional<QvRowLayout> layout = row_layout(f);
    if (!layout) return {};
    if (layout->stride != 0) wanted = (uint64_t{max_output} + layout->row_len - 1) / layout->row_len * layout->stride;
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

std::vector<uint8_t> decode_stream(const std::vector<uint8_t>& raw, const std::string& dict,
                                   QvObjectResolver* objects) {
  return decode_stream(raw, read_stream_filters(dict, objects));
}

std::vector<uint8_t> decode_stream(const std::vector<uint8_t>& raw, const std::vector<QvStreamFilter>& filters) {
  if (filters.empty()) return raw;
  if (!std::all_of(filters.begin(), filters.end(), decoded_here)) return {};
  uint64_t allowance = chain_allowance(raw.size());
  return run_chain(filters, raw, allowance);
}

std::vector<uint8_t> decode_stream(const std::vector<uint8_t>& raw, const std::string& dict,
                                   QvObjectResolver* objects, QvWorkBudget& budget, bool* decoded) {
  const std::vector<QvStreamFilter> filters = read_stream_filters(dict, objects);
  if (filters.empty()) {
    if (budget.take(raw.size())) return raw;
    if (decoded) *decoded = false;
    return {};
  }
  if (!std::all_of(filters.begin(), filters.end(), decoded_here)) {
    if (decoded) *decoded = false;
    return {};
  }
  bool passed_on = false;
  bool failed = false;
  Bytes out = run_chain_within(filters, raw, budget, &passed_on, &failed);
  if (decoded && (passed_on || failed)) *decoded = false;
  return out;
}

std::optional<std::vector<uint8_t>> decode_stream_head(const std::vector<uint8_t>& raw, const std::string& dict,
                                                       QvObjectResolver* objects, QvWorkBudget& budget) {
  const std::vector<QvStreamFilter> filters = read_stream_filters(dict, objects);
  if (filters.empty()) {
    const uint64_t left = budget.remaining();
    if (raw.size() <= left) return std::nullopt;
    budget.spend(left);
    return Bytes(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(left));
  }
  const QvStreamFilter& last = filters.back();
  if (last.name != "FlateDecode" || last.predictor >= 2 || !std::all_of(filters.begin(), filters.end(), decoded_here))
    return std::nullopt;
  Bytes before_last;
  if (filters.size() > 1) {
    bool passed_on = false;
    bool failed = false;
    before_last = run_chain_within({filters.begin(), filters.end() - 1}, raw, budget, &passed_on, &failed);
    if (passed_on || failed || before_last.empty()) return std::nullopt;
  }
  QvInflateResult inflated = QvInflate::decompress_head(filters.size() > 1 ? before_last : raw, budget.remaining());
  budget.spend(inflated.written);
  if (!inflated.cut) return std::nullopt;
  return std::move(inflated.bytes);
}

std::vector<uint8_t> decode_stream_prefix(std::span<const uint8_t> raw, const std::string& dict,
                                          QvObjectResolver* objects, size_t max_output, QvWorkBudget& budget) {
  const std::vector<QvStreamFilter> filters = read_stream_filters(dict, objects);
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

}  // namespace QvExtract
