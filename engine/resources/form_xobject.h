#pragma once
// A form XObject as the content interpreter enters it: its decoded content, the fonts and
// colour spaces in force inside it (the parent's entries with the form's own over them), its
// matrix and box, and the forms its resources name. Records are immutable once built; the
// fonts and colour spaces are shared, so a form that adds nothing of its own points at its
// parent's and thousands of records hold one copy.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/resources/font_records.h"
#include "engine/encoding/codespace_ranges.h"
#include "engine/resources/color_space_def.h"
#include "engine/resources/font_source.h"

namespace QvExtract {

// Colour spaces keyed by /ColorSpace resource name.
using QvColorSpaceMap = std::unordered_map<std::string, QvColorSpaceDef>;

struct QvFormXObject;
// Forms keyed by /XObject resource name (without its slash).
using QvFormXObjectMap = std::unordered_map<std::string, QvFormXObject>;
// Every /XObject entry of a resources dictionary, forms or not: name to object number.
using QvXObjectTable = std::map<std::string, int>;

struct QvFormXObject {
  std::shared_ptr<const std::vector<uint8_t>> content;  // decoded; never empty in a built record
  // The fonts and colour spaces in force inside the form; never null.
  std::shared_ptr<const QvFontSource> fonts;
  std::shared_ptr<const QvColorSpaceMap> color_space_map;
  std::array<float, 6> matrix{1, 0, 0, 1, 0, 0};  // /Matrix
  bool has_bbox = false;
  std::array<float, 4> bbox{};  // /BBox as written
  int32_t object_number = 0;
  // The forms the form's resources name (a form without resources: its parent's); never
  // null. A form is never listed inside itself.
  std::shared_ptr<const QvFormXObjectMap> nested_forms;
  // Every XObject name the form's resources (a form without resources: its parent's) give,
  // its nested forms among them (null: none but those). A name here and not among the nested
  // forms stands for no form that can be drawn inside this one.
  std::shared_ptr<const QvXObjectTable> nested_names;
  // True when the walk stopped short of this form's nested forms (the depth cap, or the
  // page's budget of records): `nested_forms` may then lack forms that the form can draw,
  // which a caller that must see every glyph has to treat as unknown, not as absent.
  bool nested_forms_cut = false;
};

}  // namespace QvExtract
