#pragma once
// What the form runs of one page may still spend. Text extraction and redaction hold a page
// to the same budget, so a form one reaches the other reaches too; it follows the size of
// the file, as the document's work budget does.

#include <cstddef>
#include <cstdint>

#include <algorithm>

#include "engine/document/work_budget.h"
#include "engine/text/text_limits.h"

namespace QvExtract {

struct QvFormBudget {
  size_t runs = kMaxPageFormRuns;
  uint64_t content_bytes = kMaxPageFormContentBytes;
  // What the page's runs may still decode of their inline images' Flate and LZW data.
  uint64_t inline_image_bytes = kMaxPageInlineImageDecodeBytes;

  // The budget of a page of a file of `file_size` bytes, in proportion to the file.
  static QvFormBudget for_file(uint64_t file_size) {
    const uint64_t scaled = file_size > kMaxPageFormRuns / kPageFormRunsPerFileByte
                                ? kMaxPageFormRuns
                                : file_size * kPageFormRunsPerFileByte;
    return {static_cast<size_t>(std::clamp<uint64_t>(scaled, kMinPageFormRuns, kMaxPageFormRuns)),
            std::min(QvWorkBudget::bytes_for(file_size), kMaxPageFormContentBytes)};
  }

  // Pays for one run of a form with this much content before it starts; false, with
  // nothing paid, past the budget.
  bool take(size_t content_size) {
    if (runs == 0 || content_bytes < content_size) return false;
    --runs;
    content_bytes -= content_size;
    return true;
  }
};

}  // namespace QvExtract
