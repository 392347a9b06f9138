/*
 * Sizes a file's work budget and lets threads draw on it without a lock. take retries a
 * compare-exchange so that it claims bytes only while enough remain, and spend charges finished
 * work, stopping at zero. Either one marks the budget as run out when it falls short.
 */
#include "engine/document/work_budget.h"

#include <algorithm>

#include "engine/document/limits.h"

namespace QvExtract {

namespace {

// Gives UINT64_MAX instead of a wrapped product; `a` is tested first, so the division never runs
// with zero.
uint64_t saturating_product(uint64_t a, uint64_t b) { return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b; }

}  // namespace

uint64_t QvWorkBudget::bytes_for(uint64_t file_size) {
  const uint64_t scaled = saturating_product(file_size, kWorkBudgetFileFactor);
  const uint64_t inflated =
      std::min(saturating_product(file_size, kWorkBudgetInflateFactor), kMaxSmallFileWorkBudgetBytes);
  return std::min(std::max(scaled, inflated), kMaxWorkBudgetBytes);
}

bool QvWorkBudget::take(uint64_t n) {
  uint64_t left = left_.load(std::memory_order_relaxed);
  do {
    if (n > left) {
      ran_out_.store(true, std::memory_order_relaxed);
      return false;
    }
  } while (!left_.compare_exchange_weak(left, left - n, std::memory_order_relaxed));
  return true;
}

void QvWorkBudget::spend(uint64_t n) {
  uint64_t left = left_.load(std::memory_order_relaxed);
  while (!left_.compare_exchange_weak(left, left > n ? left - n : 0, std::memory_order_relaxed)) {
  }
  if (n > left) ran_out_.store(true, std::memory_order_relaxed);
}

}  // namespace QvExtract
