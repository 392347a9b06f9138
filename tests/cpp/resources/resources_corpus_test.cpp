// Every page of every corpus file builds all its font maps and its form map: no crash, no
// sanitizer report, no hang (the test's ctest TIMEOUT reports one). The maps of a page are
// the same whatever order the pages are built in, on one thread or sixteen. The corpus
// folder is $QV_CORPUS, by default ../shared/corpus beside the repository; the tests skip
// when it is absent.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>

#include "engine/document/document.h"
#include "engine/encoding/codespace_ranges.h"
#include "engine/resources/font_dictionary.h"
#include "engine/resources/font_unicode.h"
#include "engine/resources/form_xobject.h"
#include "engine/resources/page_resource_cache.h"
#include "engine/resources/page_resources.h"
#include "engine/resources/standard_font_names.h"
#include "engine/syntax/dict_reader.h"
#include "tests/cpp/document/corpus.h"

namespace QvExtract {
namespace {

using testing::corpus_dir;

std::vector<std::filesystem::path> corpus_files() {
  const auto dir = corpus_dir();
  return std::filesystem::is_directory(dir) ? testing::corpus_pdfs(dir) : std::vector<std::filesystem::path>{};
}

// 64-bit FNV-1a over everything the page's maps hold, in a fixed order.
class Fingerprint {
 public:
  template <class T>
  void add(const T& value) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (size_t i = 0; i < sizeof value; ++i) mix(bytes[i]);
  }
  void add(const std::string& text) {
    add(text.size());
    for (unsigned char c : text) mix(c);
  }
  template <class Map, class Each>
  void add_sorted(const Map& map, Each each) {
    std::vector<typename Map::key_type> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    add(keys.size());
    for (const auto& key : keys) {
      add(key);
      each(map.at(key));
    }
  }
  uint64_t value() const { return hash_; }

 private:
  void mix(unsigned char c) { hash_ = (hash_ ^ c) * 0x100000001b3ULL; }
  uint64_t hash_ = 0xcbf29ce484222325ULL;
};

using FormMapPrints = std::unordered_map<const QvFormXObjectMap*, uint64_t>;

// What a font source gives for each of `names`.
void add_fonts(Fingerprint& f, const QvFontSource& fonts, const QvFontTable& names) {
  for (const auto& entry : names) {
    const QvFontEntry* font = fonts.find(entry.first);
    f.add(font != nullptr);
    if (!font) continue;
    f.add(font->unicode ? font->unicode->size() : 0);
    if (font->widths) f.add_sorted(font->widths->complete(), [&](float w) { f.add(w); });
    f.add(font->code_bytes.value_or(-1)), f.add(font->codespace ? font->codespace->size() : 0);
    if (font->matrix) f.add(*font->matrix);
    if (const auto& m = font->vertical_metrics) f.add(m->ascender), f.add(m->descender), f.add(m->name), f.add(m->wmode);
    f.add(font->w2 ? font->w2->size() : 0);
  }
}

// Each record of a form map with its maps (the fonts under the page's names) and nested
// forms; maps shared between records are read in each. A nested form map that several
// records share is read once and its fingerprint reused: the walk shares them, and the paths
// to one may be exponentially many.
uint64_t form_map_print(const QvFormXObjectMap& forms, const QvFontTable& names, FormMapPrints& known) {
  if (const auto found = known.find(&forms); found != known.end()) return found->second;
  Fingerprint f;
  f.add_sorted(forms, [&](const QvFormXObject& form) {
    f.add(form.object_number), f.add(form.matrix), f.add(form.has_bbox), f.add(form.bbox);
    f.add(form.content->size()), f.add(form.nested_forms_cut);
    add_fonts(f, *form.fonts, names);
    f.add_sorted(*form.color_space_map, [&](const QvColorSpaceDef& cs) { f.add(cs.family), f.add(cs.components); });
    f.add(form_map_print(*form.nested_forms, names, known));
  });
  return known[&forms] = f.value();
}

uint64_t page_fingerprint(QvPdfDocument& doc, int page) {
  QvPageResourceCache& cache = page_resource_cache(doc);
  Fingerprint f;
  // The forms first: their fonts must get the values the page builders give, whoever
  // meets a font first.
  FormMapPrints known;
  f.add(form_map_print(*cache.get_page_form_xobject_map(page), cache.get_page_font_name_to_id(page), known));
  f.add_sorted(cache.get_page_font_unicode_map(page), [&](const auto& map) {
    f.add_sorted(*map, [&](const std::vector<int32_t>& cps) {
      for (int32_t cp : cps) f.add(cp);
    });
  });
  f.add_sorted(cache.get_page_font_width_map(page), [&](const auto& map) {
    f.add_sorted(map->complete(), [&](float w) { f.add(w); });
  });
  f.add_sorted(cache.get_page_font_w2_map(page), [&](const auto& map) {
    f.add_sorted(*map, [&](const QvW2Metrics& m) { f.add(m.w1y), f.add(m.vx), f.add(m.vy); });
  });
  f.add_sorted(cache.get_page_font_code_bytes_map(page), [&](int bytes) { f.add(bytes); });
  f.add_sorted(cache.get_page_font_codespace_map(page), [&](const auto& ranges) {
    for (const QvCodeSpaceRange& r : *ranges) f.add(r.nbytes), f.add(r.low), f.add(r.high);
  });
  f.add_sorted(cache.get_page_font_matrix_map(page), [&](const std::array<float, 6>& m) { f.add(m); });
  f.add_sorted(cache.get_page_font_vertical_metrics_map(page), [&](const QvFontVerticalMetrics& m) {
    f.add(m.ascender), f.add(m.descender), f.add(m.name), f.add(m.pdf_flags), f.add(m.weight);
    f.add(m.bold), f.add(m.italic), f.add(m.serif), f.add(m.monospace), f.add(m.wmode);
  });
  for (const auto& [name, num] : cache.get_page_font_name_to_id(page)) f.add(name), f.add(num);
  return f.value();
}

// Fingerprints of every page, built in `order` by `threads` workers sharing one document.
std::vector<uint64_t> fingerprints(const std::filesystem::path& path, const std::vector<int>& order, int threads) {
  auto doc = QvPdfDocument::open(path.string());
  std::vector<uint64_t> result(order.size());
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i; (i = next++) < order.size();) result[order[i]] = page_fingerprint(*doc, order[i]);
  };
  std::vector<std::thread> workers;
  for (int t = 1; t < threads; ++t) workers.emplace_back(work);
  work();
  for (auto& w : workers) w.join();
  return result;
}

