#include "engine/document/page_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace QvExtract {
namespace {

TEST(PagePoolTest, WorkerCount) {
  const size_t hardware = std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 4;
  const struct {
    size_t requested, jobs, expected;
  } cases[] = {{3, 10, 3}, {3, 2, 2}, {0, 1000, hardware}, {0, 1, 1}, {5, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.requested) + " for " + std::to_string(c.jobs));
    EXPECT_EQ(pool_worker_count(c.requested, c.jobs), c.expected);
  }
  // A copy takes one worker per 256 KiB chunk begun.
  constexpr size_t kChunk = size_t{256} << 10;
  const struct {
    size_t requested, bytes, expected;
  } copies[] = {{0, 0, 0}, {0, 1, 1}, {0, kChunk, 1}, {0, kChunk + 1, 2}, {3, 100 * kChunk, 3}, {0, 1000 * kChunk, hardware}};
  for (const auto& c : copies) {
    SCOPED_TRACE(std::to_string(c.requested) + " for " + std::to_string(c.bytes) + " bytes");
    EXPECT_EQ(copy_worker_count(c.requested, c.bytes), c.expected);
  }
}

TEST(PagePoolTest, EveryJobRunsOnceOnTheWorkers) {
  for (size_t workers : {0, 1, 2, 8}) {
    SCOPED_TRACE(workers);
    std::vector<std::atomic<int>> runs(100);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    run_page_pool(runs.size(), workers, [&](size_t i) {
      ++runs[i];
      std::scoped_lock lock(mutex);
      threads.insert(std::this_thread::get_id());
    });
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], 1) << i;
    EXPECT_LE(threads.size(), std::max<size_t>(workers, 1));
  }
  run_page_pool(0, 4, [](size_t) { FAIL() << "no job to run"; });
}

// One page of many fails: the call raises that failure on the calling thread once every page
// is done. Several failures: the lowest page's, whatever the number of workers.
TEST(PagePoolTest, FailureIsRaisedOnceAfterEveryWorkerStopped) {
  for (size_t workers : {1, 4, 16}) {
    SCOPED_TRACE(workers);
    std::atomic<int> running{0};
    std::atomic<size_t> started{0};
    try {
      run_page_pool(1000, workers, [&](size_t i) {
        ++running;
        ++started;
        std::this_thread::yield();
        --running;
        if (i == 700 || i == 41 || i == 40) throw std::runtime_error("page " + std::to_string(i));
      });
      ADD_FAILURE() << "no failure raised";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "page 40");
    }
    EXPECT_EQ(running, 0);  // nothing still runs once the call has returned
    EXPECT_EQ(started, 1000u);
  }
}

// What a worker keeps lives on its own thread from its first job to its last, and a failure
// outside the jobs comes after theirs.
TEST(PagePoolTest, WorkerKeepsItsStateOnItsOwnThread) {
  for (size_t workers : {1, 3, 8}) {
    SCOPED_TRACE(workers);
    std::vector<std::atomic<int>> runs(200);
    std::atomic<size_t> kept{0};
    std::atomic<int> alive{0};
    run_page_workers(runs.size(), workers, [&](const QvJobTaker& take_jobs) {
      const std::thread::id thread = std::this_thread::get_id();
      size_t taken = 0;
      ++alive;
      take_jobs([&](size_t i) {
        EXPECT_EQ(std::this_thread::get_id(), thread);
        ++runs[i];
        ++taken;
      });
      kept += taken;
      --alive;
    });
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], 1) << i;
    EXPECT_EQ(kept, runs.size());
    EXPECT_EQ(alive, 0);
  }
  const auto failing = [](bool job_fails) {
    try {
      run_page_workers(10, 4, [&](const QvJobTaker& take_jobs) {
        take_jobs([&](size_t i) {
          if (job_fails && i == 7) throw std::runtime_error("page 7");
        });
        throw std::runtime_error("worker");
      });
    } catch (const std::runtime_error& error) {
      return std::string(error.what());
    }
    return std::string("none");
  };
  EXPECT_EQ(failing(true), "page 7");
  EXPECT_EQ(failing(false), "worker");
}

void run_on_kept_threads(size_t jobs, size_t workers, const std::function<void(size_t)>& job) {
  run_page_workers(jobs, workers, [&](const QvJobTaker& take_jobs) { take_jobs(job); });
}

