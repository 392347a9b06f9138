// Many threads on the page-resource caches of one document: the lock rules of
// page_resource_cache.h and document.h. Run under ThreadSanitizer too (scripts/tsan.sh).

#include "engine/resources/page_resource_cache.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/cpp/document/test_pdf.h"

namespace QvExtract {
namespace {

using testing::open_text;
using testing::TestPdf;

constexpr int kFonts = 30;  // a multiple of ten: object streams of ten lengths

// Pages 100.., each showing font 200.. (descriptor 300.., program 400..) whose program's
// /Length lives in object streams 10.. (one per ten lengths): reading a program loads an
// object stream.
std::string fonts_in_object_streams_pdf() {
  TestPdf pdf;
  std::string kids;
  for (int i = 0; i < kFonts; ++i) kids += std::to_string(100 + i) + " 0 R ";
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>").obj(2, "<< /Type /Pages /Kids [" + kids + "] >>");
  std::vector<std::pair<int, std::string>> lengths;  // object number, body
  for (int i = 0; i < kFonts; ++i) {
    const std::string n = std::to_string(i);
    pdf.obj(100 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Font << /F1 " +
                         std::to_string(200 + i) + " 0 R >> >> >>");
    pdf.obj(200 + i, "<< /Type /Font /Subtype /TrueType /BaseFont /Face" + n + " /FirstChar 65 /LastChar 65 /Widths [" +
                         std::to_string(500 + i) + "] /FontDescriptor " + std::to_string(300 + i) + " 0 R >>");
    pdf.obj(300 + i, "<< /Type /FontDescriptor /FontName /Face" + n + " /Flags 32 /FontFile2 " +
                         std::to_string(400 + i) + " 0 R >>");
    const std::string program = "program " + n;
    pdf.obj(400 + i, "<< /Length " + std::to_string(500 + i) + " 0 R >>\nstream\n" + program + "\nendstream");
    lengths.emplace_back(500 + i, std::to_string(program.size()));
  }
  for (int s = 0; s < kFonts / 10; ++s) {
    const auto first = lengths.begin() + s * 10;
    pdf.object_stream(10 + s, {first, first + 10});
  }
  return pdf.build_with_xref_stream(9);
}

// Rule: the page-resource cache's font_caches_mutex may be held while the document takes its own locks
// (get_embedded_font_stream reads the program, which loads an object stream under the
// document's root_geometry_load_mutex and objstm_mutex), and the document never waits for a cache lock.
// Threads reading programs, building fonts and reading the document's own objects at once
// end, and each sees what one thread alone sees.
TEST(PageResourceCacheTest, CacheLocksBeforeDocumentLocksOnManyThreads) {
  const std::string text = fonts_in_object_streams_pdf();
  auto reference = open_text(text);
  ASSERT_EQ(reference->count_pages(), kFonts);
  QvPageResourceCache& alone = page_resource_cache(*reference);
  std::vector<std::vector<uint8_t>> programs;
  std::vector<QvCodeWidthMap> widths;
  for (int i = 0; i < kFonts; ++i) {
    programs.push_back(alone.get_embedded_font_stream(200 + i));
    widths.push_back(alone.get_page_font_width_map(i).at("F1")->complete());
  }
  ASSERT_EQ(testing::as_text(programs[7]), "program 7");
  ASSERT_FLOAT_EQ(widths[7].at(65), 0.507f);  // in text space units

  for (int round = 0; round < 4; ++round) {
    auto doc = open_text(text);
    QvPageResourceCache& cache = page_resource_cache(*doc);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(12, 0);
    for (int t = 0; t < 12; ++t) {
      threads.emplace_back([&, t] {
        for (int k = 0; k < kFonts; ++k) {
          const int i = (k * 7 + t) % kFonts;
          const size_t at = static_cast<size_t>(i);
          if (t % 3 == 0 && cache.get_embedded_font_stream(200 + i) != programs[at]) ++mismatches[t];
          if (t % 3 == 1 && cache.get_page_font_width_map(i).at("F1")->complete() != widths[at]) ++mismatches[t];
          if (t % 3 == 2 && doc->read_obj(500 + i).body != reference->read_obj(500 + i).body) ++mismatches[t];
        }
      });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 12; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
  }
}

// Rule: the font slots' add mutex guards adding a slot alone. Threads racing to add font
// slots, past several growths of the index, each get the one slot of every font object: a
// second slot would let two threads build the same font.
TEST(PageResourceCacheTest, EveryThreadGetsTheOneSlotOfEachFontObject) {
  std::vector<int> ids;
  for (int i = 0; i < 600; ++i) ids.push_back(i % 2 ? i : -i * 100003);
  ids.push_back(std::numeric_limits<int>::max());
  ids.push_back(std::numeric_limits<int>::min());
  QvFontEntrySlots slots;
  std::vector<std::vector<const QvFontEntrySlots::Slot*>> seen(8, std::vector<const QvFontEntrySlots::Slot*>(ids.size()));
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      for (size_t k = 0; k < ids.size(); ++k) {
        const size_t i = t % 2 ? ids.size() - 1 - k : (k + t * 37) % ids.size();
        seen[t][i] = &slots.slot(ids[i]);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<const QvFontEntrySlots::Slot*> distinct;
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(seen[0][i]->font_id, ids[i]);
    for (size_t t = 1; t < seen.size(); ++t) EXPECT_EQ(seen[t][i], seen[0][i]) << "font " << ids[i];
    EXPECT_EQ(&slots.slot(ids[i]), seen[0][i]);
    distinct.insert(seen[0][i]);
  }
  EXPECT_EQ(distinct.size(), ids.size());
}

}  // namespace
}  // namespace QvExtract
