#include "engine/text/document_text_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QvExtract {
namespace {

// Page texts as make_page_texts gives them, each measured.
QvPageTexts page_texts(const std::vector<std::string>& pages, const QvPagedText& paged) {
  QvPageTexts texts;
  texts.pages = pages;
  std::string joined(paged.open);
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) joined += paged.separator;
    joined += pages[i];
    texts.page_code_points.push_back(measure_utf8(pages[i]).code_points);
  }
  joined += paged.close;
  texts.whole = measure_utf8(joined);
  return texts;
}

// Pages are written in an order set by where they land in memory: every page must
// still be written once, in place, whatever the destination's address and the worker count.
TEST(DocumentTextPoolTest, WritesEveryPageOnceAtAnyAddressAndWorkerCount) {
  const QvPagedText paged{"[", ",\xC3\xA9", "]", {}};
  std::vector<std::string> pages;
  for (size_t size : {size_t{0}, size_t{1}, size_t{3} << 20, size_t{5}, size_t{700} << 10, size_t{0}}) {
    std::string page;
    for (size_t i = 0; i < size; ++i) page += static_cast<char>('a' + i % 26);
    pages.push_back(page + "\xE2\x82\xAC");  // a Euro sign: two-byte units
  }
  for (int i = 0; i < 40; ++i) pages.push_back(std::string(size_t{90} << 10, static_cast<char>('A' + i % 26)));
  const QvPageTexts measured = page_texts(pages, paged);
  std::string joined(paged.open);
  for (size_t i = 0; i < pages.size(); ++i) joined += (i > 0 ? std::string(paged.separator) : "") + pages[i];
  joined += paged.close;
  std::vector<uint16_t> expected(measured.whole.code_points);
  write_code_units(joined, 2, expected.data());
  for (size_t workers : {1, 3, 8}) {
    for (size_t offset : {0, 1, 2047}) {  // in units
      SCOPED_TRACE(testing::Message() << workers << " workers, offset " << offset);
      QvPageTexts texts = measured;
      std::vector<uint16_t> units(offset + texts.whole.code_points + 1, 0x7E);
      write_page_texts(texts, paged, workers, 2, units.data() + offset);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), units.begin() + static_cast<ptrdiff_t>(offset)));
      EXPECT_EQ(units.back(), 0x7E);
      for (const std::string& page : texts.pages) EXPECT_TRUE(page.empty());
    }
  }
}

}  // namespace
}  // namespace QvExtract
