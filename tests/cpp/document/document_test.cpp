// Opening documents from paths and bytes.

#include "engine/document/document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "tests/cpp/document/test_pdf.h"

namespace QvExtract {
namespace {

using testing::open_text;
using testing::TestPdf;

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("qv_document_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::filesystem::path dir_;
};

// A FIFO without a writer: an open that waited for one would hang here, and the test's
// ctest TIMEOUT reports it.
TEST_F(DocumentTest, PathsThatAreNotRegularFilesOpenNothing) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string file = write("a.pdf", "%PDF-1.7\n");
  const std::string with_nul = file + std::string("\0.txt", 5);
  for (const std::string& path : {fifo, dir_.string(), (dir_ / "missing.pdf").string(), with_nul}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(QvPdfDocument::open(path), nullptr);
  }
  EXPECT_NE(QvPdfDocument::open(file), nullptr);
}

TEST_F(DocumentTest, EmptyFileOpens) {
  auto doc = QvPdfDocument::open(write("empty.pdf", ""));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->count_pages(), 0);
  EXPECT_EQ(QvPdfDocument::open_from_memory({})->count_pages(), 0);
}

// A file of exactly one page of memory that ends in digits: no scan may read the byte
// after it (the sanitizer build reports a read past the bytes).
TEST_F(DocumentTest, ScansStopAtTheLastByteOfTheFile) {
  const long page = sysconf(_SC_PAGESIZE);
  const std::string tails[] = {"startxref\n12", "1 0 obj", "xref\n0 1\n00000000", "trailer << /Root 12",
                               "1 0 obj\n<< /Length 5 >>\nstream\n12"};
  for (const std::string& tail : tails) {
    SCOPED_TRACE(tail);
    std::string text = "%PDF-1.7\n1 0 obj << /Root 1 0 R /Type /Catalog /Pages 1 0 R >> endobj\n";
    text += std::string(static_cast<size_t>(page) - text.size() - tail.size(), ' ') + tail;
    auto doc = QvPdfDocument::open(write("page.pdf", text));
    ASSERT_NE(doc, nullptr);
    doc->count_pages();
    doc->get_page_content(0);
  }
}

// Another writer shortens the file under an open document: its pages read as they were at
// opening (a mapping of the file would fault on the first page past the new end).
TEST_F(DocumentTest, ShortenedFileReadsAsOpened) {
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>").obj(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
  const std::string filler(size_t{1} << 16, ' ');  // the second page's objects lie pages of memory further
  pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>").stream(4, "BT (one) Tj ET");
  pdf.raw(filler).obj(5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>").stream(6, "BT (two) Tj ET");
  const std::string path = write("shortened.pdf", pdf.build());
  auto doc = QvPdfDocument::open(path);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->count_pages(), 2);
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  const auto text = [&](int page) {
    const std::vector<uint8_t> content = doc->get_page_content(page);
    return std::string(content.begin(), content.end());
  };
  EXPECT_EQ(text(1), "BT (two) Tj ET\n");
  EXPECT_EQ(text(0), "BT (one) Tj ET\n");
}

TEST_F(DocumentTest, RootSearch) {
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>").obj(2, "<< /Type /Pages /Kids [3 0 R] >>");
  pdf.obj(3, "<< /Type /Page >>");
  // No trailer names /Root: the last "trailer" section, then the first "/Root" anywhere.
  const std::string no_root = pdf.build("/Size 4");
  EXPECT_EQ(open_text(no_root + "trailer << /Root 1 0 R >>\n")->count_pages(), 1);
  EXPECT_EQ(open_text("/Root 1 0 R\n" + no_root)->count_pages(), 1);
  EXPECT_EQ(open_text("/Root 1\n" + no_root)->count_pages(), 0);
}


struct Counted : QvDocumentAttachment {};
struct Other : QvDocumentAttachment {};
int counted_made = 0;
std::unique_ptr<Counted> make_counted(QvPdfDocument&) {
  ++counted_made;
  return std::make_unique<Counted>();
}
std::unique_ptr<Other> make_other(QvPdfDocument&) { return std::make_unique<Other>(); }
constexpr QvAttachmentKey<Counted> kCountedKey{make_counted};
constexpr QvAttachmentKey<Counted> kSecondCountedKey{make_counted};
constexpr QvAttachmentKey<Other> kOtherKey{make_other};

// The attachment is made once, under its key; another key, of another kind or the same,
// never gets it.
TEST(DocumentAttachmentTest, OneKeyHoldsTheSlot) {
  const auto doc = open_text("");
  counted_made = 0;
  Counted& first = doc->attachment(kCountedKey);
  EXPECT_EQ(&doc->attachment(kCountedKey), &first);
  EXPECT_EQ(counted_made, 1);
  EXPECT_THROW(doc->attachment(kOtherKey), std::logic_error);
  EXPECT_THROW(doc->attachment(kSecondCountedKey), std::logic_error);
  EXPECT_EQ(counted_made, 1);
}

}  // namespace
}  // namespace QvExtract
