/*
 * Replaces the binary's global operator new and delete with malloc and free. While an
 * AllocationMeter lives, it counts the bytes requested and throws std::bad_alloc once the count
 * passes the ceiling.
 */
#include "tests/cpp/document/allocation_meter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_metering{false};
std::atomic<uint64_t> g_allocated{0};
std::atomic<uint64_t> g_ceiling{0};

}  // namespace

void* operator new(size_t n) {
  // The bytes are added before the check, so a refused request still counts: with a ceiling of 100
  // and 90 counted, a request for 20 throws and leaves 110.
  if (g_metering.load(std::memory_order_relaxed) && g_allocated.fetch_add(n) + n > g_ceiling.load()) {
    throw std::bad_alloc();
  }
  // A zero-byte request asks malloc for one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace QvExtract::testing {

AllocationMeter::AllocationMeter(uint64_t ceiling) {
  g_ceiling = ceiling;
  g_allocated = 0;
  g_metering = true;
}

AllocationMeter::~AllocationMeter() { g_metering = false; }

uint64_t AllocationMeter::allocated() const { return g_allocated; }

}  // namespace QvExtract::testing
