#pragma once
// What the form runs of one page may still spend. Text extraction and redaction hold a page
// to the same budget, so a form one reaches the other reaches too.

#include <cstddef>
#include <cstdint>

#include "engine/document/limits.h"

namespace QvExtract {

struct QvFormBudget {
  size_t runs = kMaxPageFormRuns;
  uint64_t content_bytes = kMaxPageFormContentBytes;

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
