// A page's form XObject map: the records, the maps in force inside each form, the walk's
// bounds (cycles, siblings without resources, deep chains) and the caches.

#include "engine/resources/form_xobject.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/document/document.h"
#include "engine/resources/page_resource_cache.h"
#include "engine/resources/resource_limits.h"
#include "tests/cpp/document/test_pdf.h"

namespace QvExtract {
namespace {

using testing::TestPdf;

// Pages (objects 3, 4, ...) with the resources given, plus the objects a test adds.
class FormPage {
 public:
  explicit FormPage(const std::vector<std::string>& page_resources) {
    std::string kids;
    for (size_t i = 0; i < page_resources.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
    pdf_.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf_.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(page_resources.size()) + " >>");
    for (size_t i = 0; i < page_resources.size(); ++i) {
      pdf_.obj(static_cast<int>(3 + i),
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + page_resources[i] + " >>");
    }
  }
  explicit FormPage(const std::string& resources) : FormPage(std::vector<std::string>{resources}) {}
  FormPage& obj(int num, const std::string& body) {
    pdf_.obj(num, body);
    return *this;
  }
  // A form whose dictionary holds `dict` and whose content is `content`.
  FormPage& form(int num, const std::string& dict, const std::string& content = "BT ET") {
    pdf_.stream(num, content, "/Type /XObject /Subtype /Form " + dict);
    return *this;
  }
  std::string text() { return pdf_.build(); }
  std::shared_ptr<QvPdfDocument> open() { return testing::open_text(pdf_.build()); }

