/*
 * Builds the encoding of a simple font: for codes 0 to 255, a glyph name and a Unicode code point.
 * read_simple_font_encoding picks a base and lays /Differences over it. The base is a predefined
 * encoding by name, the embedded program's own encoding, the standard font's built-in encoding, or
 * the identity. The four predefined encodings are built once per process and shared, and within a
 * QvFontBuildScope each numbered font's result is built once. The public helpers below also give
 * bare code-to-code-point maps for other builders.
 */
#include "engine/resources/font_encoding.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "engine/document/document.h"
#include "engine/encoding/code_point.h"
#include "engine/encoding/glyph_name_encodings.h"
#include "engine/encoding/glyph_names.h"
#include "engine/encoding/symbolic_fonts.h"
#include "engine/resources/font_build_scope.h"
#include "engine/resources/font_dictionary.h"
#include "engine/resources/font_program.h"
#include "engine/resources/font_unicode.h"
#include "engine/resources/page_resources.h"
#include "engine/resources/standard_font_names.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"
#include "engine/syntax/pdf_number.h"

namespace QvExtract {

namespace {

// The symbolic bit of a font descriptor's /Flags. Only TrueType programs with this bit set have
// their cmap read as an encoding.
constexpr int kFlagSymbolic = 1 << 2;
// FT_Get_Glyph_Name's buffer; longer names are cut.
constexpr size_t kGlyphNameBytes = 64;

// The code point of a glyph name, when it stands for a Unicode scalar value.
std::optional<int> name_code_point(const std::string& name) {
  const int cp = glyph_name_to_unicode(name);
  // Zero, negative values and anything at or above kCodePointLimit count as no code point.
  if (cp >= 1 && static_cast<uint32_t>(cp) < kCodePointLimit) return cp;
  return std::nullopt;
}

struct PredefinedEncoding {
  std::string_view name;
  const char* const* glyph_names;
};

constexpr std::array<PredefinedEncoding, 4> kPredefinedEncodings = {{
    {"StandardEncoding", fz_glyph_name_from_adobe_standard},
    {"MacRomanEncoding", fz_glyph_name_from_mac_roman},
    {"WinAnsiEncoding", fz_glyph_name_from_win_ansi},
    {"MacExpertEncoding", fz_glyph_name_from_mac_expert},
}};

// The index of a predefined encoding in kPredefinedEncodings; nothing for any other name.
std::optional<size_t> predefined_index(std::string_view name) {
  for (size_t i = 0; i < kPredefinedEncodings.size(); ++i) {
    if (kPredefinedEncodings[i].name == name) return i;
  }
  return std::nullopt;
}

using SharedEncoding = std::shared_ptr<const QvSimpleFontEncoding>;

// One of the four predefined encodings, by its name; null for any other name. Each is built
// once per process, when first asked for, and shared: most fonts take one as it stands.
SharedEncoding predefined_encoding(std::string_view name) {
  // One once_flag per encoding lets concurrent callers build each table once. After call_once
  // returns, they read it without further locking.
  static std::array<std::once_flag, kPredefinedEncodings.size()> built;
  static std::array<SharedEncoding, kPredefinedEncodings.size()> encodings;
  const auto index = predefined_index(name);
  if (!index) return nullptr;
  std::call_once(built[*index], [i = *index] {
    const char* const* table = kPredefinedEncodings[i].glyph_names;
    QvSimpleFontEncoding encoding;
    encoding.code_points = build_encoding_name_map(table);
    for (int code = 0; code <= 255; ++code) {
      // Codes rise, so the hint at the end appends. Null and empty table entries get no glyph
      // name.
      if (table[code] && *table[code]) encoding.glyph_names.emplace_hint(encoding.glyph_names.end(), code, table[code]);
    }
    encodings[i] = std::make_shared<const QvSimpleFontEncoding>(std::move(encoding));
  });
  return encodings[*index];
}

void set_glyph(QvSimpleFontEncoding& encoding, int code, const std::string& name) {
  // The glyph name is always replaced, but the code point only when the name gives one. A name
  // with no code point therefore keeps any code point the map already held.
  encoding.glyph_names[code] = name;
  if (const auto cp = name_code_point(name)) encoding.code_points[code] = *cp;
}

// The name FreeType gives a glyph; empty for none and for .notdef.
std::string glyph_name(FT_Face face, FT_UInt glyph) {
  char name[kGlyphNameBytes] = {};
  // Index 0 is the .notdef glyph. A failing lookup, or a face without glyph names, also gives an
  // empty name, which callers skip.
  if (glyph == 0 || !FT_HAS_GLYPH_NAMES(face) || FT_Get_Glyph_Name(face, glyph, name, sizeof name) != 0) return {};
  return std::string(name) == ".notdef" ? std::string() : std::string(name);
}

FT_CharMap find_charmap(FT_Face face, std::initializer_list<FT_Encoding> encodings) {
  // The outer loop makes the list order the preference: the first wanted encoding that any charmap
  // has wins.
  for (FT_Encoding wanted : encodings) {
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
      if (face->charmaps[i]->encoding == wanted) return face->charmaps[i];
    }
  }
  return nullptr;
}

FT_CharMap find_sfnt_charmap(FT_Face face, FT_UShort platform, FT_UShort encoding) {
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    const FT_CharMap charmap = face->charmaps[i];
    if (charmap->platform_id == platform && charmap->encoding_id == encoding) return charmap;
  }
  return nullptr;
}

