// Fuzz target for the PDFium services on a hostile PDF: rendering (with a clip and with
// text hidden), the drawing list, and the editor loading it, combining it with another
// document both ways, emptying pages, placing an image and saving. An input that starts
// with "#forms" is instead a recipe for a page of streams that draw one another (forms,
// tiling patterns, soft masks, Type 3 glyphs, annotation appearances), loops and trees of
// them included, which the services must refuse or draw without running away; one that
// starts with "#chain", for a chain of such streams without a loop, each drawing the next
// one to three times, the last drawing many lines.

#include <array>
#include <cstdio>
#include <map>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/document/document.h"
#include "pdfium/drawings.h"
#include "pdfium/page_draw_check.h"
#include "pdfium/page_preview.h"
#include "pdfium/pdfium_editor_doc.h"
#include "pdfium/pdfium_limits.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 18;
constexpr int kMaxPages = 2;
constexpr float kScale = 0.25f;
constexpr int64_t kMaxPixels = 1 << 22;  // a bitmap of at most 16 MiB
constexpr size_t kMaxRecipeStreams = 8;
constexpr size_t kMaxRecipeDraws = 6;
constexpr size_t kMaxChainStreams = 48;
constexpr int kChainLinesStep = 64;
constexpr uint64_t kMaxRecipeDrawnWork = QvExtract::kMaxPdfiumPageDrawnWork / 16;
constexpr int kFirstStream = 10;
constexpr int kFirstFont = 30;
constexpr std::string_view kRecipeMark = "#forms";
constexpr std::string_view kChainMark = "#chain";

const std::string kOtherPdf =
    "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] >>\nendobj\n"
    "trailer\n<< /Root 1 0 R >>\n%%EOF\n";

// A clip across the page and clips past its right and bottom edges (no pixels).
const std::array<float, 4> kClips[] = {{-5, 20, 70.5f, 10}, {1e6f, 0, 2e6f, 10}, {0, 1e6f, 10, 2e6f}};

// Renders the whole page when its bitmap is small, then (as it is small, and when asked)
// clips of it.
void render(std::span<const uint8_t> bytes, int page_index, bool hide_text, bool clips) {
  std::vector<uint8_t> room;
  const quorvex::PreviewSink sink = [&room](int width, int height) -> uint8_t* {
    if (int64_t{width} * height > kMaxPixels) return nullptr;
    room.resize(static_cast<size_t>(width) * 4 * height);
    return room.data();
  };
  if (quorvex::RenderPdfPagePreviewTo("", bytes, page_index, kScale, std::nullopt, sink, nullptr, hide_text) && clips) {
    for (const auto& clip : kClips) {
      quorvex::RenderPdfPagePreviewTo("", bytes, page_index, kScale, clip, sink, nullptr, false);
    }
  }
}

template <typename Call>
void ignoring_failure(Call call) {
  try {
    call();
  } catch (const std::runtime_error&) {
  }
}

void edit(std::string_view input) {
  std::unique_ptr<PyPdfiumEditorDoc> doc;
  ignoring_failure([&] { doc = PyPdfiumEditorDoc::from_bytes(input); });
  if (!doc) return;
  auto other = PyPdfiumEditorDoc::from_bytes(kOtherPdf);
  ignoring_failure([&] { other->import_pages(*doc, ""); });
  ignoring_failure([&] { doc->import_pages(*other, "1"); });
  ignoring_failure([&] { doc->import_pages(*doc, "1"); });
  doc->close();
  for (int i = 0; i < kMaxPages; ++i) {
    ignoring_failure([&] { other->clean_contents(i); });
    ignoring_failure([&] { other->insert_image_rgba(i, 1, 1, "\xff\x00\x00\xff", {0, 0, 10, 10}); });
  }
  ignoring_failure([&] { PyPdfiumEditorDoc::from_bytes(other->save()); });
}