// Calls made at once from several threads, and calls made from inside a job, each run every
// job once: one holds the kept threads, the others start their own.
TEST(PagePoolTest, CallsAtOnceAndWithinJobsEachRunEveryJob) {
  constexpr size_t kCalls = 4, kJobs = 50;
  std::vector<std::atomic<int>> runs(kCalls * kJobs * kJobs);
  std::vector<std::thread> callers;
  for (size_t call = 0; call < kCalls; ++call) {
    callers.emplace_back([&, call] {
      run_on_kept_threads(kJobs, 0, [&](size_t outer) {
        run_on_kept_threads(kJobs, 3, [&](size_t inner) { ++runs[(call * kJobs + outer) * kJobs + inner]; });
      });
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), static_cast<std::ptrdiff_t>(runs.size()));
}

#if !defined(__SANITIZE_THREAD__)
// A child made by fork after the kept threads started has none of them: its calls start
// their own and finish.
TEST(PagePoolTest, ForkedChildRunsItsOwnWorkers) {
  std::atomic<size_t> parent{0};
  run_on_kept_threads(100, 0, [&](size_t) { ++parent; });
  ASSERT_EQ(parent, 100u);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atomic<size_t> ran{0};
    run_on_kept_threads(100, 0, [&](size_t) { ++ran; });
    run_on_kept_threads(100, 0, [&](size_t) { ++ran; });
    _exit(ran == 200 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

TEST(PagePoolTest, CopyInChunksCopiesEveryPieceInOrder) {
  constexpr size_t kChunk = size_t{256} << 10;
  // Where the source is cut into pieces: nowhere, into empty pieces, and around chunk borders.
  const std::vector<std::vector<size_t>> cut_tables = {{}, {0, 0, 1}, {kChunk - 1, kChunk, kChunk, 2 * kChunk + 5}};
  for (const size_t size : {size_t{0}, size_t{1}, kChunk, kChunk + 1, 4 * kChunk + 3, 21 * kChunk + 5}) {
    std::vector<unsigned char> from(size);
    for (size_t i = 0; i < size; ++i) from[i] = static_cast<unsigned char>(i * 7 + i / kChunk);
    const char* const text = reinterpret_cast<const char*>(from.data());
    for (const std::vector<size_t>& cuts : cut_tables) {
      SCOPED_TRACE(testing::Message() << size << " bytes in " << cuts.size() + 1 << " pieces");
      std::vector<std::string_view> pieces;
      size_t at = 0;
      for (const size_t cut : cuts) {
        const size_t end = std::min(cut, size);
        pieces.emplace_back(text + at, end - at);
        at = end;
      }
      pieces.emplace_back(text + at, size - at);
      std::vector<unsigned char> to(size + 1, 0xAA);
      copy_on_pool(pieces, to.data(), 3);
      EXPECT_TRUE(std::equal(from.begin(), from.end(), to.begin()));
      EXPECT_EQ(to.back(), 0xAA);  // nothing past the end
    }
  }
}

TEST(PagePoolTest, FirstTouchOrderTakesOneJobInEachPageTableSpanInTurn) {
  constexpr size_t kMiB = size_t{1} << 20;
  const std::vector<size_t> offsets = {0, kMiB, 2 * kMiB, 2 * kMiB + kMiB / 2, 3 * kMiB, 5 * kMiB};
  const struct {
    uintptr_t base;
    std::vector<size_t> order;
  } cases[] = {
      {4 * kMiB, {0, 2, 5, 1, 3, 4}},      // spans 0 0 1 1 1 2 from the base
      {5 * kMiB, {0, 1, 4, 5, 2, 3}},      // spans 0 1 1 1 2 3
      {5 * kMiB + 1, {0, 1, 4, 5, 2, 3}},  // a base inside a span
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(first_touch_order(reinterpret_cast<const void*>(c.base), offsets), c.order);
  }
  EXPECT_TRUE(first_touch_order(nullptr, {}).empty());
}

TEST(PagePoolTest, ThreadThatCannotStartJoinsTheStartedOnes) {
  int starts = 0;
  std::atomic<int> finished_workers{0};
  const QvThreadStarter fail_third = [&](std::function<void()> work) {
    if (++starts == 3) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread([&finished_workers, work] {
      work();
      ++finished_workers;
    });
  };
  EXPECT_THROW(run_page_pool(1000, 8, [](size_t) { std::this_thread::yield(); }, fail_third), std::runtime_error);
  EXPECT_EQ(finished_workers, 2);  // both started threads were joined before the error
}

}  // namespace
}  // namespace QvExtract