 private:
  TestPdf pdf_;
};

std::string font(const std::string& base) { return "<< /Type /Font /Subtype /Type1 /BaseFont /" + base + " >>"; }

const QvFormXObject& at(const QvFormXObjectMap& map, const std::string& name) {
  const auto found = map.find(name);
  if (found == map.end()) throw std::runtime_error("no form " + name);
  return found->second;
}

// Forms below a record, by names separated by "/", e.g. "A/B/A".
// The font a form's resource name stands for; a failure when there is none.
const QvFontEntry* font_of(const QvFormXObject& form, const std::string& name) {
  static const QvFontEntry kNone;
  const QvFontEntry* font = form.fonts->find(name);
  EXPECT_TRUE(font) << name;
  return font ? font : &kNone;
}

const QvFormXObject& path(const QvFormXObjectMap& page, const std::string& names) {
  const QvFormXObjectMap* map = &page;
  const QvFormXObject* record = nullptr;
  size_t start = 0;
  while (start <= names.size()) {
    const size_t end = std::min(names.find('/', start), names.size());
    record = &at(*map, names.substr(start, end - start));
    map = record->nested_forms.get();
    start = end + 1;
  }
  return *record;
}

// The whole tree as text: "A(B(),C())", names in order, "!" after a cut record.
std::string shape(const QvFormXObjectMap& map) {
  std::vector<std::string> names;
  for (const auto& entry : map) names.push_back(entry.first);
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& name : names) {
    const QvFormXObject& record = map.at(name);
    if (!out.empty()) out += ",";
    out += name + "(" + shape(*record.nested_forms) + ")" + (record.nested_forms_cut ? "!" : "");
  }
  return out;
}

TEST(FormXObjectMapTest, RecordsHoldTheFormsMapsOverTheParents) {
  auto doc = FormPage("<< /Font << /F1 10 0 R /F2 11 0 R >> /ColorSpace << /CS0 /DeviceRGB /CS1 /DeviceCMYK >> "
                      "/XObject << /Fm0 20 0 R /Im0 21 0 R /Fm1 22 0 R /Fm2 23 0 R /Fm3 25 0 R >> >>")
                 .obj(10, font("Helvetica"))
                 .obj(11, font("Courier"))
                 .obj(12, font("Times-Roman"))
                 .form(20, "/Matrix [2 0 0 2 10 20] /BBox [0 0 100 50] /Resources << /Font << /F1 12 0 R >> "
                           "/ColorSpace << /CS0 /DeviceGray >> >>",
                       "BT /F1 1 Tf (x) Tj ET")
                 .obj(21, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /Length 1 >>\nstream\nx\nendstream")
                 // Four numbers are no matrix; an unclosed box is no box.
                 .form(22, "/Matrix [1 0 0 1] /BBox [0 0 1 /Resources << >>")
                 // A form without content is no record.
                 .obj(23, "<< /Subtype /Form /Length 0 >>\nstream\nendstream")
                 // By reference: resources, matrix and box.
                 .form(25, "/Resources 26 0 R /Matrix 27 0 R /BBox 27 0 R")
                 .obj(26, "<< /Font 28 0 R >>")
                 .obj(27, "[3 0 0 3 0 0]")
                 .obj(28, "<< /F2 12 0 R >>")
                 .open();
  const auto forms = page_resource_cache(*doc).get_page_form_xobject_map(0);
  EXPECT_EQ(shape(*forms), "Fm0(),Fm1(),Fm3()");

  const QvFormXObject& fm0 = forms->at("Fm0");
  EXPECT_EQ(fm0.object_number, 20);
  EXPECT_EQ(std::string(fm0.content->begin(), fm0.content->end()), "BT /F1 1 Tf (x) Tj ET");
  EXPECT_EQ(fm0.matrix, (std::array<float, 6>{2, 0, 0, 2, 10, 20}));
  EXPECT_TRUE(fm0.has_bbox);
  EXPECT_EQ(fm0.bbox, (std::array<float, 4>{0, 0, 100, 50}));
  // F1 is the form's font in every map; F2 and CS1 stay the page's.
  const auto page_metrics = page_resource_cache(*doc).get_page_font_vertical_metrics_map(0);
  EXPECT_EQ(font_of(fm0, "F1")->vertical_metrics->name, "Times-Roman");
  EXPECT_EQ(font_of(fm0, "F2")->vertical_metrics->name, "Courier");
  EXPECT_EQ(page_metrics.at("F1").name, "Helvetica");
  EXPECT_NE(font_of(fm0, "F1")->unicode, page_resource_cache(*doc).get_page_font_unicode_map(0).at("F1"));
  EXPECT_EQ(font_of(fm0, "F2")->widths, page_resource_cache(*doc).get_page_font_width_map(0).at("F2"));
  EXPECT_EQ(font_of(fm0, "F1")->code_bytes, 1);
  EXPECT_TRUE(font_of(fm0, "F1")->matrix && font_of(fm0, "F2")->matrix);
  EXPECT_EQ(fm0.color_space_map->at("CS0").family, kColorFamilyGray);
  EXPECT_EQ(fm0.color_space_map->at("CS1").family, kColorFamilyCmyk);

  const QvFormXObject& fm1 = forms->at("Fm1");
  EXPECT_EQ(fm1.matrix, (std::array<float, 6>{1, 0, 0, 1, 0, 0}));
  EXPECT_FALSE(fm1.has_bbox);
  const QvFormXObject& fm3 = forms->at("Fm3");
  EXPECT_EQ(fm3.matrix, (std::array<float, 6>{3, 0, 0, 3, 0, 0}));
  EXPECT_EQ(font_of(fm3, "F2")->vertical_metrics->name, "Times-Roman");
  EXPECT_EQ(font_of(fm3, "F1")->vertical_metrics->name, "Helvetica");
}

TEST(FormXObjectMapTest, FormWithoutResourcesSharesItsParentsMapsAndSeesItsSiblings) {
  auto doc = FormPage("<< /Font << /F1 10 0 R >> /ColorSpace << /CS0 /DeviceCMYK >> "
                      "/XObject << /A 20 0 R /B 21 0 R /C 22 0 R >> >>")
                 .obj(10, font("Helvetica"))
                 .form(20, "")
                 .form(21, "")
                 .form(22, "")
                 .open();
  const auto forms = page_resource_cache(*doc).get_page_form_xobject_map(0);
  // Each form holds its siblings, never itself or an ancestor.
  EXPECT_EQ(shape(*forms), "A(B(C()),C(B())),B(A(C()),C(A())),C(A(B()),B(A()))");
  const QvFormXObject& a = forms->at("A");
  EXPECT_EQ(font_of(a, "F1")->unicode, page_resource_cache(*doc).get_page_font_unicode_map(0).at("F1"));
  EXPECT_EQ(a.color_space_map->at("CS0").family, kColorFamilyCmyk);
  // One set of maps for all of them; every name of the resources they see, themselves included.
  EXPECT_EQ(path(*forms, "B/C").fonts, a.fonts);
  EXPECT_EQ(*a.nested_names, (QvXObjectTable{{"A", 20}, {"B", 21}, {"C", 22}}));
  EXPECT_EQ(path(*forms, "C/A").color_space_map, a.color_space_map);
}

TEST(FormXObjectMapTest, FormsThatDrawThemselvesAreNotEnteredAgain) {
  const struct {
    const char* name;
    const char* page_xobjects;
    const char* expected;
  } cases[] = {
      // A names itself under two names.
      {"self", "/A 20 0 R", "A()"},
      // A and B name each other; B is also on the page.
      {"pair", "/A 21 0 R /B 22 0 R", "A(B()),B(A())"},
      {"pair seen from A only", "/A 21 0 R", "A(B())"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = FormPage(std::string("<< /XObject << ") + c.page_xobjects + " >> >>")
                   .form(20, "/Resources << /XObject << /X 20 0 R /Y 20 0 R >> >>")
                   .form(21, "/Resources << /XObject << /B 22 0 R >> >>")
                   .form(22, "/Resources << /XObject << /A 21 0 R >> >>")
                   .open();
    EXPECT_EQ(shape(*page_resource_cache(*doc).get_page_form_xobject_map(0)), c.expected);
  }
}

// A form placed in several spots reuses one record where that gives what a new walk would.
TEST(FormXObjectMapTest, SharedFormIsBuiltOnce) {
  auto doc = FormPage("<< /XObject << /A 20 0 R /B 21 0 R >> >>")
                 .form(20, "/Resources << /XObject << /L 22 0 R >> >>")
                 .form(21, "/Resources << /XObject << /L 22 0 R >> >>")
                 .form(22, "/Resources << /XObject << /M 23 0 R >> >>")
                 .form(23, "")
                 .open();
  const auto forms = page_resource_cache(*doc).get_page_form_xobject_map(0);
  EXPECT_EQ(shape(*forms), "A(L(M())),B(L(M()))");
  // A and B add no maps of their own, so L is the same record under both.
  EXPECT_EQ(path(*forms, "A/L").nested_forms, path(*forms, "B/L").nested_forms);
}

// One form drawn by the page and by two forms that rename /F1 and /CS0: each place gets its
// parent's maps, whether the form has resources of its own (C) or not (D).
TEST(FormXObjectMapTest, FormUnderTwoParentsTakesEachParentsMaps) {
  auto doc = FormPage("<< /Font << /F1 10 0 R >> /ColorSpace << /CS0 /DeviceRGB >> "
                      "/XObject << /C 22 0 R /P 20 0 R /Q 21 0 R >> >>")
                 .obj(10, font("Helvetica"))
                 .obj(11, font("Courier"))
                 .obj(12, font("Times-Roman"))
                 .obj(13, font("Symbol"))
                 .form(20, "/Resources << /Font << /F1 11 0 R >> /ColorSpace << /CS0 /DeviceGray >> "
                           "/XObject << /C 22 0 R /D 23 0 R >> >>")
                 .form(21, "/Resources << /Font << /F1 12 0 R >> /ColorSpace << /CS0 /DeviceCMYK >> "
                           "/XObject << /C 22 0 R /D 23 0 R >> >>")
                 .form(22, "/Resources << /Font << /F2 13 0 R >> >>")
                 .form(23, "")
                 .open();
  const auto forms = page_resource_cache(*doc).get_page_form_xobject_map(0);
  EXPECT_EQ(shape(*forms), "C(),P(C(),D(C())),Q(C(),D(C()))");
  // F2 is C's own font, wherever C is drawn.
  const struct {
    const char* path;
    const char* f1;
    const char* f2;
    int cs0;
  } cases[] = {
      {"C", "Helvetica", "Symbol", kColorFamilyRgb},      {"P/C", "Courier", "Symbol", kColorFamilyGray},
      {"Q/C", "Times-Roman", "Symbol", kColorFamilyCmyk}, {"P/D", "Courier", "", kColorFamilyGray},
      {"Q/D", "Times-Roman", "", kColorFamilyCmyk},       {"Q/D/C", "Times-Roman", "Symbol", kColorFamilyCmyk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const QvFormXObject& record = path(*forms, c.path);
    EXPECT_EQ(font_of(record, "F1")->vertical_metrics->name, c.f1);
    const auto f2 = record.fonts->find("F2");
    EXPECT_EQ(f2 ? f2->vertical_metrics->name : "", c.f2);
    EXPECT_EQ(record.color_space_map->at("CS0").family, c.cs0);
  }
  const QvFormXObject& under_p = path(*forms, "P/C");
  const QvFormXObject& under_q = path(*forms, "Q/C");
  EXPECT_NE(font_of(under_p, "F1")->unicode.get(), font_of(under_q, "F1")->unicode.get());
  EXPECT_NE(font_of(under_p, "F1")->widths.get(), font_of(under_q, "F1")->widths.get());
}

// A form whose resources repeat what its parent's maps already hold shares the parent's
// maps, so forms that all name the same fonts cost one set; a name pointed elsewhere or
// back, or another colour dictionary, still takes its own values.
TEST(FormXObjectMapTest, FormRepeatingItsParentsResourcesSharesItsMaps) {
  auto doc = FormPage("<< /Font << /F1 10 0 R >> /XObject << /A 20 0 R /R 22 0 R >> >>")
                 .obj(10, font("Helvetica"))
                 .obj(11, font("Courier"))
                 .form(20, "/Resources << /Font << /F1 10 0 R >> /ColorSpace << /CS0 /DeviceGray >> "
                           "/XObject << /B 21 0 R >> >>")
                 .form(21, "/Resources << /Font << /F1 10 0 R >> /ColorSpace << /CS0 /DeviceGray >> "
                           "/XObject << /C 23 0 R >> >>")
                 .form(22, "/Resources << /Font << /F1 11 0 R >> /XObject << /S 24 0 R >> >>")
                 .form(23, "/Resources << /ColorSpace << /CS0 /DeviceCMYK >> >>")
                 .form(24, "/Resources << /Font << /F1 10 0 R >> >>")
                 .open();
  const auto forms = page_resource_cache(*doc).get_page_form_xobject_map(0);
  ASSERT_EQ(shape(*forms), "A(B(C())),R(S())");
  const QvFormXObject& a = path(*forms, "A");
  const QvFormXObject& b = path(*forms, "A/B");
  EXPECT_EQ(b.fonts, a.fonts);
  EXPECT_EQ(b.color_space_map, a.color_space_map);
  const struct {
    const char* path;
    const char* f1;
    int cs0;
  } cases[] = {
      {"A", "Helvetica", kColorFamilyGray},
      {"A/B/C", "Helvetica", kColorFamilyCmyk},
      {"R", "Courier", kColorFamilyUnknown},
      {"R/S", "Helvetica", kColorFamilyUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const QvFormXObject& record = path(*forms, c.path);
    EXPECT_EQ(font_of(record, "F1")->vertical_metrics->name, c.f1);
    const auto cs0 = record.color_space_map->find("CS0");
    EXPECT_EQ(cs0 == record.color_space_map->end() ? kColorFamilyUnknown : cs0->second.family, c.cs0);
  }
}

TEST(FormXObjectMapTest, ThirtySiblingsWithoutResourcesStayWithinTheBudget) {
  std::string xobjects;
  FormPage page("<< /XObject 9 0 R >>");
  for (int i = 0; i < 30; ++i) {
    xobjects += "/S" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R ";
    page.form(100 + i, "");
  }
  auto doc = page.obj(9, "<< " + xobjects + ">>").open();
  const auto forms = page_resource_cache(*doc).get_page_form_xobject_map(0);
  ASSERT_EQ(forms->size(), 30u);
  // The second level is whole (30 * 29 records); the third would pass the budget.
  size_t records = 0;
  for (const auto& [name, record] : *forms) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(record.nested_forms_cut);
    ASSERT_EQ(record.nested_forms->size(), 29u);
    EXPECT_FALSE(record.nested_forms->contains(name));
    for (const auto& [inner_name, inner] : *record.nested_forms) {
      EXPECT_TRUE(inner.nested_forms_cut);
      EXPECT_TRUE(inner.nested_forms->empty());
      ++records;
    }
  }
  EXPECT_LE(records, kMaxPageFormRecords);
}

TEST(FormXObjectMapTest, DeepChainStopsAtTheInterpretersDepth) {
  const struct {
    int length;
    bool cut;
  } cases[] = {{kMaxFormDepth, false}, {kMaxFormDepth + 1, true}, {10000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    FormPage page("<< /XObject << /N 100 0 R >> >>");
    for (int i = 0; i < c.length; ++i) {
      const std::string next = i + 1 < c.length ? "/N " + std::to_string(101 + i) + " 0 R" : "";
      page.form(100 + i, "/Resources << /XObject << " + next + " >> /Font << /F" + std::to_string(i) + " 10 0 R >> >>");
    }
    auto doc = page.obj(10, font("Helvetica")).open();
    const QvFormXObjectMap* map = page_resource_cache(*doc).get_page_form_xobject_map(0).get();
    int depth = 0;
    const QvFormXObject* record = nullptr;
    while (!map->empty()) {
      record = &map->at("N");
      map = record->nested_forms.get();
      ++depth;
    }
    EXPECT_EQ(depth, kMaxFormDepth);
    EXPECT_EQ(record->nested_forms_cut, c.cut);
    // Each level's fonts add to its parent's.
    const auto font_name = [](int i) { return std::string(1, 'F').append(std::to_string(i)); };
    for (int i = 0; i < kMaxFormDepth; ++i) EXPECT_TRUE(record->fonts->find(font_name(i))) << i;
    EXPECT_FALSE(record->fonts->find(font_name(kMaxFormDepth)));
  }
}

TEST(FormXObjectMapTest, MapsAreCachedByPageAndByResourcesText) {
  auto doc = FormPage(std::vector<std::string>{"<< /XObject << /A 20 0 R >> >>", "<< /XObject << /A 20 0 R >> >>"}).form(20, "").open();
  const auto first = page_resource_cache(*doc).get_page_form_xobject_map(0);
  EXPECT_EQ(page_resource_cache(*doc).get_page_form_xobject_map(0), first);
  EXPECT_EQ(page_resource_cache(*doc).get_page_form_xobject_map(1), first);  // byte-identical resources
  EXPECT_EQ(first->size(), 1u);
  for (int index : {-1, 2, 1 << 30}) {
    SCOPED_TRACE(index);
    const auto empty = page_resource_cache(*doc).get_page_form_xobject_map(index);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->empty());
  }
}

// Thousands of forms naming one /ColorSpace object read it once and share the result.
TEST(FormXObjectMapTest, ColourSpacesAreReadOncePerWalk) {
  std::string xobjects;
  FormPage page("<< /XObject 9 0 R >>");
  for (int i = 0; i < 2000; ++i) {
    xobjects += "/X" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R ";
    page.form(100 + i, "/Resources << /ColorSpace 10 0 R >>");
  }
  auto doc = page.obj(9, "<< " + xobjects + ">>").obj(10, "<< /CS0 [/Separation /Spot /DeviceCMYK 11 0 R] >>")
                 .obj(11, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>")
                 .open();
  const auto forms = page_resource_cache(*doc).get_page_form_xobject_map(0);
  ASSERT_EQ(forms->size(), 2000u);
  const auto& colors = forms->at("X0").color_space_map;
  EXPECT_EQ(colors->at("CS0").family, kColorFamilySeparation);
  for (const auto& entry : *forms) EXPECT_EQ(entry.second.color_space_map, colors);
}

// A font's values never depend on whether a form or a page met it first, nor on threads.
// Rule (page_resource_cache.h): font_caches_mutex and form_map_mutex are held for no build, and
// the value published first stays.
TEST(FormXObjectMapTest, FormFontsTakeThePageBuildersValues) {
  // Page 1 names the font that the form on page 0 uses. It is one that the rules of a
  // separate form builder would treat differently: a Type0 font with a UCS2 encoding (a
  // collection map there) and /DW 0 (a default width of 0 there).
  FormPage page(std::vector<std::string>{"<< /XObject << /Fm 20 0 R >> >>", "<< /Font << /F1 10 0 R >> >>"});
  page.form(20, "/Resources << /Font << /F1 10 0 R >> >>")
      .obj(10, "<< /Type /Font /Subtype /Type0 /BaseFont /Song /Encoding /UniGB-UCS2-H "
               "/DescendantFonts [11 0 R] >>")
      .obj(11, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Song /DW 0 /W [1 [500]] "
               "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> >>");
  const std::string text = page.text();

  const auto values = [](QvPdfDocument& doc, bool form_first) {
    QvFormXObject record;
    const auto take_form = [&] { record = page_resource_cache(doc).get_page_form_xobject_map(0)->at("Fm"); };
    if (form_first) take_form();
    const auto page_unicode = page_resource_cache(doc).get_page_font_unicode_map(1);
    const auto page_widths = page_resource_cache(doc).get_page_font_width_map(1);
    if (!form_first) take_form();
    const auto f1 = font_of(record, "F1");
    EXPECT_EQ(*f1->unicode, *page_unicode.at("F1"));
    EXPECT_EQ(f1->widths->complete(), page_widths.at("F1")->complete());
    return std::make_tuple(*f1->unicode, f1->widths->complete(), *f1->code_bytes, *f1->codespace, f1->vertical_metrics->name,
                           f1->vertical_metrics->wmode);
  };
  auto form_first = testing::open_text(text);
  auto page_first = testing::open_text(text);
  const auto a = values(*form_first, true);
  const auto b = values(*page_first, false);
  EXPECT_EQ(std::get<0>(a), std::get<0>(b));
  EXPECT_EQ(std::get<1>(a), std::get<1>(b));
  EXPECT_EQ(std::get<2>(a), std::get<2>(b));
  EXPECT_EQ(std::get<4>(a), std::get<4>(b));
  // The page builders' values: the collection's code points through the CMap's CIDs, no
  // default width of 0.
  EXPECT_EQ(std::get<0>(a).at(0x4E2D), std::vector<int32_t>{0x4E2D});
  EXPECT_FALSE(std::get<1>(a).contains(-1));
  EXPECT_EQ(std::get<2>(a), 2);
  EXPECT_EQ(std::get<4>(a), "Song");

  // Many threads, half starting from the form and half from the font table.
  auto shared = testing::open_text(text);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] { values(*shared, t % 2 == 0); });
  }
  for (auto& t : threads) t.join();
  const auto c = values(*shared, true);
  EXPECT_EQ(std::get<0>(c), std::get<0>(a));
  EXPECT_EQ(std::get<1>(c), std::get<1>(a));
}

}  // namespace
}  // namespace QvExtract
