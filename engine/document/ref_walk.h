#pragma once
// A depth-first walk over object numbers and the lists of references they lead to (the
// page tree's /Kids, a page's /Contents), each number visited once, in the order of their
// first appearance.
//
// A list is read once however many objects lead to it: N page-tree nodes that share one
// /Kids array of N references cost N steps, not N squared. Entering a list again while the
// walk is still inside it moves what is left of it to the top, which visits the numbers in
// the same order as walking a fresh copy of it there would: the numbers before that point
// have all been visited, and the older copy would yield nothing once the fresh one is done.
// The stack holds one entry per list.

#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace QvExtract {

class QvRefWalk {
 public:
  explicit QvRefWalk(std::vector<int> initial);

  // The next number the walk reaches that it has not visited (now visited); 0 at the end.
  int next();
  // The list known by `key` comes next (see above); `read` gives its numbers the first
  // time it is met. The key keeps what it points to alive for the walk, so that no other
  // list can be known by the same address.
  void enter(std::shared_ptr<const void> key, const std::function<std::vector<int>()>& read);
  // True once a number or a list has come up a second time: some object leads to it twice.
  bool met_again() const { return met_again_; }

 private:
  struct Frame {
    std::vector<int> refs;
    size_t next = 0;
    const void* key = nullptr;  // none for the initial list
  };
  struct Known {
    std::shared_ptr<const void> key;
    std::list<Frame>::iterator frame;  // frames_.end() once the walk is done with the list
  };

  std::list<Frame> frames_;  // the top of the stack is the back
  std::unordered_map<const void*, Known> known_;
  std::unordered_set<int> visited_;
  bool met_again_ = false;
};

}  // namespace QvExtract
