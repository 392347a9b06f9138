#pragma once
// The streams a page draws: the content streams and form XObjects whose data a reader of
// the page decodes, and the streams that readers run outside the content's own forms:
// tiling patterns, soft mask groups, Type 3 glyph procedures and annotation appearances.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace QvExtract {

class QvPdfDocument;

// A stream drawn outside the page's content and its forms, and what leads to it.
struct QvHiddenStream {
  int num = 0;
  std::string what;  // "tiling pattern /P0 (object 12)" and the like
  // The names the stream's operators look up: its own (whose forms are listed too), else
  // those it inherits.
  std::string resources;
  bool own_resources = false;
  // The annotation's /Rect, for an appearance stream (and what it draws).
  std::optional<std::array<float, 4>> annotation_rect;
};

struct QvPageStreams {
  std::vector<int> drawn;  // the content streams in reading order, then forms and hidden streams, each once
  std::vector<QvHiddenStream> hidden;
  bool cut = false;  // the walk stopped at its cap: streams may be missing
};

// The page's content streams and every form its resources, and those of the forms it draws,
// name under /XObject (forms without /Resources draw with their parent's); besides them,
// the streams of the tiling patterns, soft masks and Type 3 fonts those resources name, of
// its annotations' normal appearances, and what the own resources of these name in turn.
// Empty for an index outside the page list.
QvPageStreams page_streams(QvPdfDocument& doc, int index);

// page_streams(doc, index).drawn.
std::vector<int> page_drawn_streams(QvPdfDocument& doc, int index);

}  // namespace QvExtract
