#include "insert_text/insert_tasks.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace Quorvex {
namespace {

using nlohmann::json;

constexpr const char* kParseErrorPrefix = "JSON parse error: ";

const json& null_value() {
  static const json value;
  return value;
}

// Present keys of the wrong type are errors; only absent keys take their defaults.
const json* find_key(const json& task, const char* key) {
  if (!task.is_object()) return nullptr;
  const auto it = task.find(key);
  return it == task.end() ? nullptr : &*it;
}

// A short array reads as if padded with nulls, so that a missing element fails with the
// library's own message for a null that is not a number; nothing past the end is read.
const json& element(const json& array, size_t index) {
  if (!array.is_array()) return array.at(index);  // the library's error for a non-array
  return index < array.size() ? array[index] : null_value();
}

[[noreturn]] void refuse(const std::string& what, double value) {
  char number[32];
  std::snprintf(number, sizeof number, "%g", value);
  throw std::out_of_range(what + " is out of range: " + number);
}

float checked_float(double value, const std::string& what) {
  if (!(std::fabs(value) <= std::numeric_limits<float>::max())) refuse(what, value);
  return static_cast<float>(value);
}

// A number narrowed to float; true and false are refused, as the library does for doubles.
float read_float(const json& value, const std::string& what) { return checked_float(value.get<double>(), what); }

// A number narrowed to float, true and false read as 1 and 0.
float read_float_or_bool(const json& value, const std::string& what) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0f : 0.0f;
  return read_float(value, what);
}

// A fraction is cut toward zero; true and false read as 1 and 0.
int32_t read_int32(const json& value, const std::string& what) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  const double cut = std::trunc(value.get<double>());
  if (!(cut >= std::numeric_limits<int32_t>::min() && cut <= std::numeric_limits<int32_t>::max())) refuse(what, cut);
  return static_cast<int32_t>(cut);
}

std::string element_name(const char* key, size_t index) {
  return std::string("\"") + key + "\" element " + std::to_string(index);
}

std::array<int32_t, 3> read_color(const json& task) {
  const json& color = task.at("color");
  std::array<int32_t, 3> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = read_int32(element(color, i), element_name("color", i));
  return out;
}

QvInsertTextTask read_text_task(const json& task) {
  QvInsertTextTask out;
  if (const json* text = find_key(task, "text")) out.text = text->get<std::string>();
  const json& rect = task.at("rect");
  for (size_t i = 0; i < out.rect.size(); ++i) out.rect[i] = read_float(element(rect, i), element_name("rect", i));
  if (const json* size = find_key(task, "size")) out.size = read_float(*size, "\"size\"");
  out.color = read_color(task);
  if (const json* bold = find_key(task, "bold")) out.bold = bold->get<bool>();
  if (const json* italic = find_key(task, "italic")) out.italic = italic->get<bool>();
  if (const json* multiline = find_key(task, "multiline")) out.multiline = multiline->get<bool>();
  if (const json* family = find_key(task, "font_family")) out.font_family = family->get<std::string>();
  return out;
}

QvInsertRectTask read_rect_task(const json& task) {
  const json& rect = task.at("rect");
  std::array<float, 4> edges{};
  for (size_t i = 0; i < edges.size(); ++i) edges[i] = read_float_or_bool(element(rect, i), element_name("rect", i));
  float pad = 2.0f;
  if (const json* value = find_key(task, "pad")) pad = read_float_or_bool(*value, "\"pad\"");
  const std::array<int32_t, 3> color = read_color(task);

  // The growth itself must stay finite: a huge pad on a huge edge would not.
  const std::array<double, 4> grown = {double(edges[0]) - pad, double(edges[1]) - pad, double(edges[2]) + pad,
                                       double(edges[3]) + pad};
  QvInsertRectTask out;
  out.x0 = checked_float(grown[0], element_name("rect", 0) + " grown by \"pad\"");
  out.y0 = checked_float(grown[1], element_name("rect", 1) + " grown by \"pad\"");
  out.x1 = checked_float(grown[2], element_name("rect", 2) + " grown by \"pad\"");
  out.y1 = checked_float(grown[3], element_name("rect", 3) + " grown by \"pad\"");
  out.r = color[0];
  out.g = color[1];
  out.b = color[2];
  return out;
}

// A page's value: an array or object of tasks, null for none, any other value one task.
template <typename Task>
std::vector<Task> read_page_tasks(const json& value, Task (*read_task)(const json&)) {
  std::vector<Task> tasks;
  if (value.is_null()) return tasks;
  if (!value.is_array() && !value.is_object()) {
    tasks.push_back(read_task(value));
    return tasks;
  }
  tasks.reserve(value.size());
  for (const json& task : value) tasks.push_back(read_task(task));
  return tasks;
}

// The page index a member name gives, read as the standard decimal conversion does:
// leading white space and a sign are taken, the digits stop at the first other character.
// Throws naming the key when no digit comes first or the value passes 32 bits.
int32_t page_index(const std::string& key) {
  const auto fail = [&key](const char* reason) -> int32_t {
    throw std::invalid_argument("page key " + json(key).dump(-1, ' ', false, json::error_handler_t::replace) +
                                " " + reason);
  };
  size_t i = 0;
  while (i < key.size() && (key[i] == ' ' || (key[i] >= '\t' && key[i] <= '\r'))) ++i;
  const bool negative = i < key.size() && key[i] == '-';
  if (i < key.size() && (key[i] == '-' || key[i] == '+')) ++i;
  if (i >= key.size() || key[i] < '0' || key[i] > '9') return fail("is not a number");
  const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()} : std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (; i < key.size() && key[i] >= '0' && key[i] <= '9'; ++i) {
    value = value * 10 + (key[i] - '0');
    if (value > limit) return fail("is out of range");
  }
  return static_cast<int32_t>(negative ? -value : value);
}

template <typename Task>
QvTaskMapResult<Task> read_task_map(std::string_view json_str, Task (*read_task)(const json&)) {
  QvTaskMapResult<Task> result;
  try {
    const json root = json::parse(json_str.begin(), json_str.end());
    const auto add_page = [&](int32_t page, const json& value) {
      result.tasks[page] = read_page_tasks(value, read_task);
    };
    if (root.is_object()) {
      for (const auto& item : root.items()) add_page(page_index(item.key()), item.value());
    } else if (root.is_array()) {
      if (root.size() > size_t{std::numeric_limits<int32_t>::max()} + 1) throw std::length_error("too many pages");
      for (size_t i = 0; i < root.size(); ++i) add_page(static_cast<int32_t>(i), root[i]);
    } else if (!root.is_null()) {
      throw std::invalid_argument(std::string("the top-level value is ") + root.type_name() +
                                  ", not an object or an array of pages");
    }
  } catch (const std::exception& failure) {
    result.tasks.clear();
    result.error = std::string(kParseErrorPrefix) + failure.what();
  }
  return result;
}

}  // namespace

QvTaskMapResult<QvInsertTextTask> ReadTextTaskMap(std::string_view json_str) {
  return read_task_map<QvInsertTextTask>(json_str, read_text_task);
}

QvTaskMapResult<QvInsertRectTask> ReadRectTaskMap(std::string_view json_str) {
  return read_task_map<QvInsertRectTask>(json_str, read_rect_task);
}

}  // namespace Quorvex
