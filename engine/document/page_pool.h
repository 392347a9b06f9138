#pragma once
// Worker threads for the per-page jobs of a call (text outputs, redaction, insertion):
// run_page_pool's live for the call, run_page_workers' for the process, asleep between
// calls. Jobs are handed out one at a time, in ascending order, through one atomic counter,
// so workers balance uneven pages and each job writes only its own result.

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

namespace QvExtract {

// Workers for `jobs` jobs: `requested` when above 0, else the hardware's thread count (4 when
// it reports none); never more than the jobs.
size_t pool_worker_count(size_t requested, size_t jobs);

// Starts one worker thread; tests replace it to make a start fail.
using QvThreadStarter = std::function<std::thread(std::function<void()>)>;

// Runs job(i) once for each i below `jobs` on `workers` threads, the calling thread among
// them, the others started for the call and joined at its end: a thread's allocator gives
// back what it keeps only when the thread ends, and the text pools' workers allocate much.
// A job's failure never ends the process nor stops the other jobs: once every thread has
// been joined, the failure of the lowest failed index is rethrown, so the same failure is
// raised for any number of workers. When a thread cannot be started, the threads already
// running take no further job and are joined, and the thread library's error is thrown as
// std::runtime_error.
void run_page_pool(size_t jobs, size_t workers, const std::function<void(size_t)>& job,
                   const QvThreadStarter& start_thread = {});

// Hands a worker's jobs, one at a time, to the function it is given, until none is left.
using QvJobTaker = std::function<void(const std::function<void(size_t)>&)>;

// As run_page_pool, with `worker(take_jobs)` run once on each thread: what a worker makes
// before calling take_jobs it keeps from one job to the next, and its thread destroys it
// after the last. A failure outside the jobs is raised after theirs. The threads besides the
// caller are kept for the process, asleep between calls (a call of a few milliseconds would
// spend a tenth of them starting and joining threads): one call at a time uses them, and a
// call made while another holds them, or given `start_thread`, starts threads of its own, as
// does a child process made by fork the first time it needs them.
void run_page_workers(size_t jobs, size_t workers, const std::function<void(const QvJobTaker&)>& worker,
                      const QvThreadStarter& start_thread = {});

// Workers for a copy of `bytes` bytes into new memory: as pool_worker_count, and no more than
// one per chunk worth a thread of its own (none for no byte).
size_t copy_worker_count(size_t requested, size_t bytes);

// The order in which to hand out jobs that each begin by writing new memory at `base` +
// `offsets[i]` (ascending, in bytes): first one job starting in each 2 MiB that one page table
// maps, then the next of each, and so on. The first touch of a page takes its table's lock, so
// threads writing side by side in new memory would wait on each other.
std::vector<size_t> first_touch_order(const void* base, std::span<const size_t> offsets);

// Copies the pieces, one after the other, to `to` in chunks on up to `workers` threads (0:
// the hardware's count), the kept ones of run_page_workers, in first_touch_order: into new
// memory, most of a large copy's time goes to the first touch of each of its pages, which
// threads make in parallel.
void copy_on_pool(std::span<const std::string_view> pieces, void* to, size_t workers = 0);

}  // namespace QvExtract
