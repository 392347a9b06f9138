/*
 * Runs the whole text-insertion path. It builds a small PDF, calls
 * InsertTextToMultiplePagesInternal with text tasks and a fonts directory, and reopens the
 * returned bytes. The checks cover object numbering, the page's /Contents and /Font entries,
 * embedded font subsets, determinism across worker counts, font cache reuse and the errors raised.
 * insert wraps each call so stderr is captured and discarded. object_dict, raw_stream and
 * object_stream reread one object of the output. shown_glyphs and embedded_font parse the content
 * stream and ToUnicode CMap so expect_glyphs_agree can check them with FreeType against the
 * embedded program. regular_tag and the cache test read font_cache() after an insert, so they
 * depend on what that insert loaded.
 */
#include "insert_text/insert_pipeline.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include FT_CID_H

#include "../document/test_pdf.h"
#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "insert_text/base_font_name.h"
#include "insert_text/insert_pipeline_internal.h"
#include "pdf_text.h"
#include "test_fonts.h"

namespace Quorvex {
namespace {

using QvExtract::QvPdfDocument;
using QvExtract::testing::TestPdf;
using test::fs::path;

// Set by the build through QV_TEST_FONTS_DIR; it is the default fonts directory for insert.
const path kFonts = QV_TEST_FONTS_DIR;

// `pages` pages (objects 3, 5, ...) with Helvetica as /F1 and content streams 4, 6, ...;
// object 100 makes 100 the highest object number.
std::string pages_pdf(int pages) {
  TestPdf pdf;
  std::string kids;
  // Page i is object 3 + 2i and its content is 4 + 2i, so pages_pdf(7) puts page index 6 at object
  // 15.
  for (int i = 0; i < pages; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (int i = 0; i < pages; ++i) {
    pdf.obj(3 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 99 0 R >> "
                       ">> /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
    pdf.stream(4 + 2 * i, "BT /F1 12 Tf 72 700 Td (Old) Tj ET");
  }
  pdf.obj(99, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // Objects 99 and 100 sit above the pages, so inserted objects are numbered from 101.
  pdf.obj(100, "<< >>");
  return pdf.build();
}

std::shared_ptr<QvPdfDocument> open(const std::string& text) {
  return QvPdfDocument::open_from_memory({text.begin(), text.end()});
}
std::shared_ptr<QvPdfDocument> open(const std::vector<uint8_t>& bytes) { return QvPdfDocument::open_from_memory(bytes); }

// Only the text, rect and family are set; the rest of QvInsertTextTask keeps its defaults.
QvInsertTextTask text_task(std::string text, std::string family = "", std::array<float, 4> rect = {72, 72, 400, 100}) {
  QvInsertTextTask task;
  task.text = std::move(text);
  task.rect = rect;
  task.font_family = std::move(family);
  return task;
}

std::vector<uint8_t> insert(QvPdfDocument& doc, const QvTaskMap<QvInsertTextTask>& tasks, const path& fonts = kFonts,
                            int threads = 0, bool fit_spacing = false, std::span<const path> fallback = {},
                            const InsertProgress& progress = {}) {
  // Stderr is captured for the call and the capture is released on every path, including before
  // rethrowing, because gtest allows only one capture at a time.
  testing::internal::CaptureStderr();
  std::vector<uint8_t> out;
  try {
    out = InsertTextToMultiplePagesInternal(&doc, tasks, fonts.string(), progress, threads, fit_spacing, fallback);
  } catch (...) {
    testing::internal::GetCapturedStderr();
    throw;
  }
  testing::internal::GetCapturedStderr();
  return out;
}

// Object `num` of an output as the reader sees it, and its stream inflated.
std::string object_dict(const std::vector<uint8_t>& pdf, int num) { return open(pdf)->read_obj(num).dict; }
std::string raw_stream(const std::vector<uint8_t>& pdf, int num) {
  const auto obj = open(pdf)->read_obj(num);
  return {obj.stream.begin(), obj.stream.end()};
}
std::string object_stream(const std::vector<uint8_t>& pdf, int num) { return test::inflate(raw_stream(pdf, num)); }

// Glyph ids shown by the "[<XXXXYYYY> n <ZZZZ>] TJ" arrays of a content stream.
std::vector<uint32_t> shown_glyphs(const std::string& content) {
  std::vector<uint32_t> glyphs;
  for (size_t end = content.find("] TJ"); end != std::string::npos; end = content.find("] TJ", end + 1)) {
    // From each "] TJ" back to its "[", every <...> string is read four hex digits at a time, one
    // two-byte glyph code per group. For example, "[<00030004> -20 <0005>] TJ" gives 3, 4 and 5.
    for (size_t open = content.find('<', content.rfind('[', end)); open < end; open = content.find('<', open + 1)) {
      for (size_t at = open + 1; content[at] != '>'; at += 4) glyphs.push_back(std::stoul(content.substr(at, 4), nullptr, 16));
    }
  }
  return glyphs;
}

// The tag the Part's sequence gives the regular font of this family: its index in its bucket.
std::string regular_tag(const std::string& family) {
  // Bucket [0][0] of the cache the last insert filled. The function returns "none" when the family
  // is not there, so a later find fails instead of matching by accident.
  const auto& bucket = font_cache().buckets[0][0];
  for (size_t k = 0; k < bucket.size(); ++k)
    if (bucket[k].family == family) return SubsetTag(k);
  return "none";
}

// Objects start at 101. Han takes five, with its CID font at 103 and its Type0 at 105. Layout
// takes the next five, with its Type0 at 110. Then 111 and 112 wrap the old content in q and Q,
// and 113 holds the new text.
TEST(InsertPipeline, ObjectsNumberedFromTheHighestOne) {
  auto doc = open(pages_pdf(1));
  ASSERT_EQ(doc->get_max_obj_id(), 100);
  // Two fonts, in bucket order: han.ttf before layout.ttf.
  const auto out = insert(*doc, {{0, {text_task("AB", "Qv Layout"), text_task("\u4F60\u597D", "Qv Han")}}});
  const std::string han = "/" + regular_tag("Qv Han") + "+QvHan-Regular";
  const std::string layout = "/" + regular_tag("Qv Layout") + "+QvLayout-Regular";
  EXPECT_NE(object_dict(out, 105).find("/BaseFont " + han + "-Identity-H"), std::string::npos);
  EXPECT_NE(object_dict(out, 110).find("/BaseFont " + layout + "-Identity-H"), std::string::npos);
  EXPECT_NE(object_dict(out, 103).find("/Subtype /CIDFontType2"), std::string::npos);
  // The wrappers are stored uncompressed. Putting q before the original stream and Q after it
  // means the new text starts from the graphics state in force before that stream.
  EXPECT_EQ(raw_stream(out, 111), "\nq\n");
  EXPECT_EQ(raw_stream(out, 112), "\nQ\n");
  // The new stream resets character spacing, word spacing, horizontal scale, leading, render mode
  // and rise before its first BT.
  EXPECT_TRUE(object_stream(out, 113).starts_with("q\n0 Tc 0 Tw 100 Tz 0 TL 0 Tr 0 Ts\nBT\n"));
  const std::string page = object_dict(out, 3);
  EXPECT_NE(page.find("/Contents [ 111 0 R 4 0 R 112 0 R 113 0 R ]"), std::string::npos) << page;
  // The new fonts follow the existing /F1 in the page's own /Font dictionary, in object order.
  EXPECT_NE(page.find("/Font << /F1 99 0 R " + han + " 105 0 R " + layout + " 110 0 R >>"), std::string::npos)
      << page;
  EXPECT_EQ(open(out)->get_max_obj_id(), 113);
}

// After the first insert the highest object is 108 (font 101 to 105, then 106, 107 and 108). The
// second insert's font is therefore 109 to 113, with its Type0 at 113, and its wrappers and text
// are 114, 115 and 116.
TEST(InsertPipeline, SecondInsertionTakesFreeNamesAndKeepsTheFirst) {
  auto doc = open(pages_pdf(1));
  const auto first = insert(*doc, {{0, {text_task("AB", "Qv Layout")}}});
  const auto second = insert(*open(first), {{0, {text_task("BA", "Qv Layout")}}});
  const std::string page = object_dict(second, 3);
  const std::string tag = regular_tag("Qv Layout");
  // The first tag is already on the page, so the second font takes the tag of the next index; the
  // index is recovered from the tag's first letter.
  const std::string next_tag = SubsetTag(tag[0] - 'A' + 1);
  EXPECT_NE(page.find("/" + tag + "+QvLayout-Regular 105 0 R"), std::string::npos) << page;
  EXPECT_NE(page.find("/" + next_tag + "+QvLayout-Regular 113 0 R"), std::string::npos) << page;
  // The page draws both updates' streams, each after the wrapped content before it.
  EXPECT_NE(page.find("/Contents [ 114 0 R  106 0 R 4 0 R 107 0 R 108 0 R  115 0 R 116 0 R ]"), std::string::npos)
      << page;
}

TEST(InsertPipeline, SameInputSameBytesWhateverTheWorkers) {
  // Six pages get two tasks each, Latin and Han, so several fonts and pages are spread over the
  // workers.
  QvTaskMap<QvInsertTextTask> tasks;
  for (int page = 0; page < 6; ++page)
    tasks[page] = {text_task("Page " + std::to_string(page)), text_task("\u4F60\u597D " + std::to_string(page))};
  // Page index 6 is listed with no tasks.
  tasks[6] = {};
  const std::string source = pages_pdf(7);
  const auto one = insert(*open(source), tasks, kFonts, 1);
  // Eight workers, and then a second single-worker run, must reproduce the single-worker bytes
  // exactly, so neither scheduling nor cache state left by earlier runs may change the output.
  EXPECT_EQ(insert(*open(source), tasks, kFonts, 8), one);
  EXPECT_EQ(insert(*open(source), tasks, kFonts, 1), one);
  // A page listed without tasks still gets its (empty) stream and its wrappers.
  EXPECT_NE(object_dict(one, 15).find("/Contents [ "), std::string::npos);
}

TEST(InsertPipeline, FitSpacingSqueezesWhereTheOtherShrinks) {
  const std::string source = pages_pdf(1);
  const QvTaskMap<QvInsertTextTask> tasks = {{0, {text_task("AAAA", "Qv Layout", {0, 0, 12, 50})}}};
  // The rect is 12 wide, too narrow for "AAAA" at 12 points. By default the font size is halved to
  // 6 with a horizontal scale of 1. With fit_spacing the size stays 12 and the text matrix's
  // horizontal scale is halved to 0.5. Object 108 is the new text stream.
  const auto shrunk = insert(*open(source), tasks);
  const auto squeezed = insert(*open(source), tasks, kFonts, 0, true);
  EXPECT_NE(object_stream(shrunk, 108).find(" 6.000 Tf\n"), std::string::npos);
  EXPECT_NE(object_stream(shrunk, 108).find("\n1.0000 0 "), std::string::npos);
  EXPECT_NE(object_stream(squeezed, 108).find(" 12.000 Tf\n"), std::string::npos);
  EXPECT_NE(object_stream(squeezed, 108).find("\n0.5000 0 "), std::string::npos);
}

TEST(InsertPipeline, FontCacheReusedForTheSameDirectoryOnly) {
  auto doc = open(pages_pdf(1));
  const QvTaskMap<QvInsertTextTask> tasks = {{0, {text_task("A")}}};
  insert(*doc, tasks);
  FontCache& cache = font_cache();
  // The address of the first cached slot shows whether the second insert reloaded the fonts.
  const FontSlot* first = &cache.buckets[0][0].front();
  insert(*doc, tasks);
  // Same directory: the same slot, not a reload.
  EXPECT_EQ(&cache.buckets[0][0].front(), first);
  EXPECT_EQ(cache.fonts_dir, kFonts.string());

  test::TempDir other;
  other.copy(test::test_font("layout.ttf"), "layout.ttf");
  // A different directory replaces the cache, which now holds only the copied layout.ttf.
  insert(*doc, tasks, other.path());
  EXPECT_EQ(cache.fonts_dir, other.path().string());
  EXPECT_EQ(cache.buckets[0][0].size(), 1u);

  // No font in the directory: the fallback folders, and the argument is recorded.
  test::TempDir empty;
  // The first fallback folder does not exist, and that does not stop the search; the second folder
  // supplies the font.
  const path fallback[] = {empty.path() / "missing", other.path()};
  EXPECT_FALSE(insert(*doc, tasks, empty.path(), 0, false, fallback).empty());
  // fonts_dir keeps the directory argument, not the fallback folder that supplied the font.
  EXPECT_EQ(cache.fonts_dir, empty.path().string());
}

TEST(InsertPipeline, NoFontAnywhereIsAnError) {
  auto doc = open(pages_pdf(1));
  test::TempDir empty;
  testing::internal::CaptureStderr();
  try {
    // Called directly with an empty directory and no fallback folders.
    InsertTextToMultiplePagesInternal(doc.get(), {{0, {text_task("A")}}}, empty.path().string(), {}, 0, false, {});
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    const std::string message =
        "No fonts found in user dir '" + empty.path().string() + "' and no built-in fonts available.";
    // The same message is thrown and also written to stderr followed by a newline.
    EXPECT_EQ(error.what(), message);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), message + "\n");
    // Returning here skips the final release, since the capture was already read; that release
    // runs only when nothing was thrown.
    return;
  }
  testing::internal::GetCapturedStderr();
}

TEST(InsertPipeline, NothingToDoTouchesNothing) {
  auto doc = open(pages_pdf(1));
  testing::internal::CaptureStderr();
  // An empty task map and a null document each give an empty result and print nothing.
  EXPECT_TRUE(InsertTextToMultiplePages(doc.get(), {}, kFonts.string(), {}, 0).empty());
  EXPECT_TRUE(InsertTextToMultiplePages(nullptr, {{0, {text_task("A")}}}, kFonts.string(), {}, 0).empty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(InsertPipeline, RefusedRequests) {
  auto doc = open(pages_pdf(2));
  // Page indexes -1 and 2 on a two-page document are refused even though their entries carry no
  // tasks.
  for (int index : {-1, 2}) {
    SCOPED_TRACE(index);
    try {
      insert(*doc, {{0, {text_task("A")}}, {index, {}}});
      ADD_FAILURE() << "not refused";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "page_index out of range");
    }
  }
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.obj(3, "<< /Type /Page /Parent 2 0 R >>");
  // The extra trailer text adds /Encrypt; the test needs only that key present to see the refusal.
  auto encrypted = open(pdf.build("/Root 1 0 R /Encrypt 2 0 R"));
  try {
    insert(*encrypted, {{0, {text_task("A")}}});
    ADD_FAILURE() << "not refused";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "cannot insert into an encrypted document");
  }
}

TEST(InsertPipeline, WorkerFailureRaisedOnceAllPagesAreDone) {
  const std::string source = pages_pdf(6);
  QvTaskMap<QvInsertTextTask> tasks;
  for (int page = 0; page < 6; ++page) tasks[page] = {text_task("A")};
  // Atomic because the callback may run on several workers at once.
  std::atomic<int> calls{0};
  const InsertProgress progress = [&](int done, int total) {
    ++calls;
    EXPECT_EQ(total, 6);
    // Only the first report fails, yet all six pages still report before the error reaches the
    // caller.
    if (done == 1) throw std::runtime_error("progress failed");
  };
  EXPECT_THROW(insert(*open(source), tasks, kFonts, 3, false, {}, progress), std::runtime_error);
  EXPECT_EQ(calls, 6);
}

TEST(InsertPipeline, WorkerCount) {
  // hardware_concurrency returns 0 when the count is unknown, and 4 is the expected fallback then.
  const size_t hardware = std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 4;
  // The worker count is the requested count capped by the page count. Zero or negative requests
  // use the hardware count, also capped, which 1000 pages never reach.
  EXPECT_EQ(PageWorkerCount(8, 3), 3u);
  EXPECT_EQ(PageWorkerCount(2, 5), 2u);
  EXPECT_EQ(PageWorkerCount(0, 1000), hardware);
  EXPECT_EQ(PageWorkerCount(-3, 1000), hardware);
  // One page: its worker runs on the calling thread.
  std::thread::id worker;
  // Eight workers are requested but there is one page, so the progress callback runs on the
  // calling thread.
  insert(*open(pages_pdf(1)), {{0, {text_task("A")}}}, kFonts, 8, false, {},
         [&](int, int) { worker = std::this_thread::get_id(); });
  EXPECT_EQ(worker, std::this_thread::get_id());
}

// The font of the Type0 object `type0`: its program (object n = type0 - 4) and its
// ToUnicode map (glyph id to UTF-16 hex).
struct EmbeddedFont {
  std::string program;
  std::map<uint32_t, std::string> to_unicode;
};
// Object numbers follow the writer's order: the program is at type0 - 4 and ToUnicode at type0 -
// 1. Each "<gid> <text>" line after endcodespacerange is read, and the loop stops at the first
// "\n<" that has no "> <".
EmbeddedFont embedded_font(const std::vector<uint8_t>& pdf, int type0) {
  EmbeddedFont font{object_stream(pdf, type0 - 4), {}};
  const std::string cmap = object_stream(pdf, type0 - 1);
  for (size_t at = cmap.find("\n<", cmap.find("endcodespacerange")); at != std::string::npos;
       at = cmap.find("\n<", at + 1)) {
    const size_t space = cmap.find("> <", at);
    if (space == std::string::npos) break;
    // The text is kept as hex. expect_glyphs_agree reads it as one number, which suits texts of a
    // single UTF-16 unit.
    font.to_unicode[std::stoul(cmap.substr(at + 2, space - at - 2), nullptr, 16)] =
        cmap.substr(space + 3, cmap.find('>', space + 3) - space - 3);
  }
  return font;
}

// For every glyph shown with the font: the program's character map gives that glyph for
// the text the ToUnicode map gives it, and with `cids` its CID is its glyph id.
void expect_glyphs_agree(const EmbeddedFont& font, const std::vector<uint32_t>& shown, bool cids) {
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  // The face reads font.program's buffer directly, so font must outlive the face; it does here,
  // since the caller holds it.
  ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(font.program.data()),
                               static_cast<FT_Long>(font.program.size()), 0, &face),
            0);
  for (uint32_t glyph : shown) {
    SCOPED_TRACE(glyph);
    ASSERT_TRUE(font.to_unicode.contains(glyph));
    const uint32_t c = std::stoul(font.to_unicode.at(glyph), nullptr, 16);
    // Looking up the ToUnicode text in the embedded program's own character map must give back the
    // glyph id the content stream shows.
    EXPECT_EQ(FT_Get_Char_Index(face, c), glyph);
    if (cids) {
      FT_UInt cid = 0;
      // With cids, the CID FreeType reports for the glyph must equal its id, so the glyph-id codes
      // in the content stream name the right glyphs.
      EXPECT_EQ(FT_Get_CID_From_Glyph_Index(face, glyph, &cid), 0);
      EXPECT_EQ(cid, glyph);
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST(InsertPipeline, CffSubsetShowsAndMapsItsOwnGlyphIds) {
  auto doc = open(pages_pdf(1));
  // Four characters, two of them the same letter, give four shown glyphs.
  const auto out = insert(*doc, {{0, {text_task("Zoo!", "Cff Boxes")}}});
  const EmbeddedFont font = embedded_font(out, 105);
  // The subset must be under half the source font's size.
  EXPECT_LT(font.program.size(), test::read_bytes(test::test_font("layout_cff.otf")).size() / 2);
  const std::vector<uint32_t> shown = shown_glyphs(object_stream(out, 108));
  ASSERT_EQ(shown.size(), 4u);
  // With cids false, only the character-map round trip is checked.
  expect_glyphs_agree(font, shown, false);
}

TEST(InsertPipeline, TrueTypeSubsetKeepsItsGlyphIdsAndWidthsOfTheGlyphsShown) {
  // DejaVuSans sits alone in a fresh directory, so the task with no family has only that font to
  // use.
  test::TempDir fonts;
  fonts.copy(test::builtin_font("DejaVuSans.ttf"), "DejaVuSans.ttf");
  auto doc = open(pages_pdf(1));
  const auto out = insert(*doc, {{0, {text_task("Zoo!")}}}, fonts.path());
  const EmbeddedFont font = embedded_font(out, 105);
  // The subset must be under a tenth of the full file.
  EXPECT_LT(font.program.size(), test::fs::file_size(test::builtin_font("DejaVuSans.ttf")) / 10);
  const std::vector<uint32_t> shown = shown_glyphs(object_stream(out, 108));
  ASSERT_EQ(shown.size(), 4u);
  expect_glyphs_agree(font, shown, false);
  // The glyph ids are the full font's; the widths list those three glyphs only.
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face full = nullptr;
  ASSERT_EQ(FT_New_Face(library, test::builtin_font("DejaVuSans.ttf").c_str(), 0, &full), 0);
  // The first glyph shown is the full font's id for 'Z', so subsetting kept the ids unchanged.
  EXPECT_EQ(shown[0], FT_Get_Char_Index(full, 'Z'));
  FT_Done_Face(full);
  FT_Done_FreeType(library);
  const std::string cid_font = object_dict(out, 103);
  // Parses /W as "start [ w w ... ]" blocks; for example, "18 [ 500 500 500 ]" lists 18, 19 and
  // 20.
  std::istringstream widths(cid_font.substr(cid_font.find("/W [") + 3));
  std::string token;
  widths >> token;  // the array's "["
  std::set<uint32_t> listed;
  while (widths >> token && token != "]") {
    uint32_t glyph = std::stoul(token);
    widths >> token;  // the block's "["
    while (widths >> token && token != "]") listed.insert(glyph++);
  }
  // Z, o and ! are three distinct glyphs, and the listed ids must be exactly those.
  EXPECT_EQ(listed, std::set<uint32_t>(shown.begin(), shown.end()));
}

TEST(InsertPipeline, CollectionFaceEmbeddedAlone) {
  test::TempDir fonts;
  // A font collection is copied under a .ttf name; both of its faces are still found by family.
  fonts.copy(test::test_font("collection.ttc"), "collection.ttf");
  auto doc = open(pages_pdf(1));
  const auto out = insert(*doc, {{0, {text_task("ABC", "Coll One"), text_task("ABC", "Coll Two")}}}, fonts.path());
  // The Type0 objects of the two fonts are at 105 and 110.
  for (int type0 : {105, 110}) {
    SCOPED_TRACE(type0);
    const std::string program = embedded_font(out, type0).program;
    ASSERT_GT(program.size(), 4u);
    // No program starts with the collection header "ttcf", so each face is written out as a font
    // of its own.
    EXPECT_NE(program.substr(0, 4), "ttcf");
  }
  EXPECT_NE(object_dict(out, 103).find("/CIDFontType2"), std::string::npos);  // Coll One: TrueType
  EXPECT_NE(object_dict(out, 108).find("/CIDFontType0"), std::string::npos);  // Coll Two: CFF
}

TEST(InsertPipeline, CidKeyedCffKeepsCidsEqualToGlyphIds) {
  const path cjk = kFonts / "cjk";
  // Skipped when the cjk fonts folder is absent.
  if (!test::fs::exists(cjk)) GTEST_SKIP() << "no CID-keyed font (fonts-noto-cjk)";
  auto doc = open(pages_pdf(1));
  const auto out = insert(*doc, {{0, {text_task("\u4F60\u597D\u4E16\u754C")}}}, cjk);
  const EmbeddedFont font = embedded_font(out, 105);
  // The subset must be under a twentieth of the full file.
  EXPECT_LT(font.program.size(), test::fs::file_size(cjk / "NotoSansCJKsc-Regular.otf") / 20);
  EXPECT_NE(object_dict(out, 103).find("/Subtype /CIDFontType0"), std::string::npos);
  const std::vector<uint32_t> shown = shown_glyphs(object_stream(out, 108));
  ASSERT_EQ(shown.size(), 4u);
  // With cids true, each shown glyph's CID must also equal its id in the subset.
  expect_glyphs_agree(font, shown, true);
}

}  // namespace
}  // namespace Quorvex
