#pragma once
// Undoing a stream's /Filter chain: FlateDecode, LZWDecode, ASCII85Decode,
// ASCIIHexDecode and RunLengthDecode, with the TIFF and PNG predictors after Flate and
// LZW.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/document/filters/stream_filter.h"

namespace QvExtract {

class QvWorkBudget;

// The raw bytes with every filter named by the dictionary applied in order. A copy of
// `raw` when no filter can be read; empty when a filter is unsupported (image codecs,
// Crypt, unknown names) or a step fails. `objects` resolves indirect values as
// read_stream_filters says.
std::vector<uint8_t> decode_stream(const std::vector<uint8_t>& raw, const std::string& dict, QvObjectResolver* objects);
// The same through the filters read_stream_filters read from the dictionary before.
std::vector<uint8_t> decode_stream(const std::vector<uint8_t>& raw, const std::vector<QvStreamFilter>& filters);
// The same, for a document's own work: `budget` pays for the bytes the filters write (kept
// or not), and for the copy of `raw` when no filter is named. Past the budget, empty.
// `decoded`, when given, is set to false when a filter failed, handed its input on undecoded
// (Flate data that does not inflate) or the budget ran out, and left as it was otherwise:
// Flate data that inflates in full to nothing decodes.
std::vector<uint8_t> decode_stream(const std::vector<uint8_t>& raw, const std::string& dict,
                                   QvObjectResolver* objects, QvWorkBudget& budget, bool* decoded = nullptr);
// The first bytes of a stream whose decoding passes its cap: what is left of `budget`, or the
// Flate output cap of limits.h. What an unfiltered stream holds, or its last filter,
// FlateDecode without predictor, inflates up to there (the filters before it decoding in
// full); none for a stream that decodes in full, fails, or ends in another filter.
std::optional<std::vector<uint8_t>> decode_stream_head(const std::vector<uint8_t>& raw, const std::string& dict,
                                                       QvObjectResolver* objects, QvWorkBudget& budget);
// The first `max_output` bytes of the decoded stream, or of `raw` when decoding gives
// nothing, within `budget`: for a caller that looks no further. A stream with FlateDecode
// alone is inflated only as far as that needs (data that inflates that far counts as
// inflating, though the rest of it is not checked); other chains are decoded whole.
std::vector<uint8_t> decode_stream_prefix(std::span<const uint8_t> raw, const std::string& dict,
                                          QvObjectResolver* objects, size_t max_output, QvWorkBudget& budget);

}  // namespace QvExtract
