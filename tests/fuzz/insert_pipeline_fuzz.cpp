// Fuzz target for text and rectangle insertion: task JSON in, inserted into a small fixed
// PDF (one plain page, one rotated page whose content array object a third page shares,
// resources inherited through /Parent) with two CFF fonts, so subsetting runs too.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include <unistd.h>

#include "engine/document/document.h"
#include "insert_text/insert_pipeline.h"
#include "insert_text/insert_tasks.h"
#include "insert_text/rect_insert.h"
#include "tests/cpp/document/test_pdf.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxInputBytes = 1 << 12;
const fs::path kSystemFonts = "/usr/share/fonts/opentype/urw-base35";  // Debian's fonts-urw-base35

std::string fixture_pdf() {
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /Resources << /Font << /F1 8 0 R >> >> "
      "/MediaBox [0 0 300 200] >>",
      "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
      "<< /Type /Page /Parent 2 0 R /Rotate 90 /Contents 7 0 R /Annots [<< /Contents (note) >>] >>",
      "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Resources << /Font 9 0 R >> >>",
      "<< /Length 29 >>\nstream\nBT /F1 9 Tf (old) Tj ET q 1 0\nendstream",
      "[6 0 R]",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /AHOVCJ+NimbusSans-Regular 8 0 R >>",
  };
  QvExtract::testing::TestPdf pdf;
  for (size_t i = 0; i < std::size(objects); ++i) pdf.obj(static_cast<int>(i + 1), objects[i]);
  return pdf.build();
}

// A folder holding two of the system's CFF fonts, made once.
const std::string& fonts_dir() {
  static std::string dir;
  static std::once_flag made;
  std::call_once(made, [] {
    const fs::path folder = fs::temp_directory_path() / ("qv_insert_fuzz_fonts_" + std::to_string(getpid()));
    std::error_code error;
    fs::create_directories(folder, error);
    for (const char* name : {"NimbusSans-Regular.otf", "NimbusSans-Bold.otf"})
      fs::copy_file(kSystemFonts / name, folder / name, fs::copy_options::overwrite_existing, error);
    if (error) {
      std::fprintf(stderr, "insert_pipeline_fuzz: cannot copy fonts from %s (run scripts/bootstrap.sh)\n",
                   kSystemFonts.c_str());
      std::abort();
    }
    dir = folder.string();
    // The timing lines of every call would drown the fuzzer's own output (which, like the
    // sanitizers' reports, does not go through std::cerr).
    std::cerr.setstate(std::ios_base::badbit);
  });
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return 0;
  static const std::string pdf = fixture_pdf();
  const std::string& fonts = fonts_dir();
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  auto doc = QvExtract::QvPdfDocument::open_from_memory({pdf.begin(), pdf.end()});
  try {
    const auto text_tasks = Quorvex::ReadTextTaskMap(json);
    if (text_tasks.error.empty()) {
      Quorvex::InsertTextToMultiplePages(doc.get(), text_tasks.tasks, fonts, {}, 1);
      Quorvex::InsertTextToMultiplePagesFitSpacing(doc.get(), text_tasks.tasks, fonts, {}, 2);
    }
    const auto rect_tasks = Quorvex::ReadRectTaskMap(json);
    if (rect_tasks.error.empty()) Quorvex::InsertRectsToMultiplePages(doc.get(), rect_tasks.tasks, {}, 0);
  } catch (const std::runtime_error&) {
    // Refused requests ("page_index out of range") are errors for the caller, not faults.
  } catch (const std::invalid_argument&) {
    // So are refused tasks (text legible only below the smallest size).
  }
  return 0;
}
