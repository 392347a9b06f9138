// Engine work in flight, and the wait for it at interpreter exit.

#include "python/without_interpreter_lock.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace quorvex {
namespace {

// Trivially destructible: it outlives every static that the work reads.
std::atomic<int> running_work{0};

// Runs last in finalisation, when no thread can start new work: a thread that takes the
// lock back from then on is ended by the interpreter.
void wait_for_running_work() {
  while (running_work.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A child of fork has only the thread that forked, which runs no engine work: the work it
// counted in the parent's other threads would keep the child's exit waiting for ever.
void forget_running_work() { running_work.store(0); }

}  // namespace

void engine_work_started() { running_work.fetch_add(1); }

void engine_work_ended() { running_work.fetch_sub(1); }

void wait_for_engine_work_at_exit() {
  if (Py_AtExit(&wait_for_running_work) != 0 || pthread_atfork(nullptr, nullptr, &forget_running_work) != 0) {
    throw std::runtime_error("cannot register the exit handler");
  }
}

}  // namespace quorvex
