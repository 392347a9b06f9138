#pragma once
// The file a text insertion hands its caller: PDFium saves the incremental update that the
// insertion wrote as one complete file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// `update` saved by PDFium as one complete file; `update` itself when PDFium cannot load or
// save it, or when the engine finds fewer pages in the page tree of PDFium's file than in
// that of `update`. When the insertion wrote nothing (`update` empty), the PDF the document
// was opened from: `source_bytes` when not empty, else the file at `source_path` read again
// (empty when it cannot be read). Calls PDFium, so the interpreter lock is held.
std::string complete_inserted_file(const std::vector<uint8_t>& update, std::string_view source_bytes,
                                   const std::string& source_path);

}  // namespace quorvex
