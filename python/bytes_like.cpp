/*
 * Holds a read-only buffer of the object for as long as the BytesLike lives; bytes() views that
 * buffer in place when it is C-contiguous, and otherwise views a copy laid out in C order.
 */
#include "python/bytes_like.h"

namespace py = pybind11;

BytesLike::BytesLike(const py::buffer& object) {
  if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_FULL_RO) != 0) throw py::error_already_set();
  if (PyBuffer_IsContiguous(&view_, 'C')) {
    bytes_ = {static_cast<const uint8_t*>(view_.buf), static_cast<size_t>(view_.len)};
    return;
  }
  copy_.resize(static_cast<size_t>(view_.len));
  if (PyBuffer_ToContiguous(copy_.data(), &view_, view_.len, 'C') != 0) {
    // A constructor that throws runs no destructor, so the view is released here before the error
    // is raised.
    PyBuffer_Release(&view_);
    throw py::error_already_set();
  }
  bytes_ = copy_;
}

BytesLike::~BytesLike() { PyBuffer_Release(&view_); }
