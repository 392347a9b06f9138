// Fuzz target for mz_uncompress. Input: the output capacity as two little-endian bytes,
// then the compressed bytes. The decoder must give the reference rules' return code and
// output, write nothing past the capacity (the buffer has exactly that size), and inflate
// whatever zlib inflates completely within the capacity; zlib_extent must find the end of
// the zlib data where zlib does.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/document/filters/inflate.h"
#include "tests/cpp/document/inflate_reference.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 16;

// zlib's decode, wrapped where mz_uncompress sees a zlib header; empty unless it reaches
// the end of the stream within `capacity` bytes. `used` gets the input bytes it read.
bool zlib_inflate(const uint8_t* src, size_t n, size_t capacity, std::vector<uint8_t>& out, size_t& used) {
  const bool wrapped = n >= 2 && (src[0] & 0x0F) == 8 && (src[0] * 256 + src[1]) % 31 == 0;
  z_stream z{};
  if (inflateInit2(&z, wrapped ? 15 : -15) != Z_OK) return false;
  out.resize(capacity + 1);
  z.next_in = const_cast<uint8_t*>(src);
  z.avail_in = static_cast<uInt>(n);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  used = z.total_in;
  inflateEnd(&z);
  return status == Z_STREAM_END && out.size() <= capacity;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > kMaxInputBytes) return 0;
  const uint64_t capacity = data[0] | data[1] << 8;
  const uint8_t* src = data + 2;
  const size_t n = size - 2;

  auto out = std::make_unique<unsigned char[]>(capacity);
  auto want = std::make_unique<unsigned char[]>(capacity);
  uint64_t out_len = capacity, want_len = capacity;
  const int status = mz_uncompress(out.get(), &out_len, src, n);
  const int want_status = QvTest::reference_uncompress(want.get(), &want_len, src, n);
  if (status != want_status || out_len != want_len || (status == 0 && std::memcmp(out.get(), want.get(), out_len) != 0))
    std::abort();

  std::vector<uint8_t> zlib_out;
  size_t zlib_used = 0;
  const bool zlib_ends = zlib_inflate(src, n, capacity, zlib_out, zlib_used);
  if (zlib_ends &&
      (status != 0 || out_len != zlib_out.size() || std::memcmp(out.get(), zlib_out.data(), zlib_out.size()) != 0))
    std::abort();

  const QvExtract::QvDataExtent extent = QvExtract::QvInflate::zlib_extent({src, n}, capacity);
  const bool wrapped = n >= 2 && (src[0] & 0x0F) == 8 && (src[0] * 256 + src[1]) % 31 == 0 && !(src[1] & 0x20);
  if (extent.written > capacity || extent.bytes > n ||
      (zlib_ends && wrapped && capacity > 0 && (!extent.ended || extent.bytes != zlib_used)))
    std::abort();
  return 0;
}
