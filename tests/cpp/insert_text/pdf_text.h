#pragma once
// Reading back what insertion writes: stream data of object texts, inflated.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Quorvex::test {

// The bytes between "stream\n" and "\nendstream" of an object text; empty without them.
inline std::string stream_data(std::string_view object) {
  const size_t start = object.find("stream\n");
  const size_t end = object.rfind("\nendstream");
  if (start == std::string_view::npos || end == std::string_view::npos || end < start + 7) return {};
  return std::string(object.substr(start + 7, end - start - 7));
}

// zlib-format data inflated; empty when it is not.
inline std::string inflate(std::string_view data) {
  std::vector<uint8_t> out(data.size() * 4 + 1024);
  while (true) {
    uLongf length = out.size();
    const int status = uncompress(out.data(), &length, reinterpret_cast<const Bytef*>(data.data()), data.size());
    if (status == Z_OK) return {reinterpret_cast<const char*>(out.data()), length};
    if (status != Z_BUF_ERROR || out.size() > (size_t{1} << 28)) return {};
    out.resize(out.size() * 2);
  }
}

inline std::string inflated_stream(std::string_view object) { return inflate(stream_data(object)); }

}  // namespace Quorvex::test
