#pragma once
// Counts the bytes a test binary allocates with operator new while a meter lives, and makes
// allocations past a ceiling throw std::bad_alloc, so that unbounded work fails fast instead
// of running for minutes. Linking allocation_meter.cpp replaces the global allocation
// functions of the binary.

#include <cstdint>

namespace QvExtract::testing {

class AllocationMeter {
 public:
  explicit AllocationMeter(uint64_t ceiling);
  ~AllocationMeter();
  AllocationMeter(const AllocationMeter&) = delete;
  AllocationMeter& operator=(const AllocationMeter&) = delete;
  // Bytes allocated since the meter started, the refused allocation included.
  uint64_t allocated() const;
};

}  // namespace QvExtract::testing
