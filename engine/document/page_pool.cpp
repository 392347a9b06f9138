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
// A chunk of a copy worth a thread of its own.
constexpr size_t kCopyChunkBytes = size_t{256} << 10;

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

void copy_on_pool(std::span<const std::string_view> pieces, void* to, size_t workers) {
  std::vector<size_t> ends;  // where each piece ends in `to`
  ends.reserve(pieces.size());
  size_t size = 0;
  for (const std::string_view piece : pieces) ends.push_back(size += piece.size());
  const size_t chunks = (size + kCopyChunkBytes - 1) / kCopyChunkBytes;
  run_page_pool(chunks, pool_worker_count(workers, chunks), [&](size_t i) {
    const size_t begin = i * kCopyChunkBytes;
    const size_t end = std::min(size, begin + kCopyChunkBytes);
    for (size_t k = static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), begin) - ends.begin());
         k < pieces.size() && ends[k] - pieces[k].size() < end; ++k) {
      const size_t piece_begin = ends[k] - pieces[k].size();
      const size_t from = std::max(begin, piece_begin);
      const size_t until = std::min(end, ends[k]);
      if (until > from) std::memcpy(static_cast<char*>(to) + from, pieces[k].data() + (from - piece_begin), until - from);
    }
  });
}

}  // namespace QvExtract
