#include "engine/text/utf8_code_units.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/encoding/code_point.h"

namespace QvExtract {
namespace {

struct Sequence {
  size_t length = 0;  // 0: no valid sequence
  uint32_t code_point = 0;
};

// The multi-byte sequence at `pos`, checked.
Sequence read_sequence(std::string_view text, size_t pos) {
  const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  size_t length = 0;
  uint32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07;
  } else {
    return {};
  }
  if (text.size() - pos < length) return {};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  const uint32_t smallest = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
  if (cp < smallest || cp >= kCodePointLimit || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {length, cp};
}

// The code point of the valid multi-byte sequence at `p`, `p` moved past it.
uint32_t decode_sequence(const unsigned char*& p) {
  const unsigned char lead = *p;
  if (lead < 0xE0) {
    const uint32_t cp = ((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    p += 2;
    return cp;
  }
  if (lead < 0xF0) {
    const uint32_t cp = ((lead & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    p += 3;
    return cp;
  }
  const uint32_t cp = ((lead & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
  p += 4;
  return cp;
}

// Text is read a block at a time where the block is ASCII, as most of it is.
constexpr size_t kBlock = 16;
constexpr uint64_t kHighBits = 0x8080808080808080;

// The kBlock bytes at `p` OR-ed together in one word: the block is ASCII when no high bit is set.
uint64_t block_bits(const unsigned char* p) {
  uint64_t first = 0;
  uint64_t second = 0;
  std::memcpy(&first, p, sizeof first);
  std::memcpy(&second, p + sizeof first, sizeof second);
  return first | second;
}

template <typename Unit>
void write_units(std::string_view text, Unit* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    if (static_cast<size_t>(end - p) >= kBlock && (block_bits(p) & kHighBits) == 0) {
      // Through a copy of its own, which `out` cannot overlap, the widening is vectorised.
      std::array<unsigned char, kBlock> block;
      std::memcpy(block.data(), p, kBlock);
      for (size_t i = 0; i < kBlock; ++i) out[i] = block[i];
      p += kBlock;
      out += kBlock;
      continue;
    }
    // A block that is not ASCII goes a code point at a time, the last one possibly past it.
    const auto* const stop = p + std::min(kBlock, static_cast<size_t>(end - p));
    while (p < stop) *out++ = static_cast<Unit>(*p < 0x80 ? *p++ : decode_sequence(p));
  }
}

}  // namespace

QvUtf8Measure measure_utf8(std::string_view text) {
  QvUtf8Measure measure;
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  uint64_t ascii_bits = 0;  // the ASCII blocks' bytes OR-ed together
  size_t pos = 0;
  while (pos < text.size()) {
    if (text.size() - pos >= kBlock) {
      const uint64_t bits = block_bits(bytes + pos);
      if ((bits & kHighBits) == 0) {
        ascii_bits |= bits;
        pos += kBlock;
        measure.code_points += kBlock;
        continue;
      }
    }
    for (const size_t stop = std::min(text.size(), pos + kBlock); pos < stop; ++measure.code_points) {
      const unsigned char lead = bytes[pos];
      if (lead < 0x80) {
        ++pos;
        measure.max_code_point = std::max<uint32_t>(measure.max_code_point, lead);
        continue;
      }
      const Sequence sequence = read_sequence(text, pos);
      if (sequence.length == 0) {
        measure.valid = false;
        return measure;
      }
      measure.max_code_point = std::max(measure.max_code_point, sequence.code_point);
      pos += sequence.length;
    }
  }
  for (int shift = 32; shift >= 8; shift /= 2) ascii_bits |= ascii_bits >> shift;
  measure.max_code_point = std::max(measure.max_code_point, static_cast<uint32_t>(ascii_bits & 0x7F));
  return measure;
}

void write_code_units(std::string_view text, size_t unit_size, void* out) {
  switch (unit_size) {
    case 1:
      return write_units(text, static_cast<uint8_t*>(out));
    case 2:
      return write_units(text, static_cast<uint16_t*>(out));
    default:
      return write_units(text, static_cast<uint32_t*>(out));
  }
}

}  // namespace QvExtract
