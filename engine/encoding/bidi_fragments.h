#pragma once
// The Unicode bidirectional algorithm, through MuPDF's fragmenter: a text in logical order
// split into runs of one embedding level (and, inside a run, of one script). The text
// engine orders right-to-left lines with it and text insertion lays out its lines with it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace QvExtract {

enum class QvBidiDirection { ltr = 0, rtl = 1, neutral = 2 };

// One run, as offsets into the text that was split.
struct QvBidiFragment {
  size_t start = 0;
  size_t length = 0;
  int level = 0;   // embedding level: odd is right to left
  int script = 0;  // the run's script (ucdn numbering), neither Common nor Inherited where known
};

struct QvBidiResult {
  QvBidiDirection base = QvBidiDirection::ltr;  // the paragraph direction used
  std::vector<QvBidiFragment> fragments;        // in logical order, covering the text
};

// Splits `text`. A neutral base asks for the paragraph direction of the first strong
// character (left to right when there is none). `flags` are MuPDF's fz_bidi_flags.
// Empty when the library fails (no memory, no context on this thread): callers keep the
// levels they had. Each thread uses a MuPDF context of its own, made on first use and
// dropped when the thread ends.
std::optional<QvBidiResult> bidi_fragment_text(std::span<const uint32_t> text, QvBidiDirection base, int flags = 0);

}  // namespace QvExtract
