#include "engine/document/page_pool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace QvExtract {
namespace {

constexpr size_t kWorkersWhenUnknown = 4;
// A chunk of a copy worth a thread of its own.
constexpr size_t kCopyChunkBytes = size_t{256} << 10;
// The memory one page table maps.
constexpr uintptr_t kPageTableSpanBytes = uintptr_t{2} << 20;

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

size_t hardware_workers() {
  // Asked once: the library reads the count from the system each time.
  static const size_t hardware = std::thread::hardware_concurrency();
  return hardware ? hardware : kWorkersWhenUnknown;
}

// Worker threads kept for the process between calls, asleep while no call needs them: in a
// short call, starting and joining threads is a tenth of the time, and each new thread sets
// up its allocator and FreeType again. One call at a time uses them; a call made while
// another holds them, one that needs more than the hardware's count, or one that replaces
// the thread starter, starts threads of its own.
class ParkedWorkers {
 public:
  // The process's parked workers for a call of `helpers` threads besides the caller; null
  // when another call holds them or there would be too many.
  static ParkedWorkers* claim(size_t helpers) {
    ParkedWorkers& parked = instance();
    if (helpers >= hardware_workers()) return nullptr;
    State* state = parked.state_.load(std::memory_order_acquire);
    bool free = false;
    if (!state->claimed.compare_exchange_strong(free, true, std::memory_order_acquire)) return nullptr;
    return &parked;
  }

  // Runs `work` on `helpers` parked threads, starting those not yet there, and on the calling
  // thread, and returns once every one has finished; gives up the claim. Throws
  // std::system_error, before any work runs, when a thread cannot be started.
  void run(size_t helpers, const std::function<void()>& work) {
    State& state = *state_.load(std::memory_order_acquire);
    struct Release {
      State& state;
      ~Release() { state.claimed.store(false, std::memory_order_release); }
    } release{state};
    {
      std::unique_lock lock(state.mutex);
      while (state.started < helpers) {
        std::thread([&state, index = state.started, seen = state.round] { park(state, index, seen); }).detach();
        ++state.started;
      }
      state.work = &work;
      state.wanted = helpers;
      state.unfinished = helpers;
      ++state.round;
    }
    state.wake.notify_all();
    work();
    std::unique_lock lock(state.mutex);
    state.done.wait(lock, [&] { return state.unfinished == 0; });
    state.work = nullptr;
  }

 private:
  struct State {
    std::atomic<bool> claimed{false};
    std::mutex mutex;  // guards what follows
    std::condition_variable wake, done;
    size_t started = 0;
    uint64_t round = 0;  // one per call
    size_t wanted = 0;   // threads below this index take part in the round
    size_t unfinished = 0;
    const std::function<void()>* work = nullptr;
  };

  static ParkedWorkers& instance() {
    // Never released: parked threads sleep in it until the process ends.
    static ParkedWorkers* const made = [] {
      auto* workers = new ParkedWorkers;
      pthread_atfork(&ParkedWorkers::before_fork, &ParkedWorkers::after_fork_in_parent,
                     &ParkedWorkers::after_fork_in_child);
      return workers;
    }();
    return *made;
  }

  static void park(State& state, size_t index, uint64_t seen) {
    std::unique_lock lock(state.mutex);
    for (;;) {
      state.wake.wait(lock, [&] { return state.round != seen; });
      seen = state.round;
      if (index >= state.wanted) continue;
      const std::function<void()>& work = *state.work;
      lock.unlock();
      work();
      lock.lock();
      if (--state.unfinished == 0) state.done.notify_one();
    }
  }

  // A child process has none of the parent's threads: it starts from a new state, and the
  // old one (its mutex held through the fork) is left as it is.
  static void before_fork() { instance().state_.load()->mutex.lock(); }
  static void after_fork_in_parent() { instance().state_.load()->mutex.unlock(); }
  static void after_fork_in_child() { instance().state_.store(new State); }

