#pragma once
// Marked-content property lists that carry text of their own: /ActualText (the text that
// replaces the glyphs of the sequence), /Alt (a description) and /E (an expansion). When
// a sequence loses glyphs to a redaction, these keys would give the removed text back.

#include <optional>
#include <string>
#include <string_view>

namespace QvExtract {
class QvPdfDocument;
}

namespace quorvex {

// The property list without its own /ActualText, /Alt and /E, every other key kept;
// nullopt when it has none of them.
std::optional<std::string> property_list_without_text(std::string_view dict);

// The property list that `name` stands for in the /Properties of a resources dictionary
// (by reference or inline); empty when there is none.
std::string named_property_list(QvExtract::QvPdfDocument& doc, const std::string& resources, const std::string& name);

// The /Resources of a form XObject object (by reference or inline); empty when it has none.
std::string form_resources(QvExtract::QvPdfDocument& doc, int form_object);

}  // namespace quorvex
