#pragma once
// Where a font's glyphs put their ink, as far as the font says: the outline's box from the
// font program (the embedded one, else the substitute file a standard font is drawn with),
// and for a Type 3 font the box its glyph procedure declares with d1, else /FontBBox. The
// box a text output reports for a glyph comes from the font's ascent and descent, which a
// font may state smaller than it draws.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/document/page_geometry.h"
#include "engine/document/pdf_object.h"
#include "engine/resources/font_program.h"

namespace QvExtract {

class QvPdfDocument;

// The boxes measured so far by the readers of one task, by font object and code: the pages
// of a task mostly show the same glyphs, which are then measured once. Safe to share between
// threads.
class QvGlyphInkBoxes {
 public:
  // The box measured for the code (itself none when the glyph has none); none when not yet.
  std::optional<std::optional<Rect>> find(int font_object, uint32_t code) const;
  void store(int font_object, uint32_t code, const std::optional<Rect>& box);

 private:
  mutable std::mutex mutex_;
  std::unordered_map<uint64_t, std::optional<Rect>> boxes_;
};

// The ink boxes of one font object, read as they are asked for: from `measured` when a reader
// of the task has measured them, else from the font, which is opened at the first such glyph
// and stays open while the reader lives, so a reader belongs to the thread that made it.
class QvGlyphInk {
 public:
  QvGlyphInk(QvPdfDocument& doc, int font_object, QvGlyphInkBoxes& measured);
  QvGlyphInk(const QvGlyphInk&) = delete;
  QvGlyphInk& operator=(const QvGlyphInk&) = delete;
  ~QvGlyphInk();

  // The box of the glyph `code` selects, in text space units before the font size (the
  // glyph's origin at 0, y up); none when the font does not say or the glyph draws nothing.
  // `cid` is the CID the font's CMap gives the code (the code itself for a simple font).
  std::optional<Rect> box(uint32_t code, uint32_t cid);

 private:
  struct Font;
  void open();
  std::optional<Rect> measure(uint32_t code, uint32_t cid);

  QvPdfDocument& doc_;
  const int font_object_;
  QvGlyphInkBoxes& measured_;
  std::unique_ptr<Font> font_;  // null until the first glyph measured here
  std::unordered_map<uint32_t, std::optional<Rect>> boxes_;
};

// The readers one thread keeps for the fonts of one task, by font object: fonts that share
// their values (shared_font_values.h) share one reader. They stay open from page to page: a
// worker opens a font program once for all the pages it takes, and knows the boxes it has
// seen without asking the other readers. A page of more fonts than a worker keeps open closes
// the oldest (the boxes they measured stay known to the task). Belongs to the thread that
// made it.
class QvGlyphInkReaders {
 public:
  QvGlyphInkReaders(QvPdfDocument& doc, QvGlyphInkBoxes& measured) : doc_(doc), measured_(measured) {}

  // Valid until the next call.
  QvGlyphInk& of(int font_object);
  // After a page: drops every reader when the worker keeps more than a few, so that a
  // document of many fonts holds open about one page's fonts, not those of all its pages.
  void end_page();

 private:
  struct Reader {
    std::string key;
    std::unique_ptr<QvGlyphInk> ink;
  };
  void close_oldest();

  QvPdfDocument& doc_;
  QvGlyphInkBoxes& measured_;
  // Oldest first, and closed in that order: FreeType finds a face it closes by walking the
  // faces its thread has open from the oldest.
  std::deque<Reader> readers_;
  std::unordered_map<std::string, QvGlyphInk*> by_key_;  // by shared-font key, else by object number
  std::unordered_map<int, std::string> keys_;            // each font object's key
};

}  // namespace QvExtract
