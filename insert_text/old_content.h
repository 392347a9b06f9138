#pragma once
// What a page's old content leaves open for whatever is drawn after it: saved graphics
// states, marked-content sequences, a text object, and operands it never finished (a
// string, an array, a dictionary, an inline image). Readers run a page's content streams
// as one, so the new content must first close all of it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Quorvex {

struct OldContentState {
  size_t extra_restores = 0;  // Q with no q of the content's own before it
  size_t open_saves = 0;      // q never restored
  size_t open_sequences = 0;  // BDC and BMC never ended
  bool in_text_object = false;
  std::string unfinished;  // closes the operands the content stops inside, innermost first
  bool readers_disagree = false;  // on where an inline image ends, so nothing after it reads back everywhere

  // True when the content needs no more than one q before it and one Q after it.
  bool closed() const {
    return extra_restores == 0 && open_saves == 0 && open_sequences == 0 && !in_text_object && unfinished.empty();
  }
};

// Reads the content with the content reader. Work is bounded by the content's length; the
// operands are closed only where a few closers do it (a content that ends inside more was
// misread).
OldContentState ReadOldContentState(std::string_view content);

// Throws for old content after which readers would not all read new content.
void RefuseUnclosable(const OldContentState& state, int32_t page_index);

// What goes before the old content: one q for the new content and one for each extra Q.
std::string OldContentOpening(const OldContentState& state);

// What goes after it: the unfinished operands closed, EMC for each open sequence, ET for an
// open text object, and Q for each q left open and for the one before the content.
std::string OldContentClosing(const OldContentState& state);

}  // namespace Quorvex
