#pragma once
// What a page-content update writes besides the pages' content and the replaced streams: new
// copies of streams that a page draws, new resources objects, and the /Resources values that
// name them, so that a page draws its own copy of a stream that others draw as it was.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace QvExtract {

struct QvStreamCopies {
  std::map<int, std::string> page_resources;    // by page index: the page's new /Resources value
  std::map<int, std::string> stream_resources;  // by stream number, replaced or new: its new /Resources value
  // Stream number written (a new one, or one rewritten in place) to the stream whose
  // dictionary it copies, and its data: unfiltered, or, for those in `raw`, the original's
  // data as stored, with its filters.
  std::map<int, int> originals;
  std::map<int, std::vector<uint8_t>> streams;
  std::set<int> raw;
  std::map<int, std::string> objects;           // new object number to its text (a dictionary)

  bool empty() const { return page_resources.empty() && stream_resources.empty() && streams.empty() && objects.empty(); }
  // The highest new object number; 0 without one.
  int highest() const {
    const int stream = streams.empty() ? 0 : streams.rbegin()->first;
    return std::max(stream, objects.empty() ? 0 : objects.rbegin()->first);
  }
};

}  // namespace QvExtract
