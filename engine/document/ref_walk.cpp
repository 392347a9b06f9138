#include "engine/document/ref_walk.h"

#include <utility>

namespace QvExtract {

QvRefWalk::QvRefWalk(std::vector<int> initial) {
  if (!initial.empty()) frames_.push_back({std::move(initial), 0, nullptr});
}

int QvRefWalk::next() {
  while (!frames_.empty()) {
    Frame& top = frames_.back();
    const int num = top.refs[top.next++];
    // A list is done with once its last number is taken: the stack holds only lists with
    // numbers still to come.
    if (top.next == top.refs.size()) {
      if (top.key) known_.at(top.key).frame = frames_.end();
      frames_.pop_back();
    }
    if (num < 1) continue;
    if (visited_.insert(num).second) return num;
    met_again_ = true;
  }
  return 0;
}

void QvRefWalk::enter(std::shared_ptr<const void> key, const std::function<std::vector<int>()>& read) {
  const void* address = key.get();
  const auto [known, fresh] = known_.try_emplace(address, Known{std::move(key), frames_.end()});
  if (fresh) {
    std::vector<int> refs = read();
    if (!refs.empty()) known->second.frame = frames_.insert(frames_.end(), Frame{std::move(refs), 0, address});
    return;
  }
  met_again_ = true;
  if (known->second.frame != frames_.end()) frames_.splice(frames_.end(), frames_, known->second.frame);
}

}  // namespace QvExtract
