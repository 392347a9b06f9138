#include "insert_text/font_choice.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/encoding/ucdn.h"
#include "insert_text/code_points.h"
#include "insert_text/font_name.h"

namespace Quorvex {
namespace {

using Style = std::pair<int, int>;  // bold, italic

constexpr std::array<Style, 4> kBucketOrder = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
constexpr uint32_t kArabicLetterAlef = 0x0627;

// The asked style first, then the others in bucket order.
std::array<Style, 4> style_order(bool bold, bool italic) {
  const Style asked{bold ? 1 : 0, italic ? 1 : 0};
  std::array<Style, 4> order{asked};
  size_t next = 1;
  for (const Style& style : kBucketOrder)
    if (style != asked) order[next++] = style;
  return order;
}

// Font choice reads the coverage copies, index-aligned with the bucket's slots.
const std::vector<uint8_t>* coverage_of(const FontCache& cache, int bold, int italic, size_t index) {
  const auto& copies = cache.coverage_copies[bold][italic];
  return index < copies.size() ? &copies[index] : nullptr;
}

bool has(const std::vector<uint8_t>& coverage, uint32_t code_point) {
  return code_point < coverage.size() && coverage[code_point];
}

bool covers_all(const std::vector<uint8_t>* coverage, std::span<const uint32_t> code_points) {
  if (!coverage) return false;
  for (uint32_t c : code_points)
    if (!has(*coverage, c)) return false;
  return true;
}

size_t covered_count(const std::vector<uint8_t>* coverage, std::span<const uint32_t> code_points) {
  if (!coverage) return 0;
  size_t count = 0;
  for (uint32_t c : code_points) count += has(*coverage, c) ? 1 : 0;
  return count;
}

// A family is matched by its whole name before any looser rule: "DejaVu Sans" must not
// stand for "DejaVu Sans Mono" where the latter is there.
enum class FamilyRule { kWholeName, kLoose };
constexpr std::array<FamilyRule, 2> kFamilyRules = {FamilyRule::kWholeName, FamilyRule::kLoose};

bool family_matches(const std::string& slot_key, std::string_view key, FamilyRule rule) {
  if (key.empty()) return false;
  if (rule == FamilyRule::kWholeName) return slot_key == key;
  if (slot_key.find(key) != std::string::npos) return true;  // equal or containing
  return slot_key.size() >= 4 && key.find(slot_key) != std::string_view::npos;
}

FontSlot* family_slot(FontCache& cache, std::span<const uint32_t> code_points, bool bold, bool italic,
                      std::string_view key, FamilyRule rule) {
  auto& bucket = cache.buckets[bold][italic];
  for (size_t k = 0; k < bucket.size(); ++k) {
    if (family_matches(bucket[k].family_key, key, rule) && covers_all(coverage_of(cache, bold, italic, k), code_points))
      return &bucket[k];
  }
  return nullptr;
}

FontSlot* family_slot_any_coverage(FontCache& cache, bool bold, bool italic, std::string_view key, FamilyRule rule) {
  for (FontSlot& slot : cache.buckets[bold][italic])
    if (family_matches(slot.family_key, key, rule)) return &slot;
  return nullptr;
}

// Line feeds and tabs are layout, and other control characters are never drawn: none of
// them has a say in which font draws a text.
std::vector<uint32_t> drawn_code_points(std::span<const uint32_t> code_points) {
  std::vector<uint32_t> drawn;
  drawn.reserve(code_points.size());
  for (uint32_t c : code_points)
    if (!IsControl(c)) drawn.push_back(c);
  return drawn;
}

int64_t family_score(const std::string& slot_key, std::string_view key) {
  if (key.empty()) return 0;
  if (slot_key == key) return 10000;
  if (slot_key.find(key) != std::string::npos) return 5000;
  if (slot_key.size() >= 4 && key.find(slot_key) != std::string_view::npos) return 2500;
  return 0;
}

FontSlot* first_covering_slot(FontCache& cache, std::span<const uint32_t> code_points, bool bold, bool italic) {
  for (const auto& [b, i] : style_order(bold, italic)) {
    auto& bucket = cache.buckets[b][i];
    for (size_t k = 0; k < bucket.size(); ++k)
      if (covers_all(coverage_of(cache, b, i, k), code_points)) return &bucket[k];
  }
  return nullptr;
}

// Most covered code points first; then family, then style. 64-bit: a few thousand covered
// code points times a million do not fit 32 bits. Ties go to the slot visited first.
FontSlot* best_partial_slot(FontCache& cache, std::span<const uint32_t> code_points, bool bold, bool italic,
                            std::string_view key) {
  FontSlot* best = nullptr;
  int64_t best_score = 0;
  for (const auto& [b, i] : kBucketOrder) {
    auto& bucket = cache.buckets[b][i];
    for (size_t k = 0; k < bucket.size(); ++k) {
      const size_t covered = covered_count(coverage_of(cache, b, i, k), code_points);
      if (covered == 0) continue;
      const int64_t score = static_cast<int64_t>(covered) * 1000000 + family_score(bucket[k].family_key, key) +
                            (b == int(bold) ? 100 : 0) + (i == int(italic) ? 100 : 0);
      if (!best || score > best_score) {
        best = &bucket[k];
        best_score = score;
      }
    }
  }
  return best;
}

// The usual names of the standard families, and the built-in family of the same metrics
// each stands for where no font of the fonts directory bears the name itself.
struct FamilyAlias {
  std::string_view name;    // a family key
  std::string_view family;  // the key of the family drawn instead
};
constexpr std::array<FamilyAlias, 15> kFamilyAliases = {{
    {"times", "liberationserif"},
    {"timesroman", "liberationserif"},
    {"timesnewroman", "liberationserif"},
    {"serif", "liberationserif"},
    {"courier", "liberationmono"},
    {"couriernew", "liberationmono"},
    {"monospace", "liberationmono"},
    {"mono", "liberationmono"},
    {"arial", "liberationsans"},
    {"helvetica", "liberationsans"},
    {"sansserif", "liberationsans"},
    {"sans", "liberationsans"},
    {"arimo", "liberationsans"},
    {"tinos", "liberationserif"},
    {"cousine", "liberationmono"},
}};

// Parts of the family keys of fonts made for Arabic: Arabic asked in no family is drawn in
// the first of them, not in a font that covers Arabic beside other scripts.
constexpr std::array<std::string_view, 6> kArabicFamilyParts = {"amiri",        "naskh", "arabic",
                                                                "scheherazade", "lateef", "kufi"};

template <typename Predicate>
const FontSlot* find_slot(const FontCache& cache, Predicate matches) {
  for (const auto& [b, i] : kBucketOrder)
    for (const FontSlot& slot : cache.buckets[b][i])
      if (matches(slot.family_key)) return &slot;
  return nullptr;
}

const FontSlot* arabic_family_slot(const FontCache& cache) {
  return find_slot(cache, [](const std::string& key) {
    for (std::string_view part : kArabicFamilyParts)
      if (key.find(part) != std::string::npos) return true;
    return false;
  });
}

// The family key a choice looks for: the asked family's own key when a font bears it,
// else the built-in family its name stands for; with no family asked, a font made for
// Arabic for Arabic text.
std::string family_key(const FontCache& cache, const QvInsertTextTask& task, std::span<const uint32_t> code_points) {
  std::string key = NormalizeFontName(task.font_family);
  if (key.empty()) {
    static const int arabic_script = ucdn_get_script(kArabicLetterAlef);
    if (LeadingScript(code_points) != arabic_script) return key;
    const FontSlot* slot = arabic_family_slot(cache);
    return slot ? slot->family_key : key;
  }
  if (find_slot(cache, [&key](const std::string& slot_key) { return slot_key == key; })) return key;
  for (const FamilyAlias& alias : kFamilyAliases) {
    if (alias.name != key) continue;
    if (find_slot(cache, [&alias](const std::string& slot_key) { return slot_key == alias.family; }))
      return std::string(alias.family);
  }
  return key;
}

FontSlot* first_slot(FontCache& cache) {
  for (const auto& [b, i] : kBucketOrder)
    if (!cache.buckets[b][i].empty()) return &cache.buckets[b][i].front();
  return nullptr;
}

}  // namespace

FontSlot* FindFamilySlot(FontCache& cache, std::span<const uint32_t> code_points, bool bold, bool italic,
                         std::string_view family_key) {
  for (FamilyRule rule : kFamilyRules)
    if (FontSlot* slot = family_slot(cache, code_points, bold, italic, family_key, rule)) return slot;
  return nullptr;
}

FontSlot* FindFamilySlotAnyCoverage(FontCache& cache, bool bold, bool italic, std::string_view family_key) {
  for (FamilyRule rule : kFamilyRules)
    if (FontSlot* slot = family_slot_any_coverage(cache, bold, italic, family_key, rule)) return slot;
  return nullptr;
}

FontSlot* ChooseFontSlot(FontCache& cache, const QvInsertTextTask& task, std::span<const uint32_t> code_points) {
  if (code_points.empty()) return nullptr;
  const std::vector<uint32_t> drawn = drawn_code_points(code_points);
  const std::string key = family_key(cache, task, drawn);
  const auto order = style_order(task.bold, task.italic);
  for (FamilyRule rule : kFamilyRules)
    for (const auto& [b, i] : order)
      if (FontSlot* slot = family_slot(cache, drawn, b, i, key, rule)) return slot;
  if (FontSlot* slot = first_covering_slot(cache, drawn, task.bold, task.italic)) return slot;
  if (FontSlot* slot = best_partial_slot(cache, drawn, task.bold, task.italic, key)) return slot;
  for (FamilyRule rule : kFamilyRules)
    for (const auto& [b, i] : order)
      if (FontSlot* slot = family_slot_any_coverage(cache, b, i, key, rule)) return slot;
  return first_slot(cache);
}

FontSlot* RecordingFontChooser::operator()(std::span<const uint32_t> code_points) const {
  FontSlot* slot = ChooseFontSlot(cache_, task_, code_points);
  if (slot) {
    slot->used = true;
    slot->used_code_points.insert(code_points.begin(), code_points.end());
  }
  return slot;
}

}  // namespace Quorvex
