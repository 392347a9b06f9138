#pragma once
// Undoing a stream's /Filter chain: FlateDecode, LZWDecode, ASCII85Decode,
// ASCIIHexDecode and RunLengthDecode, with the TIFF and PNG predictors after Flate and
// LZW.

#include <cstdint>
#include <string>
#include <vector>

namespace QvExtract {

class QvPdfDocument;

// The raw bytes with every filter named by the dictionary applied in order. A copy of
// `raw` when no filter can be read; empty when a filter is unsupported (image codecs,
// Crypt, unknown names) or a step fails. `doc` resolves indirect /DecodeParms entries;
// without it they take the defaults.
std::vector<uint8_t> decode_stream(const std::vector<uint8_t>& raw, const std::string& dict, QvPdfDocument* doc);

}  // namespace QvExtract
