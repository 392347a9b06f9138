/*
 * Turns a JSON task list into per-page text-box or filled-rectangle tasks, reporting bad input in
 * the result instead of throwing. read_task_map parses the text while a callback notes the first
 * repeated top-level key. It then maps each member name or array position to a page index and
 * reads that page's tasks with the per-task reader, which is built on TaskReader. Parser failures
 * fill error with the parse prefix; any later failure sets invalid and clears both maps, so a
 * result holds every page or none.
 */
#include "insert_text/insert_tasks.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "insert_text/insert_limits.h"

namespace Quorvex {
namespace {

using nlohmann::json;

// Marks text that is no JSON; such failures leave invalid false.
constexpr const char* kParseErrorPrefix = "JSON parse error: ";
constexpr int32_t kMaxColorComponent = 255;

// A refusal of what the JSON asks for, as opposed to text that is no JSON.
struct InvalidTasks : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The replace handler turns invalid UTF-8 into replacement characters instead of throwing, so a
// malformed key can still be named in a message.
std::string json_quoted(std::string_view text) {
  return json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

// %g keeps six significant digits, e.g. 1e+39 for a value past float's range; 32 bytes hold any
// double in this form.
std::string number_text(double value) {
  char number[32];
  std::snprintf(number, sizeof number, "%g", value);
  return number;
}

// One task being read: every refusal names its page key, its position and the key.
class TaskReader {
 public:
  // Holds a reference, so the json must outlive the reader. A task that is no object is refused
  // with an empty key, so the message names no key.
  TaskReader(const json& task, QvTaskPlace place) : task_(task), place_(place) {
    if (!task.is_object()) throw InvalidTasks(TaskErrorMessage(place, "", "must be an object, not " + type_of(task)));
  }

  // Marked noreturn so callers can use it as the failing branch of a check and read the value
  // afterwards.
  [[noreturn]] void refuse(std::string_view key, const std::string& reason) const {
    throw InvalidTasks(TaskErrorMessage(place_, key, reason));
  }

  // The key's value; null when it is absent and not required.
  const json* find(const char* key, bool required) const {
    const auto it = task_.find(key);
    if (it != task_.end()) return &*it;
    if (required) refuse(key, "is missing");
    return nullptr;
  }

  std::string string(const char* key) const {
    const json* value = find(key, false);
    if (!value) return {};
    if (!value->is_string()) refuse(key, "must be a string, not " + type_of(*value));
    return value->get<std::string>();
  }

  bool boolean(const char* key) const {
    const json* value = find(key, false);
    if (!value) return false;
    if (!value->is_boolean()) refuse(key, "must be true or false, not " + type_of(*value));
    return value->get<bool>();
  }

  // A finite number narrowed to float; true and false as 1 and 0 where `booleans` allows.
  float number(const char* key, const json& value, bool booleans, const char* what) const {
    // Booleans count only where the caller allows them: the rect of a rectangle task, pad and
    // color.
    if (booleans && value.is_boolean()) return value.get<bool>() ? 1.0f : 0.0f;
    if (!value.is_number()) refuse(key, std::string("must be ") + what + ", not " + type_of(value));
    const double read = value.get<double>();
    // The negated test also refuses infinity and NaN, together with magnitudes past float's
    // largest, e.g. 1e39.
    if (!(std::fabs(read) <= std::numeric_limits<float>::max())) refuse(key, "is out of range: " + number_text(read));
    return static_cast<float>(read);
  }

  // Exactly `count` numbers.
  template <size_t N>
  std::array<float, N> numbers(const char* key, bool booleans, const char* what) const {
    // A required find throws when the key is absent, so the dereference never sees null.
    const json& value = *find(key, true);
    if (!value.is_array() || value.size() != N) refuse(key, std::string("must be ") + what + ", not " + shape_of(value));
    std::array<float, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = number(key, value[i], booleans, what);
    return out;
  }

  // x0 y0 x1 y1 with x0 < x1 and y0 < y1.
  std::array<float, 4> rect(bool booleans) const {
    const std::array<float, 4> edges = numbers<4>("rect", booleans, "an array of 4 numbers");
    // Equal edges are refused too, e.g. [0, 0, 0, 5], and the negated form refuses NaN.
    if (!(edges[0] < edges[2] && edges[1] < edges[3])) refuse("rect", box_text(edges) + " " + kEmptyBox);
    return edges;
  }

  // Red, green and blue from 0 to 255, fractions cut toward zero.
  std::array<int32_t, 3> color() const {
    constexpr const char* kWhat = "an array of 3 numbers from 0 to 255";
    const std::array<float, 3> read = numbers<3>("color", true, kWhat);
    std::array<int32_t, 3> out{};
    for (size_t i = 0; i < out.size(); ++i) {
      // Truncation maps 255.9 to 255 and -0.5 to -0, which passes the test as 0; 256 and -1 are
      // refused.
      const float cut = std::trunc(read[i]);
      if (!(cut >= 0 && cut <= kMaxColorComponent)) refuse("color", std::string("must be ") + kWhat);
      out[i] = static_cast<int32_t>(cut);
    }
    return out;
  }

  static std::string box_text(const std::array<float, 4>& box) {
    return "[" + number_text(box[0]) + ", " + number_text(box[1]) + ", " + number_text(box[2]) + ", " +
           number_text(box[3]) + "]";
  }

  static constexpr const char* kEmptyBox = "must have x0 < x1 and y0 < y1";

 private:
  static std::string type_of(const json& value) { return value.type_name(); }
  static std::string shape_of(const json& value) {
    if (!value.is_array()) return type_of(value);
    return "an array of " + std::to_string(value.size());
  }

  const json& task_;
  QvTaskPlace place_;
};

// Only "rect" and "color" are required; an absent size keeps the default of 12, and absent strings
// and flags read as empty and false.
QvInsertTextTask read_text_task(const json& task, QvTaskPlace place) {
  const TaskReader reader(task, place);
  QvInsertTextTask out;
  out.text = reader.string("text");
  out.rect = reader.rect(false);
  if (const json* size = reader.find("size", false)) {
    out.size = reader.number("size", *size, false, "a number");
    if (!(out.size >= QvExtract::kMinInsertFontSize && out.size <= QvExtract::kMaxInsertFontSize))
      reader.refuse("size", "must be from " + number_text(QvExtract::kMinInsertFontSize) + " to " +
                                number_text(QvExtract::kMaxInsertFontSize) + " points, not " + number_text(out.size));
  }
  out.color = reader.color();
  out.bold = reader.boolean("bold");
  out.italic = reader.boolean("italic");
  out.multiline = reader.boolean("multiline");
  out.font_family = reader.string("font_family");
  return out;
}

QvInsertRectTask read_rect_task(const json& task, QvTaskPlace place) {
  const TaskReader reader(task, place);
  const std::array<float, 4> edges = reader.rect(true);
  // The padding used when "pad" is absent.
  float pad = 2.0f;
  if (const json* value = reader.find("pad", false)) pad = reader.number("pad", *value, true, "a number");
  const std::array<int32_t, 3> color = reader.color();

  // The growth itself must stay finite, and a negative pad must leave a rectangle.
  const std::array<double, 4> grown = {double(edges[0]) - pad, double(edges[1]) - pad, double(edges[2]) + pad,
                                       double(edges[3]) + pad};
  // The edges are grown in double so that overflow past float is caught, e.g. x1 = 3e38 with pad
  // 1e38 gives 4e38 and is refused.
  for (double edge : grown)
    if (!(std::fabs(edge) <= std::numeric_limits<float>::max()))
      reader.refuse("pad", "grows \"rect\" out of range: " + number_text(edge));
  const std::array<float, 4> box = {float(grown[0]), float(grown[1]), float(grown[2]), float(grown[3])};
  // A negative pad can cross the edges: rect [0, 0, 3, 10] with pad -2 gives x0 = 2 and x1 = 1,
  // which is refused.
  if (!(box[0] < box[2] && box[1] < box[3]))
    reader.refuse("pad", number_text(pad) + " leaves " + TaskReader::box_text(box) + ", which " + TaskReader::kEmptyBox);
  QvInsertRectTask out;
  out.x0 = box[0];
  out.y0 = box[1];
  out.x1 = box[2];
  out.y1 = box[3];
  out.r = color[0];
  out.g = color[1];
  out.b = color[2];
  return out;
}

// A page's value: an array of tasks, or null for none. An object is refused rather than
// taken for its member values: it is most often one task written without its brackets.
template <typename Task>
std::vector<Task> read_page_tasks(const json& value, std::string_view key, Task (*read_task)(const json&, QvTaskPlace)) {
  std::vector<Task> tasks;
  // A null page yields no tasks, but the caller still records the page with an empty list.
  if (value.is_null()) return tasks;
  if (!value.is_array())
    throw InvalidTasks("page " + json_quoted(key) + ": must be a list of tasks, not " + value.type_name());
  tasks.reserve(value.size());
  // The task's position is its 0-based index, taken before the push.
  for (const json& task : value) tasks.push_back(read_task(task, {key, tasks.size()}));
  return tasks;
}

// The page index a member name gives, read as the standard decimal conversion does:
// leading white space and a sign are taken, the digits stop at the first other character.
// Throws naming the key when no digit comes first or the value passes 32 bits.
int32_t page_index(const std::string& key) {
  // Declared to return int32_t so that the callers can write return fail(...); it always throws.
  const auto fail = [&key](const char* reason) -> int32_t {
    throw InvalidTasks("page key " + json_quoted(key) + " " + reason);
  };
  size_t i = 0;
  while (i < key.size() && (key[i] == ' ' || (key[i] >= '\t' && key[i] <= '\r'))) ++i;
  const bool negative = i < key.size() && key[i] == '-';
  if (i < key.size() && (key[i] == '-' || key[i] == '+')) ++i;
  // " +7x" gives 7, while "x7", "-" and "" are refused here.
  if (i >= key.size() || key[i] < '0' || key[i] > '9') return fail("is not a number");
  // The negative limit is 2147483648, so "-2147483648" is accepted. Checking after each digit
  // keeps the int64 value from overflowing, whatever the number of digits.
  const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()} : std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (; i < key.size() && key[i] >= '0' && key[i] <= '9'; ++i) {
    value = value * 10 + (key[i] - '0');
    if (value > limit) return fail("is out of range");
  }
  // Negative results such as -3 from "-3" are not refused here.
  return static_cast<int32_t>(negative ? -value : value);
}

std::string repeated_page_message(const std::string& first, const std::string& second, int32_t page) {
  return "page keys " + json_quoted(first) + " and " + json_quoted(second) + " both name page " + std::to_string(page);
}

// The parser keeps only the last of two equal member names: the first repeated page key is
// noted so that the request is refused instead of losing a page's tasks.
json parse_noting_repeated_page_key(std::string_view json_str, std::optional<std::string>& repeated) {
  std::set<std::string> page_keys;
  // Only top-level object members arrive at depth 1, and only identical key text counts as a
  // repeat; "1" and "01" are caught later by add_page.
  const json::parser_callback_t note = [&page_keys, &repeated](int depth, json::parse_event_t event, json& parsed) {
    // Only the first repeat is kept, and returning true keeps every parsed value.
    if (event == json::parse_event_t::key && depth == 1 && !repeated && !page_keys.insert(parsed.get<std::string>()).second)
      repeated = parsed.get<std::string>();
    return true;
  };
  return json::parse(json_str.begin(), json_str.end(), note);
}

template <typename Task>
QvTaskMapResult<Task> read_task_map(std::string_view json_str, Task (*read_task)(const json&, QvTaskPlace)) {
  QvTaskMapResult<Task> result;
  json root;
  std::optional<std::string> repeated_key;
  // Parse failures are caught apart from the rest so that invalid stays false for them.
  try {
    root = parse_noting_repeated_page_key(json_str, repeated_key);
  } catch (const std::exception& failure) {
    result.error = std::string(kParseErrorPrefix) + failure.what();
    return result;
  }
  try {
    // The repeated key is named twice in the message; if it is not a number, page_index throws its
    // own message instead.
    if (repeated_key) throw InvalidTasks(repeated_page_message(*repeated_key, *repeated_key, page_index(*repeated_key)));
    const auto add_page = [&](int32_t page, const std::string& key, const json& value) {
      // try_emplace keeps the first key text, so different texts that name one page, e.g. "1" and
      // "+1", are refused.
      const auto [known, added] = result.page_keys.try_emplace(page, key);
      if (!added) throw InvalidTasks(repeated_page_message(known->second, key, page));
      // The key passed is the map's copy, so task places point into storage that lives as long as
      // the result.
      result.tasks[page] = read_page_tasks(value, known->second, read_task);
    };
    if (root.is_object()) {
      // nlohmann::json keeps members sorted by key text, so pages are read, and repeats reported,
      // in that order.
      for (const auto& item : root.items()) add_page(page_index(item.key()), item.key(), item.value());
    } else if (root.is_array()) {
      // Positions must fit int32_t: up to INT_MAX + 1 elements, the last one at index INT_MAX.
      if (root.size() > size_t{std::numeric_limits<int32_t>::max()} + 1) throw InvalidTasks("too many pages");
      for (size_t i = 0; i < root.size(); ++i) add_page(static_cast<int32_t>(i), std::to_string(i), root[i]);
    } else if (!root.is_null()) {
      throw InvalidTasks(std::string("the task list is ") + root.type_name() + ", not an object or an array of pages");
    }
  } catch (const std::exception& failure) {
    // Pages read before the failure are dropped, so a refused request never yields part of its
    // tasks.
    result.tasks.clear();
    result.page_keys.clear();
    result.error = failure.what();
    result.invalid = true;
  }
  return result;
}

}  // namespace

// E.g. page "3", task 0, "rect": reason; an empty key leaves out the key part.
std::string TaskErrorMessage(const QvTaskPlace& place, std::string_view key, std::string_view reason) {
  std::string message = "page " + json_quoted(place.page_key) + ", task " + std::to_string(place.task);
  if (!key.empty()) message += ", " + json_quoted(key);
  return message + ": " + std::string(reason);
}

QvTaskMapResult<QvInsertTextTask> ReadTextTaskMap(std::string_view json_str) {
  return read_task_map<QvInsertTextTask>(json_str, read_text_task);
}

QvTaskMapResult<QvInsertRectTask> ReadRectTaskMap(std::string_view json_str) {
  return read_task_map<QvInsertRectTask>(json_str, read_rect_task);
}

}  // namespace Quorvex
