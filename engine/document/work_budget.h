#pragma once
// The work a document may do on its own account: a count of bytes that its reads and
// decodes take from, shared by every thread that works on the document. Past it, those
// reads and decodes give empty results (see kWorkBudgetFileFactor).

#include <atomic>
#include <cstdint>

namespace QvExtract {

class QvWorkBudget {
 public:
  // The budget of a file of `file_size` bytes: kWorkBudgetFileFactor times its size, or for a
  // small file kWorkBudgetInflateFactor times its size up to kMaxSmallFileWorkBudgetBytes;
  // never more than kMaxWorkBudgetBytes.
  static uint64_t bytes_for(uint64_t file_size);

  explicit QvWorkBudget(uint64_t bytes = 0) : given_(bytes), left_(bytes) {}
  QvWorkBudget(const QvWorkBudget&) = delete;
  QvWorkBudget& operator=(const QvWorkBudget&) = delete;

  // Starts over with `bytes`; only before the budget is shared.
  void reset(uint64_t bytes) {
    given_ = bytes;
    left_.store(bytes, std::memory_order_relaxed);
    ran_out_.store(false, std::memory_order_relaxed);
  }

  uint64_t remaining() const { return left_.load(std::memory_order_relaxed); }
  // What has been taken and spent so far: the work counter that tests and benchmarks compare.
  uint64_t spent() const { return given_ - remaining(); }
  // Takes `n` bytes when that many remain; false, taking nothing, otherwise.
  bool take(uint64_t n);
  // Takes `n` bytes, or all that remain: for work already done.
  void spend(uint64_t n);
  // True when nothing remains, or once some work found the budget short (a take refused, a
  // spend of more than remained): what the budget paid for may then be incomplete.
  bool ran_out() const { return ran_out_.load(std::memory_order_relaxed) || remaining() == 0; }

 private:
  uint64_t given_;
  std::atomic<uint64_t> left_;
  std::atomic<bool> ran_out_{false};
};

}  // namespace QvExtract