  std::atomic<State*> state_{new State};
};

// Runs `work` on the calling thread and on `workers` - 1 threads started for the call, and
// joins them. When a thread cannot be started, `stopped` tells the running ones to take no
// further job; they are joined and the thread library's error is thrown as runtime_error.
void run_on_started_threads(size_t workers, const std::function<void()>& work, const QvThreadStarter& start_thread,
                            std::atomic<bool>& stopped) {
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
}

// Runs the workers on threads started for the call, or on the kept ones when `keep` says so
// and the call may have them.
void run_workers(size_t jobs, size_t workers, const std::function<void(const QvJobTaker&)>& worker,
                 const QvThreadStarter& start_thread, bool keep) {
  std::atomic<size_t> next{0};
  std::atomic<bool> stopped{false};  // a thread could not be started
  FirstFailure failure;
  const QvJobTaker take_jobs = [&](const std::function<void(size_t)>& job) {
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
  const auto work = [&] {
    try {
      worker(take_jobs);
    } catch (...) {
      failure.record(jobs, std::current_exception());
    }
  };
  ParkedWorkers* const parked = keep && !start_thread && workers > 1 ? ParkedWorkers::claim(workers - 1) : nullptr;
  if (!parked) {
    run_on_started_threads(workers, work, start_thread, stopped);
  } else {
    try {
      parked->run(workers - 1, work);
    } catch (const std::system_error& error) {
      throw std::runtime_error(error.what());
    }
  }
  failure.rethrow();
}

}  // namespace

size_t pool_worker_count(size_t requested, size_t jobs) {
  return std::min(requested > 0 ? requested : hardware_workers(), jobs);
}

void run_page_pool(size_t jobs, size_t workers, const std::function<void(size_t)>& job,
                   const QvThreadStarter& start_thread) {
  run_workers(jobs, workers, [&](const QvJobTaker& take_jobs) { take_jobs(job); }, start_thread, false);
}

void run_page_workers(size_t jobs, size_t workers, const std::function<void(const QvJobTaker&)>& worker,
                      const QvThreadStarter& start_thread) {
  run_workers(jobs, workers, worker, start_thread, true);
}

size_t copy_worker_count(size_t requested, size_t bytes) {
  return pool_worker_count(requested, (bytes + kCopyChunkBytes - 1) / kCopyChunkBytes);
}

std::vector<size_t> first_touch_order(const void* base, std::span<const size_t> offsets) {
  std::vector<size_t> rank(offsets.size());  // of each job among those starting in its span
  size_t first = 0;                          // the first job of the current span
  uintptr_t last_span = 0;
  for (size_t i = 0; i < offsets.size(); ++i) {
    const uintptr_t span = (reinterpret_cast<uintptr_t>(base) + offsets[i]) / kPageTableSpanBytes;
    if (i == 0 || span != last_span) first = i;
    rank[i] = i - first;
    last_span = span;
  }
  std::vector<size_t> order(offsets.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rank[a] < rank[b]; });
  return order;
}

void copy_on_pool(std::span<const std::string_view> pieces, void* to, size_t workers) {
  std::vector<size_t> ends;  // where each piece ends in `to`
  ends.reserve(pieces.size());
  size_t size = 0;
  for (const std::string_view piece : pieces) ends.push_back(size += piece.size());
  const size_t chunks = (size + kCopyChunkBytes - 1) / kCopyChunkBytes;
  std::vector<size_t> chunk_offsets(chunks);
  for (size_t i = 0; i < chunks; ++i) chunk_offsets[i] = i * kCopyChunkBytes;
  const std::vector<size_t> order = first_touch_order(to, chunk_offsets);
  const auto copy_chunk = [&](size_t job) {
    const size_t begin = order[job] * kCopyChunkBytes;
    const size_t end = std::min(size, begin + kCopyChunkBytes);
    for (size_t k = static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), begin) - ends.begin());
         k < pieces.size() && ends[k] - pieces[k].size() < end; ++k) {
      const size_t piece_begin = ends[k] - pieces[k].size();
      const size_t from = std::max(begin, piece_begin);
      const size_t until = std::min(end, ends[k]);
      if (until > from) std::memcpy(static_cast<char*>(to) + from, pieces[k].data() + (from - piece_begin), until - from);
    }
  };
  run_page_workers(chunks, copy_worker_count(workers, size),
                   [&](const QvJobTaker& take_jobs) { take_jobs(copy_chunk); });
}

}  // namespace QvExtract
