#include "engine/document/page_pool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace QvExtract {
namespace {

constexpr size_t kWorkersWhenUnknown = 4;
// A piece worth a thread of its own.
constexpr size_t kCopyPieceBytes = size_t{256} << 10;

// The failure of the lowest index seen, whichever thread saw it.
class FirstFailure {
 public:
  void record(size_t index, std::exception_ptr error) {
    std::scoped_lock lock(mutex_);
    if (index >= index_) return;
    index_ = index;
    error_ = std::move(error);
  }
  void rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::mutex mutex_;  // guards index_ and error_
  size_t index_ = std::numeric_limits<size_t>::max();
  std::exception_ptr error_;
};

}  // namespace

size_t pool_worker_count(size_t requested, size_t jobs) {
  // Asked once: the library reads the count from the system each time.
  static const size_t hardware = std::thread::hardware_concurrency();
  size_t count = requested > 0 ? requested : hardware;
  if (count == 0) count = kWorkersWhenUnknown;
  return std::min(count, jobs);
}

void run_page_pool(size_t jobs, size_t workers, const std::function<void(size_t)>& job,
                   const QvThreadStarter& start_thread) {
  std::atomic<size_t> next{0};
  std::atomic<bool> stopped{false};  // a thread could not be started
  FirstFailure failure;
  const auto work = [&] {
    while (!stopped) {
      const size_t i = next.fetch_add(1);
      if (i >= jobs) return;
      try {
        job(i);
      } catch (...) {
        failure.record(i, std::current_exception());
      }
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(workers);  // no allocation can fail once a thread runs
  try {
    for (size_t t = 1; t < workers; ++t)
      threads.push_back(start_thread ? start_thread(work) : std::thread(work));
  } catch (...) {
    stopped = true;
    for (std::thread& thread : threads) thread.join();
    try {
      throw;
    } catch (const std::system_error& error) {
      throw std::runtime_error(error.what());
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();
  failure.rethrow();
}

void copy_on_pool(const void* from, size_t size, void* to, size_t workers) {
  const size_t pieces = (size + kCopyPieceBytes - 1) / kCopyPieceBytes;
  run_page_pool(pieces, pool_worker_count(workers, pieces), [&](size_t i) {
    const size_t at = i * kCopyPieceBytes;
    std::memcpy(static_cast<char*>(to) + at, static_cast<const char*>(from) + at, std::min(kCopyPieceBytes, size - at));
  });
}

}  // namespace QvExtract
