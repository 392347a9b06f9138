#pragma once
// Engine work run with the interpreter lock released, for every method that releases it.
//
// At interpreter exit a daemon thread may still be inside such work. Two things keep the
// process from dying under it:
// - the lock is taken back in this ordinary frame, never in a destructor: CPython ends a
//   daemon thread that asks for the lock during finalisation with a forced unwind
//   (pthread_exit), and an unwind that meets a noexcept frame, as every destructor is,
//   terminates the process. A failure of the work is therefore caught and rethrown once
//   the lock is held again;
// - the end of finalisation waits for the work running at that moment, since the process's
//   static data (the engine's tables and caches) is destroyed right after it. A child of
//   fork starts with no work running.

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <pybind11/pybind11.h>

namespace quorvex {

// Bracket the work of `without_interpreter_lock`. The start is counted with the lock held,
// so that finalisation, which holds it, sees every piece of work that has begun.
void engine_work_started();
void engine_work_ended();

// Makes the end of interpreter finalisation wait until no engine work is running, and a
// child of fork forget the parent's work; called once per module definition.
void wait_for_engine_work_at_exit();

// Runs `work` (which touches no Python object) without the lock and returns its result.
template <typename Work>
std::invoke_result_t<Work> without_interpreter_lock(Work&& work) {
  std::optional<std::invoke_result_t<Work>> result;
  std::exception_ptr failure;
  engine_work_started();
  PyThreadState* const thread = PyEval_SaveThread();
  try {
    result.emplace(std::forward<Work>(work)());
  } catch (...) {
    failure = std::current_exception();
  }
  engine_work_ended();
  PyEval_RestoreThread(thread);
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

}  // namespace quorvex
