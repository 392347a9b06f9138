#pragma once
// Stream bytes for readers that need at most a known amount of them (function samples,
// ICC profiles): decoding stops there instead of at the filter ceiling, so a small stream
// that inflates hugely costs no more than what is read, and a budget shared by the reads of
// one task bounds them all together.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QvExtract {

class QvObjectResolver;
class QvWorkBudget;
struct QvPdfObject;

// The first `max_output` bytes (no more than `budget` has left, which pays for them) of the
// object's decoded stream, or of its raw bytes when decoding gives nothing; empty when it
// has no stream or the budget is spent. `objects` (the document) resolves indirect filter
// values.
std::vector<uint8_t> decoded_stream_prefix(const QvPdfObject& obj, QvObjectResolver* objects, size_t max_output,
                                           QvWorkBudget& budget);

}  // namespace QvExtract
