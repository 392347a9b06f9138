#pragma once
// Insertion task lists: text boxes and filled rectangles per page, read from JSON.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Quorvex {

// One text box. Rectangles are x0, y0, x1, y1 in the page's top-down space (points).
struct QvInsertTextTask {
  std::string text;  // UTF-8
  std::array<float, 4> rect{};
  float size = 12.0f;
  std::array<int32_t, 3> color{};  // red, green, blue, meant as 0 to 255
  bool bold = false;
  bool italic = false;
  bool multiline = false;
  std::string font_family;  // empty: no preference
};

// One filled rectangle, already grown by its padding.
struct QvInsertRectTask {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t r = 0, g = 0, b = 0;
};

// Page index (0-based) to that page's tasks in JSON order.
template <typename Task>
using QvTaskMap = std::map<int32_t, std::vector<Task>>;

template <typename Task>
struct QvTaskMapResult {
  QvTaskMap<Task> tasks;
  std::map<int32_t, std::string> page_keys;  // the key text (or array position) each page came from
  // Empty on success. Text that is no JSON: "JSON parse error: " and the parser's message.
  // JSON that asks for something wrong (a page key, a value of the wrong type or outside its
  // range): the page key, the task's position and the key at fault, and why (`invalid`).
  std::string error;
  bool invalid = false;
};

// The key text and position of a task in the JSON, and the key read: what a refusal names.
struct QvTaskPlace {
  std::string_view page_key;
  size_t task = 0;
};

// `page "K", task N, "key": reason`: the message that refuses a task.
std::string TaskErrorMessage(const QvTaskPlace& place, std::string_view key, std::string_view reason);

// Each task at most once: x0 < x1 and y0 < y1, every value finite, the text size from
// kMinInsertFontSize to kMaxInsertFontSize points, colour components 0 to 255; a page key
// that gives the same page as another (or comes twice) and a page value that is neither a
// list of tasks nor null are refused. Other keys are ignored.
QvTaskMapResult<QvInsertTextTask> ReadTextTaskMap(std::string_view json_str);
QvTaskMapResult<QvInsertRectTask> ReadRectTaskMap(std::string_view json_str);

}  // namespace Quorvex
