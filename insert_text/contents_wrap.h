#pragma once
// Attaching new content streams to pages: each page draws its old content between a "q"
// stream and a "Q" stream, so that the graphics state it leaves behind is restored, and
// then its new stream.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace QvExtract {
class QvPdfDocument;
}

namespace Quorvex {

// Object `num`: a stream holding a line feed, `op` ("q" or "Q") and a line feed.
std::string WrapperStreamObject(int num, char op);

// Rewrites pages' /Contents for one call whose "q" and "Q" streams are objects q and
// q + 1. Single-threaded; reads the document's objects.
class ContentsWrapper {
 public:
  ContentsWrapper(QvExtract::QvPdfDocument& doc, int q) : doc_(doc), q_(q) {}

  // The page object's text with its own /Contents drawing q, the old content, Q and then
  // stream m (only m when the page had none). A content array object that this page alone
  // refers to is rewritten into `changed_objects` instead; one that several pages share
  // becomes a direct array in the page. An unclosed array or a value that ends the text
  // leaves the page as it is. Throws std::runtime_error when the value is no reference,
  // the page text has no dictionary, or the copies of shared arrays grow past their cap.
  std::string wrap(const std::string& page_text, int m, std::map<int, std::string>& changed_objects);

 private:
  bool shared_by_pages(int object);

  QvExtract::QvPdfDocument& doc_;
  int q_;
  // How many page objects refer to each object through /Contents; made when first needed.
  std::optional<std::map<int, int>> contents_refs_;
  size_t copied_bytes_ = 0;  // of shared arrays copied into pages
};

// Adds the "q" and "Q" objects n and n + 1 and, from n + 2 on in ascending page index, one
// Flate content stream object per page of `page_contents`, and wraps each page's text in
// `changed_objects` (its page object's number; absent counts as empty) around it.
void WrapPageContents(int n, const std::map<int, std::vector<uint8_t>>& page_contents,
                      std::map<int, std::string>& changed_objects, std::map<int, std::string>& new_objects,
                      QvExtract::QvPdfDocument& doc);

}  // namespace Quorvex
