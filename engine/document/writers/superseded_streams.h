#pragma once
// What a wipe overwrites in an update (see QvPdfDocument::wipe_superseded_streams), found
// from the pages and streams the update writes before its bytes exist, so that the search
// may run beside the work that makes them.

#include <cstddef>
#include <set>
#include <vector>

namespace QvExtract {

struct QvSupersededStreams {
  // What the search was made for: the indexes of the pages the update gives new content,
  // and the numbers of the streams it replaces.
  std::set<int> page_indexes;
  std::set<int> replaced_streams;
  // False when the search took more work than the document may do, or when an object the
  // file still reads lies inside a stream's data (`live_object_inside`): nothing may then be
  // wiped.
  bool found = false;
  bool live_object_inside = false;
  // Byte ranges of the source, in the order they are wiped: the stream's data, and its
  // dictionary, which loses /Filter and /DecodeParms (empty when the stream has none).
  struct Range {
    size_t dict_begin = 0, dict_end = 0;
    size_t data_begin = 0, data_end = 0;
  };
  std::vector<Range> ranges;
};

}  // namespace QvExtract
