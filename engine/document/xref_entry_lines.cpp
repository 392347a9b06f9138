#include "engine/document/xref_entry_lines.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace QvExtract {

std::optional<QvXrefEntryLines::Steps> QvXrefEntryLines::skip(size_t line, uint64_t wanted) const {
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
  auto it = runs_.upper_bound(line);
  if (it != runs_.begin() && std::prev(it)->second.next == line) {
    it = std::prev(it);
  } else {
    it = runs_.emplace_hint(it, line, Run{});
  }
  it->second.lines.push_back(line);
  it->second.next = next;
  const auto after = runs_.find(next);
  if (after != runs_.end()) join(it, after);
}

// Two runs that follow each other become one; the shorter one's lines move, so that a line
// moves only when the run that takes it is at least twice as long as its own was.
void QvXrefEntryLines::join(Runs::iterator left, Runs::iterator right) {
  Run& first = left->second;
  Run& second = right->second;
  if (first.lines.size() >= second.lines.size()) {
    first.lines.insert(first.lines.end(), second.lines.begin(), second.lines.end());
    first.next = second.next;
    runs_.erase(right);
    return;
  }
  second.lines.insert(second.lines.begin(), first.lines.begin(), first.lines.end());
  auto node = runs_.extract(right);
  node.key() = left->first;
  runs_.erase(left);
  runs_.insert(std::move(node));
}

}  // namespace QvExtract
