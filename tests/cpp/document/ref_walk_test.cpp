// The walk over object numbers and the lists they lead to: each number once, depth first in
// the order of first appearance, each list read once, and a number or list met twice told.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/ref_walk.h"

namespace QvExtract {
namespace {

struct Graph {
  std::vector<int> initial;
  std::map<int, char> list_of;             // number to the list it leads to
  std::map<char, std::vector<int>> lists;  // a list by name: the numbers it holds
};

struct Walked {
  std::vector<int> order;
  std::map<char, int> reads;
  bool met_again = false;
};

// The walk as the page tree and the content reader drive it: each number reached leads to
// its list, known by one key per list however many numbers lead to it.
Walked walk(const Graph& graph) {
  std::map<char, std::shared_ptr<const int>> keys;
  for (const auto& [name, refs] : graph.lists) keys[name] = std::make_shared<const int>(0);
  Walked walked;
  QvRefWalk walk(graph.initial);
  for (int num = walk.next(); num != 0; num = walk.next()) {
    walked.order.push_back(num);
    const auto leads = graph.list_of.find(num);
    if (leads == graph.list_of.end()) continue;
    const char name = leads->second;
    walk.enter(keys.at(name), [&] {
      ++walked.reads[name];
      return graph.lists.at(name);
    });
  }
  walked.met_again = walk.met_again();
  return walked;
}

TEST(RefWalkTest, Graphs) {
  struct Case {
    const char* name;
    Graph graph;
    std::vector<int> order;
    bool met_again;
  };
  const Case cases[] = {
      {"nothing to walk", {{}, {}, {}}, {}, false},
      {"a tree, depth first", {{1}, {{1, 'a'}, {2, 'b'}}, {{'a', {2, 3}}, {'b', {4, 5}}}}, {1, 2, 4, 5, 3}, false},
      {"numbers below 1 skipped", {{0, -3, 2}, {}, {}}, {2}, false},
      {"an empty list", {{1, 2}, {{1, 'a'}}, {{'a', {}}}}, {1, 2}, false},
      {"a number twice in a list", {{1}, {{1, 'a'}}, {{'a', {2, 2, 3}}}}, {1, 2, 3}, true},
      {"a number in two lists", {{1, 2}, {{1, 'a'}, {2, 'b'}}, {{'a', {3}}, {'b', {3, 4}}}}, {1, 3, 2, 4}, true},
      // Nodes that share one list of kids: the list is read once.
      {"a list many numbers lead to", {{1}, {{1, 'a'}, {2, 'a'}, {3, 'a'}}, {{'a', {2, 3}}}}, {1, 2, 3}, true},
      {"a cycle", {{1}, {{1, 'a'}, {2, 'b'}}, {{'a', {2}}, {'b', {1}}}}, {1, 2}, true},
      // 4 leads back into the list still being walked: what is left of it (3) comes before 6,
      // as a fresh copy of the list walked there would give it.
      {"a list entered again while inside it",
       {{1, 6}, {{1, 'a'}, {2, 'b'}, {4, 'a'}}, {{'a', {2, 3}}, {'b', {4, 5}}}},
       {1, 2, 4, 3, 5, 6},
       true},
      {"a list entered again once done with", {{1, 2}, {{1, 'a'}, {2, 'a'}}, {{'a', {3}}}}, {1, 3, 2}, true},
  };
  for (const Case& c : cases) {
    const Walked walked = walk(c.graph);
    EXPECT_EQ(walked.order, c.order) << c.name;
    EXPECT_EQ(walked.met_again, c.met_again) << c.name;
    for (const auto& [name, reads] : walked.reads) EXPECT_EQ(reads, 1) << c.name << ": list " << name;
  }
}

}  // namespace
}  // namespace QvExtract