// The encoding an embedded program states: a Type 1 or CFF program's own encoding (its
// glyphs by code, named by the program), or a symbolic TrueType's (3,0) or (1,0) cmap named
// by its glyph names. Nothing when the font embeds no readable program with one.
std::optional<QvSimpleFontEncoding> program_encoding(QvPdfDocument& doc, const std::string& descriptor) {
  if (descriptor.empty()) return std::nullopt;
  const QvFontFace face(doc, descriptor);
  if (!face) return std::nullopt;
  const FT_Face f = face.face();
  QvSimpleFontEncoding encoding;
  if (FT_IS_SFNT(f)) {
    const int flags = saturate_to_int(parse_number_after_key(descriptor, "/Flags", QxKeyRule::kWholeName, 0));
    // A TrueType program without the symbolic flag gives no encoding of its own, and base_encoding
    // falls back further.
    if (!(flags & kFlagSymbolic)) return std::nullopt;
    // (3,0) is preferred to (1,0). Only (3,0) has the F000 to F200 ranges tried below.
    FT_CharMap charmap = find_sfnt_charmap(f, 3, 0);
    const bool microsoft = charmap != nullptr;
    if (!charmap) charmap = find_sfnt_charmap(f, 1, 0);
    if (!charmap || FT_Set_Charmap(f, charmap) != 0) return std::nullopt;
    for (int code = 0; code <= 255; ++code) {
      FT_UInt glyph = FT_Get_Char_Index(f, static_cast<FT_ULong>(code));
      // A (3,0) table may put the codes at F000, F100 or F200 instead.
      for (FT_ULong high = 0xF000; microsoft && glyph == 0 && high <= 0xF200; high += 0x100) {
        glyph = FT_Get_Char_Index(f, high | static_cast<FT_ULong>(code));
      }
      if (const std::string name = glyph_name(f, glyph); !name.empty()) set_glyph(encoding, code, name);
    }
    return encoding;
  }
  // The Adobe charmaps are tried in this order, custom first, and each code's glyph is named by
  // the program.
  const FT_CharMap charmap = find_charmap(
      f, {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_STANDARD, FT_ENCODING_ADOBE_EXPERT, FT_ENCODING_ADOBE_LATIN_1});
  // A program that has none of these charmaps, or where the charmap cannot be selected, gives no
  // encoding.
  if (!charmap || FT_Set_Charmap(f, charmap) != 0) return std::nullopt;
  for (int code = 0; code <= 255; ++code) {
    if (const std::string name = glyph_name(f, FT_Get_Char_Index(f, static_cast<FT_ULong>(code))); !name.empty()) {
      set_glyph(encoding, code, name);
    }
  }
  return encoding;
}

SharedEncoding encoding_of_symbolic_table(const QvSymbolicFontMap& table) {
  QvSimpleFontEncoding encoding;
  // Only code points are filled; these tables give no glyph names.
  for (const auto& [code, cp] : table) encoding.code_points.emplace(code, cp);
  return std::make_shared<const QvSimpleFontEncoding>(std::move(encoding));
}

