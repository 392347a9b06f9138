#pragma once
// Making the fonts of an insertion call reachable from a page: they are added to the
// /Font dictionary the page's fonts come from (its own resources, a resources object, or
// the resources it inherits through /Parent).

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>

#include "engine/document/pdf_object.h"

namespace Quorvex {

// Reads an object of the document (the page workers read under the call's document lock).
using ObjectReader = std::function<QvExtract::QvPdfObject(int)>;

// The objects above the pages (ancestors, resources objects, font dictionaries) that one
// pass over a call's pages has handled: however many pages share one, it is read and
// edited once, so the work stays linear in the file. Thread-safe.
class SharedFontTargets {
 public:
  // True for the first caller that names the object.
  bool claim(int num);

 private:
  std::mutex mutex_;
  std::unordered_set<int> claimed_;
};

struct FontMergeResult {
  std::string page_dict;                    // the page's dictionary, with the fonts when they went into it
  std::map<int, std::string> other_objects;  // edited objects other than the page: number to "N G obj ... endobj"
};

// Adds `font_entries` ("/Name N 0 R " per font) to the page's fonts. Keys count only at
// their dictionary's own level. Missing keys or unbalanced dictionaries add less or
// nothing; nothing is raised. Objects `targets` says are handled already are left alone.
FontMergeResult MergePageFonts(const QvExtract::QvPdfObject& page, const std::string& font_entries,
                               const ObjectReader& read, SharedFontTargets& targets);

// Every name written in the /Font dictionary the fonts of this page would be added to
// (# escapes decoded, slash dropped): names a new font must not take. Empty when
// `targets` says that dictionary was read already.
std::set<std::string> PageFontNames(const QvExtract::QvPdfObject& page, const ObjectReader& read,
                                    SharedFontTargets& targets);

}  // namespace Quorvex
