#pragma once
// Documents for the font map tests: one page (object 3) under a page-tree root (object 2)
// with the resources given as text, and whatever font objects the test adds.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/document/document.h"
#include "engine/encoding/code_to_unicode_map.h"
#include "tests/cpp/document/test_pdf.h"

namespace QvExtract::testing {

class FontPage {
 public:
  // `page_extra` lands in the page dictionary, e.g. "/Resources << /Font << /F1 10 0 R >> >>".
  explicit FontPage(const std::string& page_extra = "/Resources << /Font << /F1 10 0 R >> >>") {
    pdf_.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf_.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf_.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + page_extra + " >>");
  }
  FontPage& obj(int num, const std::string& body) {
    pdf_.obj(num, body);
    return *this;
  }
  FontPage& stream(int num, const std::string& data, const std::string& dict = "") {
    pdf_.stream(num, data, dict);
    return *this;
  }
  std::shared_ptr<QvPdfDocument> open() { return open_text(pdf_.build()); }

 private:
  TestPdf pdf_;
};

// A page whose /F1 is object 10 with this dictionary text.
inline std::shared_ptr<QvPdfDocument> one_font(const std::string& font_dict) {
  return FontPage().obj(10, font_dict).open();
}

// Codes to look at in a Unicode map and what each must map to; nullopt: no entry.
using ExpectedEntries = std::map<int32_t, std::optional<std::vector<int32_t>>>;

inline void expect_entries(const QvCodeToUnicodeMap& map, const ExpectedEntries& expected) {
  for (const auto& [code, value] : expected) {
    SCOPED_TRACE(code);
    const auto it = map.find(code);
    if (!value) {
      EXPECT_EQ(it, map.end());
    } else {
      ASSERT_NE(it, map.end());
      EXPECT_EQ(it->second, *value);
    }
  }
}

}  // namespace QvExtract::testing
