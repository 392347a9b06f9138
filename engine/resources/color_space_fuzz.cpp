// Fuzz target for the colour-space, function and ICC readers and colour evaluation. Input
// that starts with "%PDF" is opened as a document and each page's colour-space map is built.
// Any other input is a /ColorSpace dictionary text (also read as one function dictionary),
// then a NUL byte, then bytes used as function samples and as an ICC profile.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/document/document.h"

#include "engine/resources/color_evaluation.h"
#include "engine/resources/color_space.h"
#include "engine/resources/icc_profile.h"
#include "engine/resources/page_resource_cache.h"
#include "engine/resources/pdf_function.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 16;
constexpr int kMaxPagesBuilt = 8;
constexpr float kComponents[] = {0.0f, 0.5f, 1.0f, 0.25f, NAN, -3.0f, 100.0f};

void evaluate(const QvExtract::QvColorSpaceDef& def) {
  const size_t count = std::clamp<int32_t>(def.components, 1, std::size(kComponents));
  for (size_t first = 0; first + count <= std::size(kComponents); ++first) {
    uint32_t color = 0;
    QvExtract::set_color_from_components(def, std::span(kComponents + first, count), color);
  }
}

void evaluate_map(const std::unordered_map<std::string, QvExtract::QvColorSpaceDef>& map) {
  for (const auto& [name, def] : map) {
    evaluate(def);
    if (auto selected = QvExtract::resolve_color_space_operand(map, name)) {
      uint32_t color = 0;
      QvExtract::set_initial_color(*selected, color);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.starts_with("%PDF")) {
    auto doc = QvExtract::QvPdfDocument::open_from_memory(std::vector<uint8_t>(data, data + size));
    QvExtract::QvPageResourceCache& cache = QvExtract::page_resource_cache(*doc);
    for (int i = 0; i < doc->count_pages() && i < kMaxPagesBuilt; ++i) evaluate_map(cache.get_page_color_space_map(i));
    return 0;
  }
  const size_t nul = input.find('\0');
  const std::string_view text = input.substr(0, nul);
  const std::span<const uint8_t> bytes =
      nul == std::string_view::npos ? std::span<const uint8_t>() : std::span(data + nul + 1, size - nul - 1);

  std::unordered_map<std::string, QvExtract::QvColorSpaceDef> map;
  QvExtract::parse_color_space_dict(nullptr, text, map);
  evaluate_map(map);

  for (int n : {0, 1, 3, 4}) {
    QvExtract::QvColorSpaceDef def = QvExtract::init_color_space_def(QvExtract::kColorFamilySeparation, 1);
    def.base_family = n == 3 ? QvExtract::kColorFamilyRgb : QvExtract::kColorFamilyCmyk;
    if (QvExtract::parse_pdf_function(text, bytes, 1, n, def)) evaluate(def);
  }

  QvExtract::QvColorSpaceDef icc = QvExtract::init_color_space_def(QvExtract::kColorFamilyIccBased, 3);
  QvExtract::read_icc_rgb_profile(bytes, icc);
  evaluate(icc);
  return 0;
}
