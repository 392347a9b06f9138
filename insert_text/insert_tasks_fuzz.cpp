// Fuzz target for the two task-list readers (JSON text in).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "insert_text/insert_tasks.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return 0;
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  Quorvex::ReadTextTaskMap(json);
  Quorvex::ReadRectTaskMap(json);
  return 0;
}
