#include "engine/encoding/bidi_fragments.h"

#include <mupdf/fitz.h>

namespace QvExtract {
namespace {

void ignore_message(void*, const char*) {}

// A thread's MuPDF context: contexts are not shared between threads, and this one goes
// with its thread.
class ThreadContext {
 public:
  ThreadContext() : ctx(fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED)) {
    if (ctx) {
      fz_set_error_callback(ctx, ignore_message, nullptr);
      fz_set_warning_callback(ctx, ignore_message, nullptr);
    }
  }
  ~ThreadContext() {
    if (ctx) fz_drop_context(ctx);
  }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;

  fz_context* const ctx;
};

fz_context* thread_context() {
  thread_local ThreadContext holder;
  return holder.ctx;
}

// Fragments never outnumber the characters, so with room reserved for one each the
// callback never allocates and cannot throw through MuPDF's frames.
struct Collector {
  const uint32_t* text;
  std::vector<QvBidiFragment>* fragments;
};

void collect_fragment(const uint32_t* fragment, size_t length, int level, int script, void* arg) {
  auto* collector = static_cast<Collector*>(arg);
  if (collector->fragments->size() == collector->fragments->capacity()) return;
  collector->fragments->push_back({static_cast<size_t>(fragment - collector->text), length, level, script});
}

// Runs the fragmenter with MuPDF's errors caught here, so that its longjmp never crosses
// a frame with destructors. True when it ran to the end.
bool run_fragmenter(fz_context* ctx, const uint32_t* text, size_t length, fz_bidi_direction* base, Collector* collector,
                    int flags) {
  volatile bool ok = true;
  fz_try(ctx) { fz_bidi_fragment_text(ctx, text, length, base, collect_fragment, collector, flags); }
  fz_catch(ctx) { ok = false; }
  return ok;
}

}  // namespace

std::optional<QvBidiResult> bidi_fragment_text(std::span<const uint32_t> text, QvBidiDirection base, int flags) {
  QvBidiResult result;
  result.base = base;
  if (text.empty()) return result;
  fz_context* ctx = thread_context();
  if (!ctx) return std::nullopt;
  result.fragments.reserve(text.size());
  Collector collector{text.data(), &result.fragments};
  auto direction = static_cast<fz_bidi_direction>(base);
  if (!run_fragmenter(ctx, text.data(), text.size(), &direction, &collector, flags)) return std::nullopt;
  result.base = static_cast<QvBidiDirection>(direction);
  return result;
}

}  // namespace QvExtract
