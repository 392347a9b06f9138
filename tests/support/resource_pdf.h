#pragma once
// A one-page PDF whose resources hold the fonts, colour spaces and form XObjects a test or
// fuzz target writes as PDF text, opened so that the content interpreter reaches them as it
// does a real page's: through QvDocumentFonts, the page's colour space map and its form map.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/resources/font_source.h"
#include "engine/resources/form_xobject.h"

namespace QvExtract::testing {

// The page's fonts, colour spaces and forms, each keeping the document open.
struct QvPageResources {
  std::shared_ptr<const QvFontSource> fonts;
  std::shared_ptr<const QvColorSpaceMap> color_spaces;
  std::shared_ptr<const QvFormXObjectMap> forms;
};

class ResourcePdf {
 public:
  // An indirect object the other objects refer to as ref(number); returns its number.
  int object(const std::string& body);
  int stream(const std::string& data, const std::string& dict = "");
  // The page's font `name` (without its slash), the dictionary `dict`.
  ResourcePdf& font(const std::string& name, const std::string& dict);
  // The page's Type0 font `name`, `encoding` its /Encoding and /ToUnicode entries as written,
  // and `metrics` its descendant's /DW, /W, /DW2, /W2 and /FontDescriptor entries.
  ResourcePdf& type0_font(const std::string& name, const std::string& encoding, const std::string& metrics);
  // The page's colour space `name`, `value` as written in /ColorSpace.
  ResourcePdf& color_space(const std::string& name, const std::string& value);
  // A form XObject drawing `content`, `dict` more entries of its dictionary (/Matrix,
  // /Resources, a /BBox other than the page's); returns its object number.
  int form(const std::string& content, const std::string& dict = "");
  // The page's XObject `name`, object `number`.
  ResourcePdf& xobject(const std::string& name, int number);
  QvPageResources open() const;

 private:
  // The document's bytes.
  std::string text() const;

  std::vector<std::string> objects;  // object 5 onwards, as written
  std::map<std::string, int> fonts;
  std::map<std::string, std::string> color_spaces;
  std::map<std::string, int> xobjects;
};

std::string ref(int number);

// An embedded CMap stream's data: `ranges` and `cid_ranges` as written between
// begincodespacerange/endcodespacerange and begincidrange/endcidrange.
std::string encoding_cmap(const std::string& ranges, const std::string& cid_ranges);
// A ToUnicode CMap's data: each code (hex digits) to its UTF-16BE (hex digits), over the
// codespace `ranges`.
std::string to_unicode_cmap(const std::string& ranges, const std::vector<std::pair<std::string, std::string>>& codes);
// "/FirstChar first /LastChar last /Widths [...]", every code `width` wide (glyph units).
std::string uniform_widths(int first, int last, int width);

}  // namespace QvExtract::testing
