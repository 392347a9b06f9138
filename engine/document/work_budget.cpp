#include "engine/document/work_budget.h"

#include <algorithm>

#include "engine/document/limits.h"

namespace QvExtract {

uint64_t QvWorkBudget::bytes_for(uint64_t file_size) {
  const uint64_t scaled = file_size > kMaxWorkBudgetBytes / kWorkBudgetFileFactor ? kMaxWorkBudgetBytes
                                                                                   : file_size * kWorkBudgetFileFactor;
  return std::clamp(scaled, kMinWorkBudgetBytes, kMaxWorkBudgetBytes);
}

bool QvWorkBudget::take(uint64_t n) {
  uint64_t left = left_.load(std::memory_order_relaxed);
  do {
    if (n > left) return false;
  } while (!left_.compare_exchange_weak(left, left - n, std::memory_order_relaxed));
  return true;
}

void QvWorkBudget::spend(uint64_t n) {
  uint64_t left = left_.load(std::memory_order_relaxed);
  while (!left_.compare_exchange_weak(left, left > n ? left - n : 0, std::memory_order_relaxed)) {
  }
}

}  // namespace QvExtract
