#include "insert_text/base_font_name.h"

#include <array>
#include <string_view>

namespace Quorvex {
namespace {

constexpr int kTagLetters = 6;
constexpr uint64_t kAlphabet = 26;
// Bytes that would end a name or start an escape, comment or string in PDF text.
constexpr std::string_view kNameUnsafe = "()<>[]/%{}#";

constexpr std::array<std::array<const char*, 2>, 2> kNameStems = {{{"F_QVXRN", "F_QVXRI"}, {"F_QVXBN", "F_QVXBI"}}};

}  // namespace

std::string EmbeddedFontName(FT_Face face, bool bold, bool italic, size_t index) {
  const char* postscript = face ? FT_Get_Postscript_Name(face) : nullptr;
  std::string name = postscript ? postscript : "";
  if (name.empty()) name = std::string(kNameStems[bold][italic]) + "_" + std::to_string(index);
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 33 || byte > 126 || kNameUnsafe.find(c) != std::string_view::npos) c = '-';
  }
  return name;
}

std::string SubsetTag(uint64_t k) {
  std::string tag(kTagLetters, 'A');
  uint64_t digits = k / kAlphabet;
  for (int j = 0; j < kTagLetters; ++j) {
    tag[j] = static_cast<char>('A' + (k + 7 * j + digits % kAlphabet) % kAlphabet);
    digits /= kAlphabet;
  }
  return tag;
}

std::string FreeBaseFont(uint64_t k, const std::string& name, const std::set<std::string>& taken) {
  // The tags of `taken.size() + 1` consecutive numbers differ, so one of them is free.
  for (;; ++k) {
    std::string base_font = SubsetTag(k) + "+" + name;
    if (!taken.contains(base_font)) return base_font;
  }
}

}  // namespace Quorvex
