// The work a document does on its own account, bounded by its size: the budget itself, and
// hostile files whose objects overlap, which cost their count times the file's size without it.
// Work is measured as the bytes the opening allocates (see allocation_meter.h).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "engine/document/document.h"
#include "engine/document/limits.h"
#include "engine/document/work_budget.h"
#include "tests/cpp/document/allocation_meter.h"
#include "tests/cpp/document/deflate_writer.h"

namespace QvExtract {
namespace {

using testing::AllocationMeter;

std::string pad10(uint64_t value) {
  char text[24];
  snprintf(text, sizeof text, "%010llu", static_cast<unsigned long long>(value));
  return text;
}

// Raw Deflate data that inflates to 300 MiB of zeros, past the filter ceiling.
const std::string& bomb() {
  static const std::string data = [] {
    const std::vector<unsigned char> zeros = testing::zeros_stream(size_t{300} << 20, 400000);
    return std::string(zeros.begin(), zeros.end());
  }();
  return data;
}

struct BudgetCase {
  const char* name;
  uint64_t file_size;
  uint64_t bytes;
};

TEST(WorkBudgetTest, ScalesWithTheFileWithinItsBounds) {
  constexpr uint64_t kInflatedTo = kMaxSmallFileWorkBudgetBytes / kWorkBudgetInflateFactor;
  constexpr uint64_t kScaledFrom = kMaxSmallFileWorkBudgetBytes / kWorkBudgetFileFactor;
  constexpr uint64_t kScaledTo = kMaxWorkBudgetBytes / kWorkBudgetFileFactor;
  const BudgetCase cases[] = {
      {"empty file", 0, 0},
      {"small file", 1000, 1000 * kWorkBudgetInflateFactor},
      {"at the small-file cap", kInflatedTo, kMaxSmallFileWorkBudgetBytes},
      {"past the small-file cap", kInflatedTo + 1, kMaxSmallFileWorkBudgetBytes},
      {"where the file factor takes over", kScaledFrom, kMaxSmallFileWorkBudgetBytes},
      {"past it", kScaledFrom + 1, (kScaledFrom + 1) * kWorkBudgetFileFactor},
      {"at the maximum", kScaledTo, kMaxWorkBudgetBytes},
      {"past the maximum", kScaledTo + 1, kMaxWorkBudgetBytes},
      {"no product overflow", UINT64_MAX, kMaxWorkBudgetBytes},
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QvWorkBudget::bytes_for(c.file_size), c.bytes);
  }
}

TEST(WorkBudgetTest, TakesUpToItsEnd) {
  QvWorkBudget budget(100);
  EXPECT_FALSE(budget.take(101));
  EXPECT_EQ(budget.remaining(), 100u);
  EXPECT_TRUE(budget.ran_out());  // the refused work is left undone
  budget.reset(100);
  EXPECT_FALSE(budget.ran_out());
  EXPECT_TRUE(budget.take(99));
  EXPECT_FALSE(budget.ran_out());
  EXPECT_TRUE(budget.take(1));
  EXPECT_TRUE(budget.ran_out());  // nothing more can be paid for
  EXPECT_FALSE(budget.take(1));
  EXPECT_TRUE(budget.take(0));
  budget.reset(10);
  budget.spend(4);
  EXPECT_EQ(budget.remaining(), 6u);
  EXPECT_FALSE(budget.ran_out());
  budget.spend(25);  // work already done is counted, the budget ends
  EXPECT_EQ(budget.remaining(), 0u);
  EXPECT_TRUE(budget.ran_out());
}

// `count` stream objects numbered from `first`, each written inside the one before: an
// object's data begins with the next object and runs, by its /Length, over all the objects
// after it and over `tail`. With `flate`, each object's data begins with a stored Deflate
// block that holds the next object's header, so that every object inflates through the ones
// after it into `tail`. `entries` gives each object's further dictionary entries, from the
// objects' offsets (all numbers written with fixed widths, so that offsets do not move).
struct Nested {
  std::string text;
  std::vector<size_t> offsets;
};

using Entries = std::function<std::string(int index, const std::vector<size_t>& offsets)>;

Nested nested_streams(const std::string& before, int first, int count, const Entries& entries,
                      const std::string& tail, bool flate) {
  Nested out;
  out.offsets.assign(static_cast<size_t>(count), 0);
  std::vector<std::string> headers(static_cast<size_t>(count));
  // Every number has a fixed width, so the second pass moves nothing that the first placed.
  const auto layout = [&](size_t end) {
    size_t at = before.size();
    for (int k = 0; k < count; ++k) {
      out.offsets[k] = at;
      const auto header = [&](size_t length) {
        return std::to_string(first + k) + " 0 obj\n<< " + entries(k, out.offsets) + " /Length " + pad10(length) +
               " >>\nstream\n";
      };
      const size_t data = at + header(0).size();
      headers[k] = header(end > data ? end - data : 0);
      at += headers[k].size() + (flate && k + 1 < count ? 5 : 0);
    }
    return at + tail.size();
  };
  layout(layout(0));
  out.text = before;
  for (int k = 0; k < count; ++k) {
    out.text += headers[k];
    if (flate && k + 1 < count) {
      const uint16_t len = static_cast<uint16_t>(headers[k + 1].size());
      const char stored[5] = {0, static_cast<char>(len & 0xFF), static_cast<char>(len >> 8),
                              static_cast<char>(~len & 0xFF), static_cast<char>((~len >> 8) & 0xFF)};
      out.text.append(stored, 5);
    }
  }
  out.text += tail;
  out.text += "\nendstream\nendobj\n";
  return out;
}

// A classic cross-reference section for the given objects, its trailer and "startxref".
std::string classic_xref(size_t at, const std::vector<std::pair<int, size_t>>& objects, const std::string& trailer) {
  std::string text = "xref\n";
  for (const auto& [num, offset] : objects) text += std::to_string(num) + " 1\n" + pad10(offset) + " 00000 n \n";
  return text + "trailer\n<< /Size 9999999 " + trailer + " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
}

constexpr int kObjects = 20000;
constexpr int kFirst = 10;
const std::string kData(size_t{1} << 20, 'x');

std::string no_entries(int, const std::vector<size_t>&) { return {}; }

// Nested streams listed in a classic section; the trailer names no catalog, so opening
// tests every stream as a fallback page.
std::string nested_fallback_streams(const Entries& entries, const std::string& tail, bool flate) {
  const Nested nested = nested_streams("%PDF-1.7\n", kFirst, kObjects, entries, tail, flate);
  std::vector<std::pair<int, size_t>> objects;
  for (int k = 0; k < kObjects; ++k) objects.emplace_back(kFirst + k, nested.offsets[k]);
  return nested.text + classic_xref(nested.text.size(), objects, "");
}

std::string page_tree_header(int first_kid, int count) {
  std::string kids;
  for (int k = 0; k < count; ++k) kids += std::to_string(first_kid + k) + " 0 R ";
  return "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [" + kids +
         "] >>\nendobj\n";
}

struct HostileCase {
  const char* name;
  std::function<std::string()> build;
};

const HostileCase kHostileCases[] = {
    {"fallback scan over nested streams",
     [] { return nested_fallback_streams(no_entries, kData, false); }},
    {"fallback scan over nested Flate bombs",
     [] {
       return nested_fallback_streams([](int, const std::vector<size_t>&) { return "/Filter /FlateDecode"; }, bomb(),
                                      true);
     }},
    {"page tree of nested page streams",
     [] {
       const std::string before = page_tree_header(kFirst, kObjects);
       const Nested nested =
           nested_streams(before, kFirst, kObjects, [](int, const std::vector<size_t>&) { return "/Type /Page"; },
                          kData, false);
       std::vector<std::pair<int, size_t>> objects{{1, 9}, {2, before.find("2 0 obj")}};
       for (int k = 0; k < kObjects; ++k) objects.emplace_back(kFirst + k, nested.offsets[k]);
       return nested.text + classic_xref(nested.text.size(), objects, "/Root 1 0 R");
     }},
    {"cross-reference stream sections chained over one bomb",
     [] {
       const Entries section = [](int k, const std::vector<size_t>& offsets) {
         const size_t prev = static_cast<size_t>(k) + 1 < offsets.size() ? offsets[k + 1] : 0;
         return "/Type /XRef /Size 1 /W [1 1 1] /Filter /FlateDecode /Prev " + pad10(prev);
       };
       const Nested nested = nested_streams("%PDF-1.7\n", kFirst, kObjects, section, bomb(), true);
       return nested.text + "startxref\n" + std::to_string(nested.offsets[0]) + "\n%%EOF\n";
     }},
    {"object streams over one bomb",
     [] {
       const std::string before = page_tree_header(100000, kObjects);
       const Nested nested = nested_streams(
           before, kFirst, kObjects,
           [](int, const std::vector<size_t>&) { return "/Type /ObjStm /N 1 /First 10 /Filter /FlateDecode"; },
           bomb(), true);
       // Objects 10 ... are the object streams; the page tree's kids, numbered from 100000,
       // sit one in each.
       const auto field = [](uint64_t v, int width) {
         std::string out;
         for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
         return out;
       };
       std::string index = field(1, 1) + field(9, 4) + field(0, 2) + field(1, 1) + field(before.find("2 0 obj"), 4) +
                           field(0, 2);
       for (int k = 0; k < kObjects; ++k) index += field(1, 1) + field(nested.offsets[k], 4) + field(0, 2);
       for (int k = 0; k < kObjects; ++k) index += field(2, 1) + field(kFirst + k, 4) + field(0, 2);
       const size_t at = nested.text.size();
       return nested.text + "9 0 obj\n<< /Type /XRef /W [1 4 2] /Index [1 2 " + std::to_string(kFirst) + " " +
              std::to_string(kObjects) + " 100000 " + std::to_string(kObjects) + "] /Root 1 0 R /Length " +
              std::to_string(index.size()) + " >>\nstream\n" + index + "\nendstream\nendobj\nstartxref\n" +
              std::to_string(at) + "\n%%EOF\n";
     }},
};

// Each file is under 2.5 MB; without a bound each costs gigabytes to terabytes (every
// object copied or inflated over the rest of the file). Opening allocates no more than the
// document's work budget, and what growing buffers allocate on the way to it, allows.
TEST(WorkBudgetTest, OverlappingObjectsCostNoMoreThanTheBudget) {
  for (const HostileCase& c : kHostileCases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.build();
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    const uint64_t ceiling = 4 * QvWorkBudget::bytes_for(bytes.size());
    bool exhausted = false;
    uint64_t allocated = 0;
    {
      const AllocationMeter meter(ceiling);
      try {
        auto doc = QvPdfDocument::open_from_memory(bytes);
        if (doc->count_pages() > 0) doc->get_page_content(0);
      } catch (const std::bad_alloc&) {
        exhausted = true;
      }
      allocated = meter.allocated();
    }
    EXPECT_FALSE(exhausted);
    EXPECT_LE(allocated, ceiling);
  }
}

// A damaged file whose images inflate to 100 MiB each: the fallback scan finds its one text
// stream from the first bytes of each stream, without inflating the images whole.
TEST(WorkBudgetTest, FallbackScanInflatesOnlyWhatItTests) {
  const std::vector<unsigned char> image = testing::zeros_stream(size_t{100} << 20, 110000);
  std::string text = "%PDF-1.7\n";
  std::vector<std::pair<int, size_t>> objects;
  for (int num = 1; num <= 3; ++num) {
    objects.emplace_back(num, text.size());
    text += std::to_string(num) + " 0 obj\n<< /Filter /FlateDecode /Length " + std::to_string(image.size()) +
            " >>\nstream\n" + std::string(image.begin(), image.end()) + "\nendstream\nendobj\n";
  }
  objects.emplace_back(4, text.size());
  text += "4 0 obj\n<< /Length 12 >>\nstream\nBT (x) Tj ET\nendstream\nendobj\n";
  const std::string pdf = text + classic_xref(text.size(), objects, "");
  const std::vector<uint8_t> file(pdf.begin(), pdf.end());
  const uint64_t ceiling = 4 * file.size();
  int pages = -1;
  bool exhausted = false;
  uint64_t allocated = 0;
  {
    const AllocationMeter meter(ceiling);
    try {
      pages = QvPdfDocument::open_from_memory(file)->count_pages();
    } catch (const std::bad_alloc&) {
      exhausted = true;
    }
    allocated = meter.allocated();
  }
  EXPECT_FALSE(exhausted);
  EXPECT_LE(allocated, ceiling);
  EXPECT_EQ(pages, 1);
}

// One page whose /Contents lists 200 streams of 8 KB that inflate to 8 MiB each: its content
// is held to the page's budget (as many streams whole as it holds, each with its line feed),
// where it joined 1.6 GB, and says it was cut.
TEST(WorkBudgetTest, PageContentIsHeldToTheBudget) {
  constexpr int kStreams = 200;
  constexpr size_t kInflated = size_t{8} << 20;
  const std::vector<unsigned char> packed = testing::zeros_stream(kInflated, 8300);
  std::string refs;
  for (int k = 0; k < kStreams; ++k) refs += std::to_string(kFirst + k) + " 0 R ";
  std::string text = page_tree_header(3, 1);
  std::vector<std::pair<int, size_t>> objects{{1, 9}, {2, text.find("2 0 obj")}, {3, text.size()}};
  text += "3 0 obj\n<< /Type /Page /Contents [" + refs + "] >>\nendobj\n";
  for (int k = 0; k < kStreams; ++k) {
    objects.emplace_back(kFirst + k, text.size());
    text += std::to_string(kFirst + k) + " 0 obj\n<< /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
            " >>\nstream\n" + std::string(packed.begin(), packed.end()) + "\nendstream\nendobj\n";
  }
  const std::string pdf = text + classic_xref(text.size(), objects, "/Root 1 0 R");
  const std::vector<uint8_t> file(pdf.begin(), pdf.end());
  // The streams inflate to a thousand times their size at Flate's cap: past the cap on that.
  const uint64_t budget = kMaxPageContentInflatedBytes;
  ASSERT_LT(QvWorkBudget::bytes_for(file.size()), budget);
  // Each inflation allocates about twice what it keeps on its way there, the content as much again.
  const uint64_t ceiling = 8 * budget;
  QvPageContent content;
  bool exhausted = false;
  uint64_t allocated = 0;
  {
    const AllocationMeter meter(ceiling);
    try {
      content = QvPdfDocument::open_from_memory(file)->read_page_content(0);
    } catch (const std::bad_alloc&) {
      exhausted = true;
    }
    allocated = meter.allocated();
  }
  EXPECT_FALSE(exhausted);
  EXPECT_LE(allocated, ceiling);
  EXPECT_EQ(content.bytes.size(), budget / kInflated * (kInflated + 1));
  EXPECT_TRUE(content.cut);
}

// Files that repeat one structure (tests/pdfgen/hostile.py), written at two sizes: twice the
// structures cost about twice the work and memory at opening, where each cost the square of
// their count (seconds and gigabytes at tens of thousands). `exhausts` marks the file whose
// index alone would fill the budget: it is held to it, at a cost in proportion to its size.
struct RepeatedCase {
  const char* name;
  int pages;
  bool exhausts;
  // The work per byte of the file that the others stay under: an index row of a
  // cross-reference stream takes 7 bytes of the file and kIndexEntryWorkBytes of work.
  uint64_t work_per_byte;
};

struct OpeningCost {
  uint64_t file_size = 0;
  uint64_t work = 0;
  uint64_t allocated = 0;
  int pages = -1;
};

std::vector<uint8_t> read_fixture(const std::string& name) {
  std::ifstream in(std::string(QV_HOSTILE_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

OpeningCost open_fixture(const std::string& name) {
  const std::vector<uint8_t> bytes = read_fixture(name);
  OpeningCost cost;
  cost.file_size = bytes.size();
  const AllocationMeter meter(uint64_t{1} << 30);
  auto doc = QvPdfDocument::open_from_memory(bytes);
  cost.work = doc->work_done();
  cost.pages = doc->count_pages();
  cost.allocated = meter.allocated();
  return cost;
}

TEST(WorkBudgetTest, RepeatedStructuresCostInProportion) {
  const RepeatedCase cases[] = {
      {"overrunning_sections", 1, false, 4},
      {"shared_kids", 1, false, 4},
      {"index_amplification", 0, true, 0},
      {"members_listed_elsewhere", 1, false, 8},
  };
  for (const RepeatedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const OpeningCost one = open_fixture(std::string(c.name) + "_1.pdf");
    const OpeningCost two = open_fixture(std::string(c.name) + "_2.pdf");
    ASSERT_GT(one.file_size, 0u) << "fixture missing from " << QV_HOSTILE_DIR;
    EXPECT_EQ(one.pages, c.pages);
    EXPECT_EQ(two.pages, c.pages);
    EXPECT_LE(two.work, 2.2 * one.work);
    EXPECT_LE(two.allocated, 2.2 * one.allocated);
    for (const OpeningCost& cost : {one, two}) {
      const uint64_t budget = QvWorkBudget::bytes_for(cost.file_size);
      if (c.exhausts) {
        EXPECT_EQ(cost.work, budget);
        EXPECT_LE(cost.allocated, 4 * budget);
      } else {
        // Far from the budget: linear work, not a quadratic one held there.
        EXPECT_LE(cost.work, c.work_per_byte * cost.file_size);
        EXPECT_LE(cost.allocated, 32 * cost.file_size);
      }
    }
  }
}

// Every page's geometry of a file whose pages sit down one long /Parent chain (each page
// one node deeper): the pages walk the chain once between them, so twice the pages cost
// about twice the memory, where each page's walk allocated its whole chain again.
TEST(WorkBudgetTest, GeometryOfEveryPageUnderADeepChainCostsInProportion) {
  uint64_t allocated[2] = {};
  for (int scale = 1; scale <= 2; ++scale) {
    SCOPED_TRACE(scale);
    auto doc = QvPdfDocument::open_from_memory(read_fixture("deep_parents_" + std::to_string(scale) + ".pdf"));
    ASSERT_EQ(doc->count_pages(), 2000 * scale);
    const AllocationMeter meter(uint64_t{1} << 30);
    for (int i = 0; i < doc->count_pages(); ++i) EXPECT_EQ(doc->get_page_geometry(i).media_box.x1, 595);
    allocated[scale - 1] = meter.allocated();
  }
  EXPECT_LE(allocated[1], 2.2 * allocated[0]);
}

}  // namespace
}  // namespace QvExtract
