#pragma once
// Attaching new content streams to pages: each page draws its old content between a "q"
// stream and a "Q" stream, so that the graphics state it leaves behind is restored, and
// then its new stream.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "insert_text/old_content.h"

namespace QvExtract {
class QvPdfDocument;
}

namespace Quorvex {

// Object `num`: a stream holding a line feed, `op` ("q" or "Q") and a line feed.
std::string WrapperStreamObject(int num, char op);

// What encloses one page's old content: the stream `opening` before it (the call's "q"
// stream, or the page's own with more q), and after it the call's "Q" stream, or nothing
// when the page's new stream begins by closing what the old content left open.
struct OldContentWrap {
  int opening = 0;
  bool closed_by_new_stream = false;
};

// The wrap of a page whose old content leaves `state`, for a call whose "q" stream is
// object q: a page that needs more than one q before its old content gets stream object
// `free` (added to `new_objects`, and `free` grows by one).
OldContentWrap WrapFor(const OldContentState& state, int q, int& free, std::map<int, std::string>& new_objects);

// The new stream's content of a page whose old content leaves `state`: what closes it
// (when the call's "Q" stream does not), then `content`.
std::string ClosingAndContent(const OldContentState& state, std::string content);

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
  std::string wrap(const std::string& page_text, int m, const OldContentWrap& old,
                   std::map<int, std::string>& changed_objects);

 private:
  bool shared_by_pages(int object);

  QvExtract::QvPdfDocument& doc_;
  int q_;
  // How many page objects refer to each object through /Contents; made when first needed.
  std::optional<std::map<int, int>> contents_refs_;
  size_t copied_bytes_ = 0;  // of shared arrays copied into pages
};

// Adds the "q" and "Q" objects n and n + 1 and, from n + 2 on in ascending page index, one
// Flate content stream object per page of `page_contents`, then the pages' own opening
// streams, and wraps each page's text in `changed_objects` (its page object's number;
// absent counts as empty) around it, as its old content's state in `old_states` asks.
void WrapPageContents(int n, const std::map<int, std::vector<uint8_t>>& page_contents,
                      const std::map<int, OldContentState>& old_states, std::map<int, std::string>& changed_objects,
                      std::map<int, std::string>& new_objects, QvExtract::QvPdfDocument& doc);

}  // namespace Quorvex