// The built-in encoding of the standard font the name stands for; null for other fonts.
SharedEncoding standard_font_encoding(const std::string& base_name) {
  const std::string name = standard_font_name(base_name);
  if (name.empty()) return nullptr;
  if (name == "Symbol") return encoding_of_symbolic_table(get_symbol_mapping());
  if (name == "ZapfDingbats") return encoding_of_symbolic_table(get_zapf_dingbats_mapping());
  // The standard fonts other than Symbol and ZapfDingbats use StandardEncoding as their built-in
  // encoding.
  return predefined_encoding("StandardEncoding");
}

SharedEncoding base_encoding(QvPdfDocument& doc, const QvPdfObject& font, const std::string& encoding_name) {
  // A predefined /Encoding name wins over anything the program states.
  if (SharedEncoding encoding = predefined_encoding(encoding_name)) return encoding;
  // A Type 3 font whose name is not predefined goes straight to the identity.
  if (!is_type3_font_subtype(font_subtype(font.dict))) {
    const std::string descriptor = get_font_descriptor_text(doc, font.dict);
    if (auto encoding = program_encoding(doc, descriptor)) {
      return std::make_shared<const QvSimpleFontEncoding>(std::move(*encoding));
    }
    // The standard font's encoding applies only when the descriptor names no program. A program
    // that exists but yields no encoding leads to the identity instead.
    if (font_file_ref(descriptor, kBuilderFontFileKeys) <= 0) {
      if (SharedEncoding encoding =
              standard_font_encoding(parse_name_after_key(font.dict, "/BaseFont", QxKeyRule::kWholeName))) {
        return encoding;
      }
    }
  }
  QvSimpleFontEncoding identity;
  identity.code_points = identity_encoding_map();
  return std::make_shared<const QvSimpleFontEncoding>(std::move(identity));
}

// The code points of /Differences glyph names over `map`: a name that stands for none leaves
// its code as it was.
void apply_difference_code_points(const QvGlyphNameMap& differences, QvEncodingMap& map) {
  for (const auto& [code, glyph] : differences) {
    const int cp = glyph_name_to_unicode(glyph);
    // A result of zero or below means the name stands for no code point, so the code keeps its old
    // value.
    if (cp > 0) map[code] = cp;
  }
}

// The base encoding as it stands when the font changes nothing in it, else a copy with its
// /Differences.
SharedEncoding read_simple_font_encoding(QvPdfDocument& doc, const QvPdfObject& font) {
  const std::string& dict = font.dict;
  std::string name = parse_name_after_key(dict, "/Encoding", QxKeyRule::kWholeName);
  std::string encoding_dict;
  if (name.empty()) {
    // /Encoding is followed as a reference only when it is not a name. The referenced object's
    // /BaseEncoding is looked for in its dict first, then in its body.
    const int ref = parse_ref_id_after_key(dict, "/Encoding", QxKeyRule::kWholeName);
    if (ref > 0) {
      const QvPdfObject encoding = doc.read_obj(ref);
      encoding_dict = encoding.dict;
      name = parse_name_after_key(encoding.dict, "/BaseEncoding", QxKeyRule::kWholeName);
      if (name.empty()) name = parse_name_after_key(encoding.body, "/BaseEncoding", QxKeyRule::kWholeName);
    }
  }
  // This runs when /Encoding is not a reference or the referenced object's dict is empty. An
  // inline dictionary then supplies /Differences and, when no name is known yet, /BaseEncoding.
  if (encoding_dict.empty()) {
    extract_inline_dict_after_key(dict, "/Encoding", QxKeyRule::kWholeName, encoding_dict);
    if (!encoding_dict.empty() && name.empty()) {
      name = parse_name_after_key(encoding_dict, "/BaseEncoding", QxKeyRule::kWholeName);
    }
  }
  SharedEncoding base = base_encoding(doc, font, name);
  QvGlyphNameMap differences = encoding_dict.empty() ? QvGlyphNameMap() : read_encoding_differences(encoding_dict);
  // Without differences the shared base is returned as is, so fonts that use a predefined encoding
  // unchanged share one object.
  if (differences.empty()) return base;
  // Code points are laid over first and the glyph names moved in afterwards, because the move
  // empties the strings in differences.
  QvSimpleFontEncoding encoding = *base;
  apply_difference_code_points(differences, encoding.code_points);
  for (auto& [code, glyph] : differences) encoding.glyph_names[code] = std::move(glyph);
  return std::make_shared<const QvSimpleFontEncoding>(std::move(encoding));
}

}  // namespace

