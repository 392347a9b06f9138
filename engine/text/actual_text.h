#pragma once
// /ActualText of marked-content properties: the text that replaces what the shown glyphs
// would say.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/content/content_syntax.h"

namespace QvExtract {

// The /ActualText code points of the first dictionary operand, from the last backwards, that
// has one (also when it decodes to nothing); none when none has. Strings starting FE FF or
// FF FE are UTF-16, others one byte per code point through WinAnsiEncoding; U+2028 and
// U+2029 become line feeds, and 0, surrogates and values above U+10FFFF are dropped.
std::optional<std::vector<int32_t>> parse_actual_text(std::span<const QvContentOperand> operands);

}  // namespace QvExtract
