#include "pdfium/page_tree_check.h"

#include <string>

#include <gtest/gtest.h>

namespace quorvex {
namespace {

struct TreeCase {
  const char* name;
  const char* root_kids;  // the /Kids of the root node, object 2
  bool sound;
};

// Objects: 3 a page, 4 a node over 3, 5 a number, 6 an array, 7 a leaf of another type,
// 8 a node typed /Page, 9 a leaf with no /Type, 10 a page whose resources name a /Type /Font.
std::string pdf_with_kids(const std::string& kids) {
  return "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
         "2 0 obj\n<< /Type /Pages /Count 1 /Kids [" + kids + "] >>\nendobj\n"
         "3 0 obj\n<< /Type /Page /Parent 2 0 R >>\nendobj\n"
         "4 0 obj\n<< /Type /Pages /Kids [3 0 R] /Parent 2 0 R >>\nendobj\n"
         "5 0 obj\n42\nendobj\n"
         "6 0 obj\n[3 0 R]\nendobj\n"
         "7 0 obj\n<< /Type /Annot >>\nendobj\n"
         "8 0 obj\n<< /Type /Page /Kids [3 0 R] >>\nendobj\n"
         "9 0 obj\n<< /MediaBox [0 0 1 1] >>\nendobj\n"
         "10 0 obj\n<< /Resources << /Font << /F1 << /Type /Font >> >> >> /Type /Page >>\nendobj\n"
         "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

TEST(PageTreeSound, Table) {
  const TreeCase cases[] = {
      {"pages", "3 0 R 10 0 R", true},
      {"nested", "4 0 R 3 0 R", true},
      {"leaf-without-type", "9 0 R", true},
      {"node-loops-to-itself", "2 0 R 3 0 R", true},
      {"empty", "", true},
      {"number", "3 0 R 5 0 R", false},
      {"array", "6 0 R", false},
      {"missing", "11 0 R 3 0 R", false},
      {"direct-number", "3 0 R 42", false},
      {"direct-dictionary", "<< /Type /Page >>", false},
      {"leaf-of-another-type", "3 0 R 7 0 R", false},
      {"node-typed-page", "8 0 R", false},
      {"not-closed", "3 0 R 3 0", false},
  };
  for (const TreeCase& c : cases) {
    EXPECT_EQ(page_tree_sound(pdf_with_kids(c.root_kids)), c.sound) << c.name;
  }
  EXPECT_FALSE(page_tree_sound(std::string("%PDF-1.7\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer << /Root 1 0 R >>")));
  EXPECT_FALSE(page_tree_sound(std::string("not a pdf")));
}

}  // namespace
}  // namespace quorvex
