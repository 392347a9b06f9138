#pragma once
// Messages that reach the module's callers from more than one place in the engine. Their
// text is part of the interface: tests match it exactly.

namespace QvExtract {

// A page index outside the document's page list.
inline constexpr const char* kPageIndexOutOfRange = "page_index out of range";

}  // namespace QvExtract