// Reads a recipe a byte at a time; zeros past its end.
class Recipe {
 public:
  explicit Recipe(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint8_t next() { return pos_ < bytes_.size() ? bytes_[pos_++] : 0; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// Content drawing `count` times the stream `target` in one of the ways a stream can be drawn.
std::string draw_text(uint8_t how, size_t target, int count) {
  const std::string n = std::to_string(target);
  std::string one;
  switch (how % 5) {
    case 0:
      one = "q 0.5 0 0 0.5 2 2 cm /S" + n + " Do Q\n";
      break;
    case 1:
      one = "/Pattern cs /P" + n + " scn 0 0 20 20 re f\n";
      break;
    case 2:
      one = "q /G" + n + " gs 0 0 20 20 re f Q\n";
      break;
    case 3:
      one = "BT /T" + n + " 8 Tf 1 1 Td (aa) Tj ET\n";
      break;
    default:
      one = "(S" + n + ") Do\n";  // PDFium takes a string for the name
      break;
  }
  std::string text;
  for (int i = 0; i < count; ++i) text += one;
  return text;
}

std::string recipe_content(Recipe& recipe, size_t streams) {
  std::string content = "0 0 1 rg 1 1 4 4 re f\n";
  const size_t draws = recipe.next() % (kMaxRecipeDraws + 1);
  for (size_t i = 0; i < draws; ++i) {
    const uint8_t how = recipe.next();
    const uint8_t target = recipe.next();
    content += draw_text(how, target % streams, 1 + (recipe.next() % 3));
  }
  return content;
}

// What stream `index` of a chain of `streams` draws: the next one, or many lines at the end.
std::string chain_content(Recipe& recipe, size_t index, size_t streams) {
  if (index + 1 < streams) {
    const uint8_t how = recipe.next();
    return draw_text(how, index + 1, 1 + recipe.next() % 3);
  }
  std::string lines;
  for (int i = recipe.next() * kChainLinesStep; i > 0; --i) lines += "0 0 m 9 9 l S\n";
  return lines;
}

// One page whose content and streams draw one another as the recipe says: freely, or as a
// chain from the page's content down. Each stream is at once a form, a tiling pattern, a soft
// mask group and a Type 3 glyph, and has the page's resources, none, or resources of its own
// without forms.
std::string recipe_pdf(std::span<const uint8_t> bytes, bool chain) {
  Recipe recipe(bytes);
  const size_t streams = 1 + recipe.next() % (chain ? kMaxChainStreams : kMaxRecipeStreams);
  std::map<int, std::string> objects;
  std::string xobjects, patterns, states, fonts;
  for (size_t i = 0; i < streams; ++i) {
    const std::string n = std::to_string(i);
    const std::string ref = std::to_string(kFirstStream + static_cast<int>(i)) + " 0 R";
    xobjects += "/S" + n + " " + ref + " ";
    patterns += "/P" + n + " " + ref + " ";
    states += "/G" + n + " << /SMask << /S /Luminosity /G " + ref + " >> >> ";
    fonts += "/T" + n + " " + std::to_string(kFirstFont + static_cast<int>(i)) + " 0 R ";
    objects[kFirstFont + static_cast<int>(i)] =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /CharProcs << /a " +
        ref + " >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [10] >>";
  }
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  objects[5] = "<< /XObject << " + xobjects + ">> /Pattern << " + patterns + ">> /ExtGState << " + states +
               ">> /Font << " + fonts + ">> >>";
  const size_t appearance = recipe.next() % (streams + 1);  // streams: none
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 60 60] /Resources 5 0 R /Contents 4 0 R" +
               (appearance < streams ? " /Annots [<< /Type /Annot /Subtype /Square /Rect [0 0 30 30] /AP << /N " +
                                           std::to_string(kFirstStream + static_cast<int>(appearance)) + " 0 R >> >>]"
                                     : std::string()) +
               " >>";
  const std::string page = chain ? draw_text(recipe.next(), 0, 1) : recipe_content(recipe, streams);
  objects[4] = "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "\nendstream";
  for (size_t i = 0; i < streams; ++i) {
    static const char* const kResources[] = {"/Resources 5 0 R", "", "/Resources << /XObject << >> >>"};
    const std::string content =
        "10 0 d0\n" + (chain ? chain_content(recipe, i, streams) : recipe_content(recipe, streams));
    objects[kFirstStream + static_cast<int>(i)] =
        "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /PatternType 1 /PaintType 1 /TilingType 1 "
        "/XStep 10 /YStep 10 /Group << /S /Transparency >> " +
        std::string(kResources[recipe.next() % 3]) + " /Length " + std::to_string(content.size()) +
        " >>\nstream\n" + content + "\nendstream";
  }
  std::string pdf = "%PDF-1.7\n";
  std::map<int, size_t> offsets;
  for (const auto& [num, body] : objects) {
    offsets[num] = pdf.size();
    pdf += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
  }
  const int size = offsets.rbegin()->first + 1;
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(size) + "\n";
  for (int num = 0; num < size; ++num) {
    char line[24];
    const auto found = offsets.find(num);
    std::snprintf(line, sizeof line, "%010zu %05d %c \n", found == offsets.end() ? 0 : found->second,
                  found == offsets.end() ? 65535 : 0, found == offsets.end() ? 'f' : 'n');
    pdf += line;
  }
  return pdf + "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
}

void run_services(std::span<const uint8_t> bytes, bool clips) {
  for (int i = 0; i < kMaxPages; ++i) {
    render(bytes, i, i == 1, clips);
    Quorvex::GetPageDrawings("", bytes, i);
  }
  edit(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes || !quorvex::InitPdfiumForPreview() || !Quorvex::init_pdfium_for_drawings()) return 0;
  const std::span<const uint8_t> bytes(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool chain = text.starts_with(kChainMark);
  if (!chain && !text.starts_with(kRecipeMark)) {
    run_services(bytes, true);
    return 0;
  }
  const std::string pdf = recipe_pdf(bytes.subspan((chain ? kChainMark : kRecipeMark).size()), chain);
  // PDFium takes a second or two on a page near the bound of what it may draw, and under the
  // sanitizers, which watch its every allocation, over ten times that: such a page is only
  // checked, and a recipe's page is rendered whole only (the clips cut the same drawing).
  const auto doc = QvExtract::QvPdfDocument::open_from_memory(std::vector<uint8_t>(pdf.begin(), pdf.end()));
  uint64_t work = 0;
  if (quorvex::page_draw_refusal(*doc, 0, &work).empty() && work > kMaxRecipeDrawnWork) return 0;
  run_services({reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size()}, false);
  return 0;
}
