#pragma once
// Tokens of CMap text, shared by the ToUnicode and codespace-range parsers. Tokens are
// views into the caller's bytes.

#include <cstdint>
#include <string_view>
#include <vector>

namespace QvExtract {

enum class CMapLiterals {
  kStrings,    // "(" starts a literal string; a stray ")" is skipped
  kWordBytes,  // "(" and ")" are ordinary word bytes
};

// The whole text cut into tokens: hex strings "<...>", literal strings "(...)" (with
// kStrings), "<<", ">>", "[", "]" and words. Comments and whitespace are dropped. A "<"
// that is never closed ends the list, and so does the kMaxCMapTokens-th token.
std::vector<std::string_view> tokenize_cmap(std::string_view text, CMapLiterals literals);

bool is_cmap_hex_token(std::string_view token);
bool is_cmap_string_token(std::string_view token);

// The bytes a hex string denotes (decode_hex_digits, non-digits rejected): whitespace
// skipped, an odd digit count padded with "0"; false for any other byte or no digit at all.
bool cmap_hex_token_to_bytes(std::string_view token, std::vector<uint8_t>& out);

// The bytes a string token denotes (hex or literal with escapes); false when the token
// is shorter than 2 or longer than 4096 bytes, or gives no byte.
bool cmap_token_to_bytes(std::string_view token, std::vector<uint8_t>& out);

// A decimal integer (optional sign) that is the whole token and fits 32 bits.
bool cmap_token_to_int32(std::string_view token, int32_t& value);

}  // namespace QvExtract
