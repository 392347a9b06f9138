// Fuzz target for the incremental writers: every dictionary they measure and edit comes
// from the input. Writes the first pages and the first objects as replaced streams and wipes
// what that supersedes in every revision, then writes an object-text update, and edits the
// raw input as if it were one dictionary.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/document/document.h"
#include "engine/document/writers/dict_edit.h"
#include "engine/syntax/dict_reader.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 18;
constexpr int kMaxPagesWritten = 4;
constexpr int kMaxStreamsReplaced = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return 0;
  auto doc = QvExtract::QvPdfDocument::open_from_memory(std::vector<uint8_t>(data, data + size));
  std::map<int, std::vector<uint8_t>> pages;
  for (int i = 0; i < doc->count_pages() && i < kMaxPagesWritten; ++i) pages[i] = {'q', ' ', 'Q'};
  std::map<int, std::vector<uint8_t>> streams;
  for (int num = 1; num <= kMaxStreamsReplaced; ++num) streams[num] = {'0', ' ', 'g'};
  std::vector<uint8_t> update = doc->save_multiple_pages_content_incremental_to_bytes(pages, streams);
  doc->wipe_superseded_streams(update, pages, streams, {});
  const int next = doc->get_max_obj_id() + 1;
  doc->save_incremental_update({{1, "1 0 obj\n<< >>\nendobj\n"}},
                               {{next, std::to_string(next) + " 0 obj\n(x)\nendobj"}});

  std::string dict(reinterpret_cast<const char*>(data), size);
  QvExtract::first_dict(dict, QvExtract::QxDictEnd::kTokens);
  QvExtract::set_contents_ref(dict, "9 0 R");
  QvExtract::remove_key_from_dict(dict, "/Length");
  return 0;
}
