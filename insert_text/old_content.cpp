#include "insert_text/old_content.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/content/content_reader.h"
#include "engine/content/content_syntax.h"

namespace Quorvex {
namespace {

using QvExtract::packed_operator;

constexpr uint32_t kSave = packed_operator("q");
constexpr uint32_t kRestore = packed_operator("Q");
constexpr uint32_t kBeginText = packed_operator("BT");
constexpr uint32_t kEndText = packed_operator("ET");
constexpr uint32_t kBeginSequence = packed_operator("BDC");
constexpr uint32_t kBeginPlainSequence = packed_operator("BMC");
constexpr uint32_t kEndSequence = packed_operator("EMC");
constexpr uint32_t kInlineImage = packed_operator("BI");

// Where a literal string that opens at `open` ends: npos, with the parentheses still
// open, when the content ends first.
size_t literal_string_end(std::string_view content, size_t open, size_t& depth) {
  depth = 0;
  for (size_t pos = open; pos < content.size(); ++pos) {
    const char c = content[pos];
    if (c == '\\') {
      ++pos;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return pos + 1;
    }
  }
  return std::string_view::npos;
}

// Closers that content left unfinished by its writer needs at most. More tell that the
// reader took data for operands (inline image data whose end other readers find by its
// decoder, say): closing what is not open would break the readers that parse the content
// right.
constexpr size_t kMaxUnfinishedClosers = 8;

// The text that closes the operands after the content's last operator: strings, arrays and
// dictionaries still open at its end, innermost first. Operators inside an array are
// operands there and end nothing.
std::string unfinished_operands(std::string_view content, size_t pos) {
  std::vector<std::string_view> open;  // closers of the open arrays and dictionaries
  std::string closing;
  while (pos < content.size()) {
    const char c = content[pos];
    const bool pair = pos + 1 < content.size() && content[pos + 1] == c;
    if (c == '%') {
      pos = QvExtract::skip_content_space(content, pos);
    } else if (c == '(') {
      size_t depth = 0;
      pos = literal_string_end(content, pos, depth);
      if (pos == std::string_view::npos) {
        if (depth > kMaxUnfinishedClosers) return {};
        closing.append(depth, ')');
        break;
      }
    } else if (c == '<' && pair) {
      open.push_back(">>");
      pos += 2;
    } else if (c == '<') {
      pos = content.find('>', pos);
      if (pos == std::string_view::npos) {
        closing += '>';
        break;
      }
      ++pos;
    } else if (c == '[') {
      open.push_back("]");
      ++pos;
    } else if ((c == ']' || (c == '>' && pair)) && !open.empty() && open.back().front() == c) {
      pos += open.back().size();
      open.pop_back();
    } else {
      ++pos;
    }
  }
  if (closing.size() + open.size() > kMaxUnfinishedClosers) return {};
  for (auto it = open.rbegin(); it != open.rend(); ++it) closing.append(" ").append(*it);
  return closing;
}

// Inline images whose reading by other readers is checked: a scan can run to the end of
// the content, so their number bounds the work.
constexpr size_t kMaxCheckedImages = 64;

// An inline image whose data the content ends in: readers take what follows as its data
// until an EI.
bool unended_image(std::string_view image, std::string_view content) {
  return image.data() + image.size() == content.data() + content.size() && !image.ends_with("EI");
}

// After the keyword `word` read from `pos` as PDFium reads elements (strings, names,
// delimiters and keywords, nothing nested); npos when the content ends first, inside a
// string or not.
size_t after_keyword(std::string_view content, size_t pos, std::string_view word) {
  while ((pos = QvExtract::skip_content_space(content, pos)) < content.size()) {
    const char c = content[pos];
    size_t depth = 0;
    if (c == '(') {
      pos = literal_string_end(content, pos, depth);
    } else if (c == '<' && pos + 1 < content.size() && content[pos + 1] != '<') {
      pos = content.find('>', pos);
      if (pos != std::string_view::npos) ++pos;
    } else if (c == '/') {
      for (++pos; pos < content.size() && !QvExtract::ends_content_token(content[pos]);) ++pos;
    } else if (QvExtract::ends_content_token(static_cast<unsigned char>(c))) {
      ++pos;
    } else if (QvExtract::read_content_keyword(content, pos) == word) {
      return pos;
    }
    if (pos == std::string_view::npos) return pos;
  }
  return std::string_view::npos;
}

// The image's first filter as named in its dictionary; empty for none.
std::string_view first_filter(std::string_view dictionary) {
  for (size_t pos = 0; (pos = dictionary.find("/F", pos)) != std::string_view::npos;) {
    pos += 2;
    if (dictionary.substr(pos).starts_with("ilter")) pos += 5;
    if (pos < dictionary.size() && !QvExtract::ends_content_token(dictionary[pos])) continue;
    pos = QvExtract::skip_content_space(dictionary, pos);
    if (pos < dictionary.size() && dictionary[pos] == '[') pos = QvExtract::skip_content_space(dictionary, pos + 1);
    if (pos >= dictionary.size() || dictionary[pos] != '/') return {};
    size_t end = pos + 1;
    while (end < dictionary.size() && !QvExtract::ends_content_token(dictionary[end])) ++end;
    return dictionary.substr(pos + 1, end - pos - 1);
  }
  return {};
}

// The filters whose data every reader decodes to find where it ends.
constexpr std::array<std::string_view, 14> kDecodedFilters = {
    "ASCIIHexDecode",  "AHx", "ASCII85Decode",  "A85", "LZWDecode", "LZW", "FlateDecode",
    "Fl",              "RunLengthDecode", "RL", "CCITTFaxDecode", "CCF", "DCTDecode", "DCT"};

// Readers end an inline image in places of their own where the content stops inside its
// dictionary (some take what follows for more keys), and PDFium takes the data of a filter
// it does not know for operands up to an EI: a string opened in the data runs on through
// whatever follows. Either would take the new content.
bool readers_disagree(std::string_view image, std::string_view content) {
  const size_t id = after_keyword(image, 2, "ID");
  if (id == std::string_view::npos) return unended_image(image, content);
  const std::string_view filter = first_filter(image.substr(2, id - 2));
  if (filter.empty() || std::find(kDecodedFilters.begin(), kDecodedFilters.end(), filter) != kDecodedFilters.end())
    return false;
  const size_t data = static_cast<size_t>(image.data() - content.data()) + id + 1;
  return after_keyword(content, data, "EI") == std::string_view::npos;
}

}  // namespace

void RefuseUnclosable(const OldContentState& state, int32_t page_index) {
  if (state.readers_disagree)
    throw std::runtime_error("cannot insert on page " + std::to_string(page_index) +
                             ": its content leaves an inline image open that readers close in different places");
}

OldContentState ReadOldContentState(std::string_view content) {
  OldContentState state;
  size_t images_checked = 0;
  size_t depth = 0;
  size_t operands_start = 0;
  QvExtract::QvContentReader reader(content, [](std::string_view) { return 0; });
  QvExtract::QvContentOperation operation;
  while (reader.next(operation)) {
    const std::string_view read = operation.code == kInlineImage ? operation.image : operation.keyword;
    operands_start = static_cast<size_t>(read.data() + read.size() - content.data());
    switch (operation.code) {
      case kSave:
        ++depth;
        break;
      case kRestore:
        if (depth > 0)
          --depth;
        else
          ++state.extra_restores;
        break;
      case kBeginText:
        state.in_text_object = true;
        break;
      case kEndText:
        state.in_text_object = false;
        break;
      case kBeginSequence:
      case kBeginPlainSequence:
        ++state.open_sequences;
        break;
      case kEndSequence:
        if (state.open_sequences > 0) --state.open_sequences;
        break;
      case kInlineImage:
        if (unended_image(operation.image, content)) state.unfinished = "EI";
        if (!state.readers_disagree && images_checked++ < kMaxCheckedImages)
          state.readers_disagree = readers_disagree(operation.image, content);
        break;
      default:
        break;
    }
  }
  state.open_saves = depth;
  if (state.unfinished.empty()) state.unfinished = unfinished_operands(content, operands_start);
  return state;
}

std::string OldContentOpening(const OldContentState& state) {
  std::string opening;
  for (size_t i = 0; i <= state.extra_restores; ++i) opening += "q\n";
  return opening;
}

std::string OldContentClosing(const OldContentState& state) {
  // A line feed first: the content may end inside a comment.
  std::string closing = "\n" + state.unfinished;
  if (!state.unfinished.empty()) closing += "\n";
  for (size_t i = 0; i < state.open_sequences; ++i) closing += "EMC\n";
  if (state.in_text_object) closing += "ET\n";
  for (size_t i = 0; i <= state.open_saves; ++i) closing += "Q\n";
  return closing;
}

}  // namespace Quorvex
