#pragma once
// For classes whose instances own a native object: pybind11 would hand a method the
// lazily allocated, never constructed storage of an instance made by __new__ alone.
// This caster refuses such an instance, so the call matches no overload (TypeError)
// and no body runs.

#include <pybind11/pybind11.h>

namespace quorvex {

template <typename T>
class constructed_caster : public pybind11::detail::type_caster_base<T> {
 public:
  bool load(pybind11::handle src, bool convert) {
    if (pybind11::isinstance<T>(src)) {
      auto* inst = reinterpret_cast<pybind11::detail::instance*>(src.ptr());
      if (!inst->get_value_and_holder(pybind11::detail::get_type_info(typeid(T))).holder_constructed()) {
        return false;
      }
    }
    return pybind11::detail::type_caster_base<T>::load(src, convert);
  }
};

}  // namespace quorvex
