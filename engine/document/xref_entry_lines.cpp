#include "engine/document/xref_entry_lines.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace QvExtract {

std::optional<QvXrefEntryLines::Steps> QvXrefEntryLines::skip(size_t line, uint64_t wanted) const {
  // The line after a run has not been read: a run that began there would have been joined.
  if (last_ != runs_.end() && last_->second.next == line) return std::nullopt;
  auto it = runs_.upper_bound(line);
  if (it == runs_.begin()) return std::nullopt;
  const Run& run = std::prev(it)->second;
  if (line >= run.next) return std::nullopt;
  const auto found = std::lower_bound(run.lines.begin(), run.lines.end(), line);
  if (found == run.lines.end() || *found != line) return std::nullopt;
  const size_t index = static_cast<size_t>(found - run.lines.begin());
  const uint64_t left = run.lines.size() - index;
  if (wanted < left) return Steps{wanted, run.lines[index + static_cast<size_t>(wanted)]};
  return Steps{left, run.next};
}

void QvXrefEntryLines::add(size_t line, size_t next) {
  auto it = last_;
  if (it == runs_.end() || it->second.next != line) {
    it = runs_.upper_bound(line);
    if (it != runs_.begin() && std::prev(it)->second.next == line) {
      it = std::prev(it);
    } else {
      it = runs_.emplace_hint(it, line, Run{});
    }
  }
  it->second.lines.push_back(line);
  it->second.next = next;
  // Runs are ordered by where they start, so only the one after this can start at `next`.
  const auto after = std::next(it);
  last_ = after != runs_.end() && after->first == next ? join(it, after) : it;
}

// The shorter run's lines move, so that a line moves only when the run that takes it is at
// least twice as long as its own was.
QvXrefEntryLines::Runs::iterator QvXrefEntryLines::join(Runs::iterator left, Runs::iterator right) {
  Run& first = left->second;
  Run& second = right->second;
  if (first.lines.size() >= second.lines.size()) {
    first.lines.insert(first.lines.end(), second.lines.begin(), second.lines.end());
    first.next = second.next;
    runs_.erase(right);
    return left;
  }
  second.lines.insert(second.lines.begin(), first.lines.begin(), first.lines.end());
  auto node = runs_.extract(right);
  node.key() = left->first;
  runs_.erase(left);
  return runs_.insert(std::move(node)).position;
}

}  // namespace QvExtract
