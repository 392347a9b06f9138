/*
 * Loads libpdfium.so from the running binary's directory once per process and binds each function
 * QV_PDFIUM_FUNCTIONS lists, keeping the reason when that fails. pdfium_api is null after any
 * failure, and start_pdfium_once initialises PDFium and runs an optional callback once per flag.
 */
#include "pdfium/pdfium_library.h"

#include <dlfcn.h>

#include <filesystem>

#include "engine/document/module_location.h"

namespace quorvex {

namespace {

constexpr const char* kLibraryName = "libpdfium.so";

struct LoadedLibrary {
  PdfiumApi api;
  bool loaded = false;
  std::string error;
};

template <typename Function>
bool bind(void* handle, const char* name, Function& slot, std::string& error) {
  slot = reinterpret_cast<Function>(dlsym(handle, name));
  if (slot == nullptr) {
    error = std::string("PDFium library not available: it has no function ") + name;
  }
  return slot != nullptr;
}

LoadedLibrary load() {
  LoadedLibrary library;
  const std::string path = (QvExtract::own_binary_directory() / kLibraryName).string();
  // Never closed: PDFium's state lives until the process ends.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    library.error = "PDFium library not available: " + (reason ? std::string(reason) : path);
    return library;
  }
// Functions are bound in turn; the first one missing ends the load with loaded false and its name
// in the error.
#define QV_PDFIUM_BIND(ret, name, params) \
  if (!bind(handle, #name, library.api.name, library.error)) return library;
  QV_PDFIUM_FUNCTIONS(QV_PDFIUM_BIND)
#undef QV_PDFIUM_BIND
  library.loaded = true;
  return library;
}

const LoadedLibrary& library() {
  // A function-local static: loaded on the first call from any thread and reused afterwards, a
  // failed load included.
  static const LoadedLibrary loaded = load();
  return loaded;
}

}  // namespace

const PdfiumApi* pdfium_api() { return library().loaded ? &library().api : nullptr; }

const std::string& pdfium_load_error() { return library().error; }

bool start_pdfium_once(std::once_flag& started, void (*after)()) {
  const PdfiumApi* api = pdfium_api();
  if (api == nullptr) {
    return false;
  }
  // Once per flag, not per call: each distinct flag runs FPDF_InitLibrary and the callback on its
  // first use.
  std::call_once(started, [api, after] {
    api->FPDF_InitLibrary();
    if (after != nullptr) {
      after();
    }
  });
  return true;
}

}  // namespace quorvex