// Rules: every lock of page_resource_cache.h and document.h, taken in their order by real pages.
TEST(ResourcesCorpusTest, EveryPageBuildsItsMapsInAnyOrder) {
  const auto files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not found at " << corpus_dir();
  std::mt19937 shuffle(13);
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    const int pages = QvPdfDocument::open(path.string())->count_pages();
    std::vector<int> order(static_cast<size_t>(pages));
    for (int i = 0; i < pages; ++i) order[static_cast<size_t>(i)] = i;
    const std::vector<uint64_t> forward = fingerprints(path, order, 1);
    if (pages < 2) continue;
    std::reverse(order.begin(), order.end());
    EXPECT_EQ(fingerprints(path, order, 1), forward) << "reverse order";
    std::shuffle(order.begin(), order.end(), shuffle);
    EXPECT_EQ(fingerprints(path, order, 16), forward) << "sixteen threads";
  }
}

// A font whose name merely holds "symbol" (LMMathSymbols, OpenSymbol, ...) and embeds its
// program is read by that program, never through the Symbol font's table: only the Symbol
// font under its known names is. Prints what it met.
TEST(ResourcesCorpusTest, OnlyTheSymbolFontIsReadThroughTheSymbolTable) {
  const auto files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not found at " << corpus_dir();
  std::map<std::string, int> symbol_fonts, other_fonts;  // embedded fonts named "...symbol...", by name
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    auto doc = QvPdfDocument::open(path.string());
    std::set<int> seen;
    for (int page = 0; page < doc->count_pages(); ++page) {
      for (const auto& [resource, num] : page_resource_cache(*doc).get_page_font_name_to_id(page)) {
        if (!seen.insert(num).second) continue;
        const std::string dict = doc->read_obj(num).dict;
        std::string base = parse_name_after_key(dict, "/BaseFont", QxKeyRule::kWholeName);
        if (base.empty() && is_type0_subtype(dict)) {
          base = parse_name_after_key(read_first_descendant(*doc, dict).dict, "/BaseFont", QxKeyRule::kWholeName);
        }
        base = normalize_font_base_name(base);
        if (ascii_lower(base).find("symbol") == std::string::npos) continue;
        if (font_file_ref(find_font_descriptor_text(*doc, dict), kBuilderFontFileKeys) <= 0) continue;
        const bool symbol_table = symbolic_font_table(base) == &get_symbol_mapping();
        ++(symbol_table ? symbol_fonts : other_fonts)[base];
        EXPECT_EQ(symbol_table, standard_font_name(base) == "Symbol") << base;
      }
    }
  }
  const auto list = [](const std::map<std::string, int>& fonts) {
    std::string text;
    for (const auto& [name, count] : fonts) text += " " + name + " (" + std::to_string(count) + ")";
    return text;
  };
  std::cout << "embedded fonts named ...symbol... read through the Symbol table:" << list(symbol_fonts)
            << "\nread by their own programs:" << list(other_fonts) << "\n";
}

}  // namespace
}  // namespace QvExtract
