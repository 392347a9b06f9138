/*
 * Finds the folder of whichever loaded binary holds this function, once per process, and the data
 * folder named by QV_MODULE_DATA_DIR inside it.
 */
#include "engine/document/module_location.h"

#include <dlfcn.h>

namespace QvExtract {

std::filesystem::path own_binary_directory() {
  // The binary does not move while the process runs.
  static const std::filesystem::path directory = [] {
    Dl_info info{};
    // dladdr on this function's own address names the shared object that contains it, not the main
    // program.
    if (dladdr(reinterpret_cast<void*>(&own_binary_directory), &info) == 0 || info.dli_fname == nullptr) {
      return std::filesystem::path();
    }
    return std::filesystem::path(info.dli_fname).parent_path();
  }();
  return directory;
}

std::filesystem::path module_data_directory() {
  const std::filesystem::path binary = own_binary_directory();
  // An unknown folder stays empty rather than becoming a relative path.
  return binary.empty() ? binary : binary / QV_MODULE_DATA_DIR;
}

}  // namespace QvExtract