std::shared_ptr<const QvSimpleFontEncoding> build_simple_font_encoding(QvPdfDocument& doc, const QvPdfObject& font) {
  const auto read = [&] { return read_simple_font_encoding(doc, font); };
  QvFontBuildScope* scope = QvFontBuildScope::current();
  // Without a scope, or for a font with no object number to key on, the encoding is built fresh on
  // each call.
  if (!scope || font.num <= 0) return read();
  if (auto known = scope->encoding(font.num)) return known;
  // The result is stored in the scope, so later builders on this thread get the same object.
  return scope->keep_encoding(font.num, read());
}

QvGlyphNameMap read_encoding_differences(const std::string& encoding_dict) {
  QvGlyphNameMap names;
  const size_t key = find_key(encoding_dict, "/Differences", QxKeyRule::kWholeName);
  // No /Differences key, or no [ after it, gives no differences.
  if (key == std::string::npos) return names;
  size_t pos = encoding_dict.find('[', key);
  if (pos == std::string::npos) return names;
  ++pos;
  // The running code: each number sets it, and each name takes it and moves it on by one. For [32
  // /space /exclam 65 /A] this gives 32 space, 33 exclam and 65 A.
  int64_t code = -1;
  const size_t n = encoding_dict.size();
  while (pos < n) {
    const char c = encoding_dict[pos];
    if (c == ']') break;
    // A sign or digit starts a number made of the digits that follow.
    if (qx_is_digit(static_cast<unsigned char>(c)) || c == '+' || c == '-') {
      const size_t start = pos++;
      while (pos < n && qx_is_digit(static_cast<unsigned char>(encoding_dict[pos]))) ++pos;
      code = read_pdf_int(std::string_view(encoding_dict).substr(start, pos - start));
    } else if (c == '/') {
      const size_t start = ++pos;
      while (pos < n) {
        const unsigned char g = static_cast<unsigned char>(encoding_dict[pos]);
        // A name ends at white space, the next slash, or an angle or square bracket; the whole
        // scan stops at the first ].
        if (qx_is_space(g) || g == '/' || g == '<' || g == '>' || g == '[' || g == ']') break;
        ++pos;
      }
      // Codes outside 0 to 255 store nothing but still advance, so the names after them keep their
      // positions.
      if (code >= 0 && code <= 255) {
        names[static_cast<int>(code)] = qx_decode_name(std::string_view(encoding_dict).substr(start, pos - start));
      }
      ++code;
    } else {
      // Any other byte, such as white space, is stepped over one at a time.
      ++pos;
    }
  }
  return names;
}

void parse_encoding_differences(const std::string& encoding_dict, QvEncodingMap& map) {
  // Only code points change; glyph names in the differences are not kept.
  apply_difference_code_points(read_encoding_differences(encoding_dict), map);
}

QvEncodingMap build_encoding_name_map(const char* const* table) {
  QvEncodingMap map;
  for (int code = 0; code <= 255; ++code) {
    // Null and empty entries, and names with no code point, leave their codes out of the map.
    if (!table[code] || !*table[code]) continue;
    if (const auto cp = name_code_point(table[code])) map[code] = *cp;
  }
  return map;
}

QvEncodingMap base_encoding_unicode_map(const std::string& name) {
  const SharedEncoding encoding = predefined_encoding(name);
  // A name that is not one of the four predefined encodings gives an empty map.
  return encoding ? encoding->code_points : QvEncodingMap{};
}

QvEncodingMap identity_encoding_map() {
  QvEncodingMap map;
  for (int code = 0; code <= 255; ++code) map.emplace_hint(map.end(), code, code);
  return map;
}

}  // namespace QvExtract
