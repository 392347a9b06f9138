// Fuzz target for text and rectangle insertion: the PDF is the input, the tasks are fixed
// (a line of several scripts and a box on the first and the last page), drawn with a
// TrueType and a CFF font so that both are reduced and embedded.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "engine/document/document.h"
#include "insert_text/insert_pipeline.h"
#include "insert_text/insert_tasks.h"
#include "insert_text/rect_insert.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxInputBytes = 1 << 16;

// Debian's fonts-dejavu-core and fonts-urw-base35.
const fs::path kTrueType = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const fs::path kCff = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

fs::path fonts_folder() {
  return fs::temp_directory_path() / ("qv_insert_document_fuzz_" + std::to_string(getpid()));
}

void remove_fonts_folder() {
  std::error_code error;
  fs::remove_all(fonts_folder(), error);
}

// A folder holding the two fonts, made once and removed at exit.
const std::string& fonts_dir() {
  static std::string dir;
  static std::once_flag made;
  std::call_once(made, [] {
    const fs::path folder = fonts_folder();
    std::atexit(remove_fonts_folder);
    std::error_code error;
    fs::create_directories(folder, error);
    for (const fs::path& font : {kTrueType, kCff})
      fs::copy_file(font, folder / font.filename(), fs::copy_options::overwrite_existing, error);
    if (error) {
      std::fprintf(stderr, "insert_document_fuzz: cannot copy the fonts (run scripts/bootstrap.sh)\n");
      std::abort();
    }
    dir = folder.string();
    // The timing lines of every call would drown the fuzzer's own output (which, like the
    // sanitizers' reports, does not go through std::cerr).
    std::cerr.setstate(std::ios_base::badbit);
  });
  return dir;
}

std::string pages_json(int last, const std::string& task) {
  return "{\"0\": [" + task + "], \"" + std::to_string(last) + "\": [" + task + "]}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return 0;
  const std::string& fonts = fonts_dir();
  auto doc = QvExtract::QvPdfDocument::open_from_memory({data, data + size});
  if (!doc || doc->count_pages() <= 0) return 0;
  const int last = doc->count_pages() - 1;
  const auto text_tasks = Quorvex::ReadTextTaskMap(pages_json(
      last, R"({"text": "Fuzz \u05e9\u05dc\u05d5\u05dd q\u0301 \u4f60", "rect": [20, 20, 200, 60], "color": [0, 0, 0]})"));
  const auto rect_tasks = Quorvex::ReadRectTaskMap(pages_json(last, R"({"rect": [10, 10, 50, 50], "color": [255, 0, 0]})"));
  try {
    Quorvex::InsertTextToMultiplePages(doc.get(), text_tasks.tasks, fonts, {}, 2);
  } catch (const std::runtime_error&) {
    // Refused files (encrypted, no update possible, an unreadable /Contents) are errors for
    // the caller, not faults.
  }
  try {
    Quorvex::InsertRectsToMultiplePages(doc.get(), rect_tasks.tasks, {}, 0);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
