/*
 * Reads the codespace ranges of a CMap stream and tests whether a code lies in one.
 * parse_cmap_codespace_ranges tokenizes the stream with parentheses as word bytes and finds each
 * begincodespacerange keyword. For each, it takes the count from the token just before the keyword
 * and lets read_pairs collect that many low/high hex pairs. The result is sorted by
 * codespace_range_less, and codespace_range_holds then tests one range byte by byte.
 */
#include "engine/encoding/codespace_ranges.h"

#include <algorithm>
#include <string_view>

#include "engine/encoding/cmap_tokenizer.h"

namespace QvExtract {
namespace {

using Tokens = std::vector<std::string_view>;

// Four bytes is the most a uint32_t code value holds; longer pairs are dropped.
constexpr size_t kMaxCodeBytes = 4;

// The declared pair count before the keyword; 0 when it is no whole-token integer of at
// least 1.
int32_t declared_count(std::string_view token) {
  int32_t count = 0;
  return cmap_token_to_int32(token, count) && count >= 1 ? count : 0;
}

// Folds the bytes in with the most significant first: {0x81, 0x40} gives 0x8140.
uint32_t big_endian(const std::vector<uint8_t>& bytes) {
  uint32_t value = 0;
  for (const uint8_t b : bytes) value = (value << 8) | b;
  return value;
}

// Reads up to `count` pairs from j; appends the usable ones. Returns where the walk
// goes on.
size_t read_pairs(const Tokens& tokens, size_t j, int64_t count, std::vector<QvCodeSpaceRange>& out) {
  std::vector<uint8_t> low;
  std::vector<uint8_t> high;
  for (int64_t pair = 0; pair < count; ++pair) {
    while (j < tokens.size() && !is_cmap_hex_token(tokens[j])) ++j;
    // Fewer than two tokens left ends the whole parse, since the function returns the end.
    if (j + 1 >= tokens.size()) return tokens.size();
    const bool ok = cmap_hex_token_to_bytes(tokens[j], low) && cmap_hex_token_to_bytes(tokens[j + 1], high);
    // A pair with unequal lengths or more than four bytes is dropped, but it still uses up one of
    // the declared count.
    if (ok && low.size() == high.size() && low.size() <= kMaxCodeBytes) {
      out.push_back({static_cast<int32_t>(low.size()), big_endian(low), big_endian(high)});
    }
    j += 2;
  }
  return j;
}

}  // namespace

bool codespace_range_holds(const QvCodeSpaceRange& range, uint32_t code, int nbytes) {
  if (range.nbytes != nbytes) return false;
  // Checks from the first byte down. For <8140> <9FFC>, code 9040 has 0x90 within 81-9F and 0x40
  // within 40-FC, so the range holds it.
  for (int shift = 8 * (nbytes - 1); shift >= 0; shift -= 8) {
    const uint32_t byte = (code >> shift) & 0xFF;
    if (byte < ((range.low >> shift) & 0xFF) || byte > ((range.high >> shift) & 0xFF)) return false;
  }
  return true;
}

bool codespace_range_less(const QvCodeSpaceRange& a, const QvCodeSpaceRange& b) {
  // A range with more bytes sorts earlier, so any four-byte range precedes any two-byte one.
  if (a.nbytes != b.nbytes) return a.nbytes > b.nbytes;
  if (a.low != b.low) return a.low < b.low;
  return a.high < b.high;
}

std::vector<QvCodeSpaceRange> parse_cmap_codespace_ranges(const std::vector<uint8_t>& data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const Tokens tokens = tokenize_cmap(text, CMapLiterals::kWordBytes);
  std::vector<QvCodeSpaceRange> ranges;
  // Starts at 1, so tokens[i - 1], the count, always exists.
  size_t i = 1;
  while (i < tokens.size()) {
    if (tokens[i] != "begincodespacerange") {
      ++i;
      continue;
    }
    const int32_t count = declared_count(tokens[i - 1]);
    // A bad count skips only the keyword, and the scan goes on to the next one.
    i = count > 0 ? read_pairs(tokens, i + 1, count, ranges) : i + 1;
  }
  std::sort(ranges.begin(), ranges.end(), codespace_range_less);
  return ranges;
}

}  // namespace QvExtract
