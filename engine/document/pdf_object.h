#pragma once
// One indirect object kept as text, and the records that locate objects inside object
// streams.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace QvExtract {

struct QvPdfObject {
  int num = 0;
  int gen = 0;
  std::string dict;  // the first balanced << ... >>, delimiters included
  std::string body;  // raw text from after "obj" to "endobj" (stream data included)
  std::vector<uint8_t> stream;  // raw stream bytes, filters not applied
  bool has_stream = false;

  // No stream, no dictionary and a body of whitespace only.
  bool empty() const;
};

struct QvCompressedObjectRef {
  int stream_id = 0;  // object number of the object stream
  int index = -1;     // position of the object in that stream's header
};

struct QvObjectStream {
  int first = 0;  // /First: where the first object begins in `decoded`
  std::vector<std::pair<int, int>> entries;  // object number, offset after `first`; header order
  std::vector<uint8_t> decoded;
  std::vector<int> sorted_offsets;  // the entries' offsets, ascending: where members end
  // Object number and position of each entry, ascending: the first entry of a number
  // without a scan of the header (a header that names nothing a thousand numbers look for
  // would otherwise be walked a thousand times).
  std::vector<std::pair<int, int>> by_number;
};

}  // namespace QvExtract
