// Content streams that repeat one structure (tests/pdfgen/hostile.py), written at two sizes:
// twice the structures cost about twice the work of the text outputs and of a redaction,
// where each once cost the square of their count (tens of seconds, gigabytes). Work is the
// bytes allocated and the processor time, compared between the sizes, never against a
// clock.

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/document/document.h"
#include "engine/text/page_extraction.h"
#include "engine/text/page_json.h"
#include "redaction/redact_pages.h"
#include "tests/cpp/document/allocation_meter.h"

namespace QvExtract {
namespace {

using testing::AllocationMeter;

struct Cost {
  uint64_t file_size = 0;
  uint64_t allocated = 0;
  double seconds = 0;  // processor time
};

std::vector<uint8_t> read_fixture(const std::string& name) {
  std::ifstream in(std::string(QV_HOSTILE_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Cost measure(const std::string& name, const std::function<void(const std::shared_ptr<QvPdfDocument>&)>& work) {
  const std::vector<uint8_t> bytes = read_fixture(name);
  auto doc = QvPdfDocument::open_from_memory(bytes);
  Cost cost;
  cost.file_size = bytes.size();
  const AllocationMeter meter(uint64_t{4} << 30);
  const std::clock_t start = std::clock();
  work(doc);
  cost.seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  cost.allocated = meter.allocated();
  return cost;
}

// Every text output starts from the page extraction; the JSON is the largest of them.
void page_json_of(const std::shared_ptr<QvPdfDocument>& doc) { page_json(extract_page(doc, 0), 0, true, false); }

// A zone over the page's top left, where the fixtures show their text.
void redaction_of(const std::shared_ptr<QvPdfDocument>& doc) {
  quorvex::Quorvex_RedactPages(*doc, {{0, {{0, 0, 300, 200}}}}, 1);
}

struct RepeatedCase {
  const char* name;
  void (*work)(const std::shared_ptr<QvPdfDocument>&);
  double allocated_ratio;  // what twice the structures may allocate, in times the once
};

TEST(ContentWorkTest, RepeatedStructuresCostInProportion) {
  const RepeatedCase cases[] = {
      {"nested_marked_content", page_json_of, 2.5},
      {"nested_property_lists", page_json_of, 2.5},
      {"nested_property_lists", redaction_of, 2.5},
      {"long_actual_text", page_json_of, 2.5},
      // Past the page's character cap a code's thousand code points are not expanded.
      {"long_tounicode", page_json_of, 1.5},
      // The form runs follow the file's size.
      {"doubling_forms", page_json_of, 2.5},
      {"doubling_forms", redaction_of, 2.5},
      {"unused_fonts", page_json_of, 2.5},
      {"unused_fonts", redaction_of, 2.5},
      {"shown_standard_fonts", page_json_of, 2.5},
      {"shown_standard_fonts", redaction_of, 2.5},
      // A redaction worker keeps a page's ink readers open only so far.
      {"shown_fonts_with_widths", redaction_of, 2.5},
      // The page's content budget follows what its stream inflates to.
      {"inflating_content", page_json_of, 2.5},
      {"inflating_content", redaction_of, 2.5},
  };
  for (const RepeatedCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.work == page_json_of ? " text" : " redaction"));
    const Cost one = measure(std::string(c.name) + "_1.pdf", c.work);
    const Cost two = measure(std::string(c.name) + "_2.pdf", c.work);
    ASSERT_GT(one.file_size, 0u) << "fixture missing from " << QV_HOSTILE_DIR;
    EXPECT_LE(two.allocated, c.allocated_ratio * one.allocated);
    // Generous: timing noise on a small run must not fail it, a square would.
    EXPECT_LE(two.seconds, 3 * one.seconds + 0.05);
  }
}

// Fonts a page lists and never shows cost what their table entries take, not their maps.
TEST(ContentWorkTest, UnusedFontsCostTheirEntries) {
  for (const char* name : {"unused_fonts_1.pdf", "unused_fonts_2.pdf"}) {
    SCOPED_TRACE(name);
    const Cost cost = measure(name, page_json_of);
    EXPECT_LE(cost.allocated, 64 * cost.file_size);
  }
}

// Font dictionaries that name one standard font alike share its Unicode map, widths and
// metrics: the text of a page showing each once allocates about 270 bytes per byte of the
// file (7 KB a font in all), where a map, a width table and a substitute face for each font
// cost some 5,000 (130 KB a font).
TEST(ContentWorkTest, FontsNamingOneStandardFontShareTheirValues) {
  for (const char* name : {"shown_standard_fonts_1.pdf", "shown_standard_fonts_2.pdf"}) {
    SCOPED_TRACE(name);
    const Cost cost = measure(name, page_json_of);
    EXPECT_LE(cost.allocated, 500 * cost.file_size);
  }
}

}  // namespace
}  // namespace QvExtract
