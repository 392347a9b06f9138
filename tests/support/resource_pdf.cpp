/*
 * Builds the text of a one-page PDF from PDF fragments a test records, then opens it and hands
 * back the page's fonts, colour spaces and form XObjects. ResourcePdf appends each indirect object
 * to a list whose position fixes its object number, and keeps named font, colour space and XObject
 * entries in maps. text() writes the fixed catalog, page tree, page and resource dictionary as
 * objects 1 to 4, followed by the recorded list. open() parses that text and wraps what page 0
 * yields, so each returned pointer shares ownership of one Opened record. The free functions write
 * CMap and width fragments for those dictionaries.
 */
#include "tests/support/resource_pdf.h"

#include <algorithm>

#include "engine/document/document.h"
#include "engine/resources/page_resource_cache.h"
#include "tests/cpp/document/test_pdf.h"

namespace QvExtract::testing {

namespace {

// Catalog, page tree, page and its resources come first.
constexpr int kFirstFreeObject = 5;

// The document and what the tests reach through it.
struct Opened {
  // Held here so the document outlives every pointer aliased into this record.
  std::shared_ptr<QvPdfDocument> doc;
  QvDocumentFonts fonts;
  QvColorSpaceMap color_spaces;
  std::shared_ptr<const QvFormXObjectMap> forms;
};

// The number of lines of `entries`: the count a CMap section opens with.
std::string count_of(const std::string& entries) {
  // One more than the newline count, so `entries` must carry no trailing newline: "<00>
  // <ff>\n<0100> <ffff>" gives 2, and an empty string still gives 1.
  return std::to_string(1 + std::count(entries.begin(), entries.end(), '\n'));
}

}  // namespace

// Always generation 0, the only generation text() writes.
std::string ref(int number) { return std::to_string(number) + " 0 R"; }

int ResourcePdf::object(const std::string& body) {
  objects.push_back(body);
  // Numbers follow push order from kFirstFreeObject: the first call returns 5 and the third
  // returns 7, matching the numbers text() writes.
  return kFirstFreeObject + static_cast<int>(objects.size()) - 1;
}

int ResourcePdf::stream(const std::string& data, const std::string& dict) {
  // /Length counts only `data`, not the newlines around it that separate it from the stream
  // keywords.
  return object("<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
}

ResourcePdf& ResourcePdf::font(const std::string& name, const std::string& dict) {
  // A repeated name points the entry at the new object; the earlier object stays in the file,
  // unreferenced.
  fonts[name] = object(dict);
  return *this;
}

ResourcePdf& ResourcePdf::type0_font(const std::string& name, const std::string& encoding,
                                     const std::string& metrics) {
  // The descendant is recorded first, so its number is one below the Type0 font's.
  const int descendant = object("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                                " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> " +
                                metrics + " >>");
  return font(name, "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " " + encoding + " /DescendantFonts [" +
                        ref(descendant) + "] >>");
}

ResourcePdf& ResourcePdf::color_space(const std::string& name, const std::string& value) {
  color_spaces[name] = value;
  return *this;
}

int ResourcePdf::form(const std::string& content, const std::string& dict) {
  // The page-sized default is added only when `dict` has no /BBox anywhere in it, nested
  // dictionaries included.
  const std::string box = dict.find("/BBox") == std::string::npos ? " /BBox [0 0 612 792]" : "";
  return stream(content, "/Type /XObject /Subtype /Form" + box + " " + dict);
}

ResourcePdf& ResourcePdf::xobject(const std::string& name, int number) {
  xobjects[name] = number;
  return *this;
}

std::string ResourcePdf::text() const {
  std::string font_entries, space_entries, xobject_entries;
  // The maps iterate by key, so entries appear in sorted name order.
  for (const auto& [name, number] : fonts) font_entries += " /" + name + " " + ref(number);
  for (const auto& [name, value] : color_spaces) space_entries += " /" + name + " " + value;
  for (const auto& [name, number] : xobjects) xobject_entries += " /" + name + " " + ref(number);
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 4 0 R >>")
      .obj(4, "<< /Font <<" + font_entries + " >> /ColorSpace <<" + space_entries + " >> /XObject <<" +
                  xobject_entries + " >> >>");
  // Written in push order, so each object lands on the number object() returned for it.
  for (size_t i = 0; i < objects.size(); ++i) pdf.obj(kFirstFreeObject + static_cast<int>(i), objects[i]);
  return pdf.build();
}

QvPageResources ResourcePdf::open() const {
  std::shared_ptr<QvPdfDocument> doc = open_text(text());
  QvPageResourceCache& cache = page_resource_cache(*doc);
  auto opened = std::make_shared<const Opened>(Opened{doc, page_document_fonts(*doc, 0), cache.get_page_color_space_map(0),
                                                       cache.get_page_form_xobject_map(0)});
  // Aliasing constructors: each pointer shares the Opened record, so the document stays open while
  // any of the three is held.
  return {std::shared_ptr<const QvFontSource>(opened, &opened->fonts),
          std::shared_ptr<const QvColorSpaceMap>(opened, &opened->color_spaces),
          std::shared_ptr<const QvFormXObjectMap>(opened, opened->forms.get())};
}

std::string encoding_cmap(const std::string& ranges, const std::string& cid_ranges) {
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n/CMapName /Test def\n" + count_of(ranges) +
         " begincodespacerange\n" + ranges + "\nendcodespacerange\n" + count_of(cid_ranges) + " begincidrange\n" +
         cid_ranges + "\nendcidrange\nendcmap CMapName currentdict /CMap defineresource pop end end";
}

std::string to_unicode_cmap(const std::string& ranges, const std::vector<std::pair<std::string, std::string>>& codes) {
  std::string out = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + count_of(ranges) +
                    " begincodespacerange\n" + ranges + "\nendcodespacerange\n" + std::to_string(codes.size()) +
                    " beginbfchar\n";
  // Both sides are wrapped in angle brackets here, so callers pass bare hex digits.
  for (const auto& [code, unicode] : codes) out += "<" + code + "> <" + unicode + ">\n";
  return out + "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
}

std::string uniform_widths(int first, int last, int width) {
  std::string out = "/FirstChar " + std::to_string(first) + " /LastChar " + std::to_string(last) + " /Widths [";
  // When first exceeds last the array is empty.
  for (int code = first; code <= last; ++code) out.append(" ").append(std::to_string(width));
  return out + " ]";
}

}  // namespace QvExtract::testing
