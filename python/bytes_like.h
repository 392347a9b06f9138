#pragma once
// A bytes-like argument (bytes, bytearray, memoryview, any object with the buffer protocol)
// is PDF data, never a path: the constructors read it through this view.

#include <Python.h>

#include <cstdint>
#include <span>
#include <vector>

#include <pybind11/pybind11.h>

// The bytes an object holds, in C order: viewed in place when they lie in one block, else
// copied. Lives no longer than the object; the interpreter lock is held throughout.
class BytesLike {
 public:
  explicit BytesLike(const pybind11::buffer& object);
  ~BytesLike();
  BytesLike(const BytesLike&) = delete;
  BytesLike& operator=(const BytesLike&) = delete;

  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  Py_buffer view_{};
  std::vector<uint8_t> copy_;  // a buffer that is not one block, laid out in C order
  std::span<const uint8_t> bytes_;
};
