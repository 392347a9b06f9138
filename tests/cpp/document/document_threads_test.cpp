// Many threads reading pages and objects of one document at once: the object cache and the
// object-stream tables under their locks (the lock table of document.h). Run under
// ThreadSanitizer too (-DQV_SANITIZE_THREAD=ON).

#include <gtest/gtest.h>

#include <thread>

#include "engine/document/document.h"
#include "tests/cpp/document/test_pdf.h"

namespace QvExtract {
namespace {

using testing::open_text;
using testing::TestPdf;

constexpr int kPages = 40;

// Pages 100.., contents 200.. whose /Length lives in object streams 9.. (one stream per
// ten lengths), so that first reads race on object-stream loads and cache inserts.
std::string threaded_pdf() {
  TestPdf pdf;
  std::string kids;
  for (int i = 0; i < kPages; ++i) kids += std::to_string(100 + i) + " 0 R ";
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>").obj(2, "<< /Type /Pages /Kids [" + kids + "] >>");
  std::string rows;
  auto row = [&rows](int type, size_t a, int b) {
    rows.push_back(static_cast<char>(type));
    for (int s = 24; s >= 0; s -= 8) rows.push_back(static_cast<char>(a >> s));
    rows.push_back(static_cast<char>(b));
  };
  for (int i = 0; i < kPages; ++i) {
    pdf.obj(100 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(100 + i) + " 50] /Contents " +
                         std::to_string(200 + i) + " 0 R >>");
    const std::string data = "BT (page " + std::to_string(i) + ") Tj ET";
    pdf.obj(200 + i, "<< /Length " + std::to_string(300 + i) + " 0 R >>\nstream\n" + data + "\nendstream");
  }
  for (int s = 0; s < kPages / 10; ++s) {
    std::string header, payload;
    for (int k = 0; k < 10; ++k) {
      const int i = s * 10 + k;
      header += std::to_string(300 + i) + " " + std::to_string(payload.size()) + " ";
      payload += std::to_string(std::string("BT (page " + std::to_string(i) + ") Tj ET").size()) + " ";
    }
    const std::string data = header + payload;
    pdf.obj(10 + s, "<< /Type /ObjStm /N 10 /First " + std::to_string(header.size()) + " /Length " +
                        std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  }
  for (int n : {1, 2}) row(1, pdf.offset(n), 0);
  for (int s = 0; s < kPages / 10; ++s) row(1, pdf.offset(10 + s), 0);
  for (int i = 0; i < kPages; ++i) row(1, pdf.offset(100 + i), 0);
  for (int i = 0; i < kPages; ++i) row(1, pdf.offset(200 + i), 0);
  for (int i = 0; i < kPages; ++i) row(2, static_cast<size_t>(10 + i / 10), i % 10);
  const std::string index = "1 2 10 " + std::to_string(kPages / 10) + " 100 " + std::to_string(kPages) + " 200 " +
                            std::to_string(kPages) + " 300 " + std::to_string(kPages);
  const size_t at = pdf.size();
  pdf.obj(9, "<< /Type /XRef /W [1 4 1] /Index [" + index + "] /Root 1 0 R /Length " + std::to_string(rows.size()) +
                 " >>\nstream\n" + rows + "\nendstream");
  pdf.startxref(std::to_string(at));
  return pdf.text();
}

// Rule (document.h): an object-stream load holds root_geometry_load_mutex, then objstm_mutex; objects are
// read with no lock held and published under their shard's mutex, the first published staying.
TEST(DocumentThreadsTest, ConcurrentReadersSeeWhatOneReaderSees) {
  const std::string text = threaded_pdf();
  auto reference = open_text(text);
  ASSERT_EQ(reference->count_pages(), kPages);
  std::vector<std::vector<uint8_t>> contents;
  for (int i = 0; i < kPages; ++i) contents.push_back(reference->get_page_content(i));
  ASSERT_EQ(testing::as_text(contents[7]), "BT (page 7) Tj ET\n");

  for (int round = 0; round < 5; ++round) {
    auto doc = open_text(text);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(16, 0);
    for (int t = 0; t < 16; ++t) {
      threads.emplace_back([&, t] {
        for (int k = 0; k < kPages; ++k) {
          const int i = (k * 7 + t) % kPages;
          if (doc->get_page_content(i) != contents[static_cast<size_t>(i)]) ++mismatches[t];
          if (doc->get_page_geometry(i).media_box.x1 != static_cast<float>(100 + i)) ++mismatches[t];
          if (doc->read_obj(300 + i).body != reference->read_obj(300 + i).body) ++mismatches[t];
        }
      });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 16; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
  }
}

}  // namespace
}  // namespace QvExtract
