#pragma once
// The lines that classic cross-reference sections have read as entries. A subsection that
// announces more entries than it holds reads on over the lines after it, the tables and
// trailers of other sections among them; lines another section has read are not read
// again: a section that reaches them steps over them, each one counting as one of its
// entries, as many at once as it has entries left. A file of sections that each run over
// all the others then costs one read of each line, not one for each section.
//
// A line is known by the position of its first byte that is not whitespace, and only lines
// that begin a line of the file are kept: an entry written after its subsection header on
// the same line starts inside a line that another section may read whole.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string_view>

namespace QvExtract {

class QvXrefEntryLines {
 public:
  struct Steps {
    uint64_t lines;  // lines stepped over
    size_t next;     // where the line after them begins (the end of the text at most)
  };

  // When the line at `line` has been read, steps over it and the lines read after it, at
  // most `wanted`; nothing when it has not been read.
  std::optional<Steps> skip(size_t line, uint64_t wanted) const;
  // Notes that the line at `line` has been read and that the line after it begins at `next`.
  void add(size_t line, size_t next);

 private:
  // Lines read one after another, and where the line after the last of them begins.
  struct Run {
    std::deque<size_t> lines;
    size_t next = 0;
  };
  using Runs = std::map<size_t, Run>;  // by the position of their first line

  // The run that takes both; `right` starts where `left` ends.
  Runs::iterator join(Runs::iterator left, Runs::iterator right);

  Runs runs_;
  // The run the last line went to: a table read whole adds each line to the end of it.
  Runs::iterator last_ = runs_.end();
};

}  // namespace QvExtract
