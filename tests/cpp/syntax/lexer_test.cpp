/*
 * Tests the PDF lexer's scanners against tables of inputs. The number, reference, object-header
 * and cross-reference readers are each run in a terminated form and a form bounded by a limit
 * pointer. The byte search is checked against std::string_view::find, and the character classes
 * are checked over all 256 byte values. Name decoding, whole-name search, the token reader and
 * literal-string ends are checked on escaped, nested and unterminated text. Table rows run under
 * SCOPED_TRACE, so a failure names its input.
 */
#include "engine/syntax/lexer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QvExtract {
namespace {

// One row of the qx_strtol table: the input, the value expected and the bytes read, measured as
// end minus text.
struct StrtolCase {
  const char* text;
  long value;
  long consumed;  // 0: nothing read, end pointer at the start
};

TEST(LexerTest, Strtol) {
  // "12abc" stops after 2 bytes. " \t-42 " skips two blanks, then reads the sign and two digits,
  // so it reads 5 bytes. "0x1F" in base 10 reads only the 0. The 20-digit row reads every digit
  // and expects 1, the value reduced modulo 2^64. "\x80" "1" is split so the escape stops before
  // the 1.
  const StrtolCase cases[] = {
      {"   -", 0, 0},     {"+a", 0, 0},       {"007", 7, 3},         {"12abc", 12, 2},
      {" \t-42 ", -42, 5}, {"2.5", 2, 1},       {"", 0, 0},            {"\x80" "1", 0, 0},
      {"+-1", 0, 0},      {"0x1F", 0, 1},      {"18446744073709551617", 1, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The end check relies on qx_strtol setting end even when nothing is read; it then points at
    // the start.
    char* end = nullptr;
    EXPECT_EQ(qx_strtol(c.text, &end, 10), c.value);
    EXPECT_EQ(end - c.text, c.consumed);
  }
}

// The limit form reads only the digits before the limit: "12345" with limit text + 3 gives 123. A
// limit at the start reads nothing and gives 0.
TEST(LexerTest, StrtolStopsAtLimit) {
  const char text[] = "12345";
  char* end = nullptr;
  EXPECT_EQ(qx_strtol(text, text + 3, &end, 10), 123);
  EXPECT_EQ(end, text + 3);
  EXPECT_EQ(qx_strtol(text, text, &end, 10), 0);
  EXPECT_EQ(end, text);
}

struct RefCase {
  const char* text;
  bool ok;
  int num;
  int gen;
};

// "1 0R" and "1 0 RG" show that R needs no delimiter on either side. "0 0 R" and "-3 0 R" fail
// because the number must be positive. A generation of -0 passes and -1 fails.
TEST(LexerTest, ParseObjRef) {
  const RefCase cases[] = {
      {"5 0 R", true, 5, 0},   {"1 0R", true, 1, 0},   {"1+0 R", true, 1, 0}, {"1 0 RG", true, 1, 0},
      {"3 -0 R", true, 3, 0},  {"0 0 R", false, 0, 0}, {"-3 0 R", false, 0, 0}, {"3 -1 R", false, 0, 0},
      {"3 0 obj", false, 0, 0}, {"3 R", false, 0, 0},  {"  12\n 7 R", true, 12, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Both outputs start at -99, so a failed parse is shown to leave them untouched.
    int num = -99, gen = -99;
    EXPECT_EQ(qx_parse_obj_ref(c.text, num, gen), c.ok);
    EXPECT_EQ(num, c.ok ? c.num : -99);
    EXPECT_EQ(gen, c.ok ? c.gen : -99);
  }
}

TEST(LexerTest, ParseObjHeader) {
  int num = 0, gen = 0;
  // The obj keyword needs no delimiter after it, so "obj<<" and "objx" both pass.
  EXPECT_TRUE(qx_parse_obj_header("5 0 obj<<", num, gen));
  EXPECT_EQ(num, 5);
  EXPECT_TRUE(qx_parse_obj_header("5 2 objx", num, gen));
  EXPECT_EQ(gen, 2);
  EXPECT_TRUE(qx_parse_obj_header("4294967297 0 obj", num, gen));  // low 32 bits kept
  EXPECT_EQ(num, 1);
  // A cut-off keyword or a reference's R is no header.
  EXPECT_FALSE(qx_parse_obj_header("5 0 ob", num, gen));
  EXPECT_FALSE(qx_parse_obj_header("5 0 R", num, gen));
}

TEST(LexerTest, ParseXrefLine) {
  long offset = -1;
  int gen = -1;
  char type = 0;
  // A cross-reference entry: a 10-digit offset, a 5-digit generation, then n or f, with a trailing
  // CR, LF or nothing.
  EXPECT_TRUE(qx_parse_xref_line("0000000017 00000 n \r", offset, gen, type));
  EXPECT_EQ(offset, 17);
  EXPECT_EQ(gen, 0);
  EXPECT_EQ(type, 'n');
  EXPECT_TRUE(qx_parse_xref_line("0000000000 65535 f\n", offset, gen, type));
  EXPECT_EQ(gen, 65535);
  EXPECT_EQ(type, 'f');
  // Unlike the object number of a header, the offset keeps a value past 2^31.
  EXPECT_TRUE(qx_parse_xref_line("3000000000 00000 n", offset, gen, type));
  EXPECT_EQ(offset, 3000000000L);
  // Any type other than n or f fails, a signed offset fails, and so does a line missing its
  // fields.
  EXPECT_FALSE(qx_parse_xref_line("0000000017 00000 x", offset, gen, type));
  EXPECT_FALSE(qx_parse_xref_line("-000000017 00000 n", offset, gen, type));
  EXPECT_FALSE(qx_parse_xref_line("0000000017", offset, gen, type));
}

TEST(LexerTest, ParseXrefLine3WalksTriples) {
  const char text[] = " 12 0 R 13 0 R";
  int a = 0, b = 0, consumed = 0;
  char type = 0;
  // consumed covers the leading space, so " 12 0 R" counts 7 and the next call starts at " 13 0
  // R".
  ASSERT_TRUE(qx_parse_xref_line_3(text, a, b, type, consumed));
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(type, 'R');
  EXPECT_EQ(consumed, 7);
  ASSERT_TRUE(qx_parse_xref_line_3(text + consumed, a, b, type, consumed));
  EXPECT_EQ(a, 13);
  // Two numbers with no third token fail.
  EXPECT_FALSE(qx_parse_xref_line_3("1 2  ", a, b, type, consumed));
}

TEST(LexerTest, TrimWhitespace) {
  // All six ASCII white space bytes are trimmed, \v and \f included; text of white space alone
  // trims to empty.
  EXPECT_EQ(trim_whitespace(" \t\r\n\v\fabc \n"), "abc");
  EXPECT_EQ(trim_whitespace(" \n "), "");
  EXPECT_EQ(trim_whitespace(std::string("\0a\0", 3)), std::string("\0a\0", 3));  // NUL is not whitespace
}

// The bounded forms never look at the byte at `limit`: file bytes end there, unterminated.
TEST(LexerTest, BoundedScannersStopAtTheLimit) {
  // "12 0 R" spans bytes 0 to 5, "3 0 obj" 7 to 13 and "17 0 n" 15 to 20. A limit one past each
  // last byte passes, and a limit on that byte cuts the final token and fails.
  const std::string text = "12 0 R 3 0 obj 17 0 n";
  const char* p = text.c_str();
  int num = 0, gen = 0, consumed = 0;
  long offset = 0;
  char type = 0;
  EXPECT_TRUE(qx_parse_obj_ref(p, p + 6, num, gen));
  EXPECT_FALSE(qx_parse_obj_ref(p, p + 5, num, gen));
  EXPECT_TRUE(qx_parse_obj_header(p + 7, p + 14, num, gen));
  EXPECT_EQ(num, 3);
  EXPECT_FALSE(qx_parse_obj_header(p + 7, p + 13, num, gen));
  EXPECT_TRUE(qx_parse_xref_line(p + 15, p + 21, offset, gen, type));
  EXPECT_EQ(offset, 17);
  EXPECT_FALSE(qx_parse_xref_line(p + 15, p + 20, offset, gen, type));
  EXPECT_TRUE(qx_parse_xref_line_3(p, p + 6, num, gen, type, consumed));
  EXPECT_EQ(consumed, 6);
  EXPECT_FALSE(qx_parse_xref_line_3(p, p + 5, num, gen, type, consumed));
}

TEST(LexerTest, Find) {
  // The text holds a NUL at byte 2, so the search must go by length. A start past the end gives
  // npos, and a needle beginning with NUL is found at 2.
  const std::string_view text("ab\0cab", 6);
  EXPECT_EQ(qx_find(text, "ab", 0), 0u);
  EXPECT_EQ(qx_find(text, "ab", 1), 4u);
  EXPECT_EQ(qx_find(text, "ab", 5), std::string_view::npos);
  EXPECT_EQ(qx_find(text, "b", 7), std::string_view::npos);
  EXPECT_EQ(qx_find(text, std::string_view("\0c", 2), 0), 2u);
}

// The search stops on the needle's rarest byte and compares around it: hits of that byte
// outside a match, matches at either end of the text and overlapping candidates.
TEST(LexerTest, FindAroundTheRarestByte) {
  struct Case {
    std::string_view text, needle;
    size_t from, want;
  };
  constexpr size_t npos = std::string_view::npos;
  // "obobj" has a partial "ob" before the real match at 2. "endstreamstream" from 4 skips the
  // match at 3 and finds 9. The lone m at 5 of "xxxxxm stream" is a byte of the needle outside any
  // match. "aaaa" and "<<<" from 1 test overlapping candidates.
  const Case cases[] = {
      {"xjjobj", "obj", 0, 3},          {"obobj", "obj", 0, 2},        {"objx", "obj", 1, npos},
      {"xxobj", "obj", 2, 2},          {"xxobj", "obj", 3, npos},     {"ob", "obj", 0, npos},
      {"/Lengt /Length", "/Length", 0, 7}, {"/L/Length", "/Length", 0, 2}, {"aaaa", "aa", 1, 1},
      {"endstreamstream", "stream", 4, 9}, {"xxxxxm stream", "stream", 0, 7}, {"<<<", "<<", 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qx_find(c.text, c.needle, c.from), c.want) << c.text << " / " << c.needle << " from " << c.from;
    // The same call is also compared with std::string_view::find, so the table and the library
    // must agree.
    EXPECT_EQ(qx_find(c.text, c.needle, c.from), c.text.find(c.needle, c.from));
  }
}

// Every column against the byte sets the readers are written for, over all 256 bytes.
TEST(LexerTest, CharacterClasses) {
  // in() tells whether byte c belongs to a set given as a string_view.
  const auto in = [](std::string_view set, int c) { return set.find(static_cast<char>(c)) != std::string_view::npos; };
  const std::string_view space("\t\n\v\f\r ", 6);
  // Content space adds NUL and drops \v; plain space is only the four bytes listed.
  const std::string_view content_space("\0\t\n\f\r ", 6);
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    const auto b = static_cast<unsigned char>(c);
    EXPECT_EQ(qx_is_space(b), in(space, c));
    EXPECT_EQ(qx_is_content_space(b), in(content_space, c));
    EXPECT_EQ(qx_is_plain_space(b), in(" \t\n\r", c));
    EXPECT_EQ(qx_is_digit(b), c >= '0' && c <= '9');
    EXPECT_EQ(qx_is_octal_digit(b), c >= '0' && c <= '7');
    // A name ends at white space or at ()/<>[], but not at % or braces. A regular token also ends
    // at those three.
    EXPECT_EQ(qx_is_name_delimiter(b), in(space, c) || in("()/<>[]", c));
    EXPECT_EQ(is_pdf_delimiter(b), in("%()/<>[]{}", c));
    EXPECT_EQ(qx_ends_regular_token(b), in(space, c) || in("%()/<>[]{}", c));
    EXPECT_EQ(qx_ends_cmap_word(b), in(space, c) || in("%()<>[]", c));
    const std::string_view hex = "0123456789abcdef";
    // Upper-case A to F are folded so the expected value is the index in hex: 'B' becomes 'b',
    // which is 11. Every other byte expects -1.
    const int lower = c >= 'A' && c <= 'F' ? c + ('a' - 'A') : c;
    const size_t digit = c == 0 ? std::string_view::npos : hex.find(static_cast<char>(lower));
    EXPECT_EQ(qx_hex_value(b), digit == std::string_view::npos ? -1 : static_cast<int>(digit));
  }
}

TEST(LexerTest, EndsName) {
  // Bytes: / at 0 and 2, space at 4, ( at 6, % at 9, { at 10. Any position at or past the end, 11
  // or 99, counts as a name end.
  const std::string_view text("/A/B C(x)%{", 11);
  const std::pair<size_t, bool> cases[] = {{0, true}, {1, false}, {2, true}, {4, true}, {5, false},
                                           {6, true}, {9, false}, {10, false}, {11, true}, {99, true}};
  for (const auto& [pos, expected] : cases) {
    SCOPED_TRACE(pos);
    EXPECT_EQ(qx_ends_name(text, pos), expected);
  }
}

TEST(LexerTest, ReadObjRef) {
  struct Case {
    std::string_view text;
    size_t pos;
    std::optional<QxObjRef> expected;
  };
  // end is the position after R: "12\n 7\tRG" has R at 6, so end is 7. The number 4294967297 is
  // kept whole here, where the header parse keeps only its low bits.
  const Case cases[] = {
      {"5 0 R", 0, QxObjRef{5, 0, 5}},
      {"[1 0R]", 1, QxObjRef{1, 0, 5}},
      {"1+0 R", 0, QxObjRef{1, 0, 5}},
      {"-3 -1 R", 0, QxObjRef{-3, -1, 7}},  // numbers as written: the caller judges them
      {"12\n 7\tRG", 0, QxObjRef{12, 7, 7}},
      {"4294967297 0 R", 0, QxObjRef{4294967297, 0, 14}},
      {" 5 0 R", 0, std::nullopt},  // it must start at the number
      {"+ 5 0 R", 0, std::nullopt},
      {"5 0 obj", 0, std::nullopt},
      {"5 R", 0, std::nullopt},
      {"5 0 R", 5, std::nullopt},
      {"5 0 R", 9, std::nullopt},
      {std::string_view("5 0 R", 4), 0, std::nullopt},  // the R lies past the text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.pos));
    const std::optional<QxObjRef> ref = qx_read_obj_ref(c.text, c.pos);
    ASSERT_EQ(ref.has_value(), c.expected.has_value());
    // The fields are compared only when a reference was read.
    if (!ref) continue;
    EXPECT_EQ(ref->num, c.expected->num);
    EXPECT_EQ(ref->gen, c.expected->gen);
    EXPECT_EQ(ref->end, c.expected->end);
  }
}

TEST(LexerTest, FindWholeName) {
  constexpr size_t npos = std::string_view::npos;
  // A match must be followed by a name delimiter or the end of the text. "/Length1" and "/Lengthy"
  // are skipped. % and braces do not end the name, so "/Length%c" is passed over for the copy at
  // 10, while \v does end it.
  const std::pair<std::string_view, size_t> cases[] = {
      {"/Length1 5 /Length 7", 11}, {"<</Length>>", 2},          {"/Length", 0},
      {"/Length(x)", 0},            {"/Length/Filter", 0},       {"/Length[1]", 0},
      {"/Lengthy /Length1", npos},  {"/Length%c\n/Length 3", 10}, {"/Length{ /Length}", npos},
      {"no key", npos},             {"/Length\v1", 0},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(qx_find_whole_name(text, "/Length"), expected);
  }
}

TEST(LexerTest, NamesAndReferencesAt) {
  // qx_name_at decodes #31 and stops at the next /. A position on anything other than a name gives
  // "".
  EXPECT_EQ(qx_name_at("/Subtype /Type1", 9), "Type1");
  EXPECT_EQ(qx_name_at("/F#31/F2", 0), "F1");
  EXPECT_EQ(qx_name_at("5 0 R", 0), "");
  EXPECT_EQ(qx_ref_id_at("/P 5 0 R", 3), 5);
  // qx_ref_id_at gives -1 for object number 0 and for a position at the end.
  EXPECT_EQ(qx_ref_id_at("/P 0 0 R", 3), -1);
  EXPECT_EQ(qx_ref_id_at("/P 5 0 R", 8), -1);
}

// Each reader skips its own white space; comments run to the next CR or LF.
TEST(LexerTest, SkipSpaceAndComments) {
  struct Case {
    std::string_view text;
    uint16_t space;
    size_t end;
  };
  // The first row runs two comments and their line ends to reach x at 10. \v is no content space
  // and \f is no plain space, so those rows stop at 0 before any comment. An unclosed comment runs
  // to the end at 6.
  const Case cases[] = {
      {" %c\r\n %d\n x", kQxSpace, 10},
      {"\v x", kQxSpace, 2},
      {"\v x", kQxContentSpace, 0},
      {std::string_view("\0 x", 3), kQxContentSpace, 2},
      {std::string_view("\0 x", 3), kQxSpace, 0},
      {"\f%c\nx", kQxPlainSpace, 0},
      {" %open", kQxSpace, 6},
      {"", kQxSpace, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    EXPECT_EQ(qx_skip_space_and_comments(c.text, 0, c.space), c.end);
  }
  // qx_trim trims like trim_whitespace but takes and returns a string_view.
  EXPECT_EQ(qx_trim(" \t\r\n\v\fabc \n"), "abc");
  EXPECT_EQ(qx_trim(std::string_view("\0a\0", 3)), std::string_view("\0a\0", 3));
}

TEST(LexerTest, NamesCompareDecoded) {
  const struct {
    std::string_view raw;
    std::string_view decoded;
  } names[] = {
      {"F#31", "F1"},
      {"Times#20New#20Roman", "Times New Roman"},
      {"Caf#e9#E9", "Caf\xe9\xe9"},
      {"A#00B", "A#00B"},  // no name holds NUL
      {"A#4", "A#4"},      // no escape without two digits
      {"A#4g", "A#4g"},
      {"A##41", "A#A"},
      {"#2331", "#31"},  // decoded once
      {"", ""},
  };
  for (const auto& c : names) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(qx_decode_name(c.raw), c.decoded);
    EXPECT_TRUE(qx_name_equals(c.raw, c.decoded));
    EXPECT_FALSE(qx_name_equals(c.raw, std::string(c.decoded) + "x"));
  }
  // Only the first argument is decoded, so a raw name is not equal to itself when it holds an
  // escape.
  EXPECT_FALSE(qx_name_equals("F#31", "F#31"));
  EXPECT_FALSE(qx_name_equals("F#31", "F"));
}

TEST(LexerTest, KeysFoundDecoded) {
  constexpr size_t npos = std::string_view::npos;
  const struct {
    std::string_view text;
    size_t at;   // qx_find_whole_name
    size_t end;  // qx_key_end there
  } cases[] = {
      {"<< /Encr#79pt 5 0 R >>", 3, 13}, {"<< /Encrypt#31 5 0 R /#45ncrypt 1 >>", 21, 31},
      {"/Encryp#74#20 1", npos, npos},   {"(#) /Encrypt 1", 4, 12},
      {"/Encrypt#7 1", npos, npos},      {"/Encrypt", 0, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(qx_find_whole_name(c.text, "/Encrypt"), c.at);
    if (c.at != npos) {
      EXPECT_EQ(qx_key_end(c.text, c.at, "/Encrypt"), c.end);
    }
  }
  // A prefix search finds a name that begins with the key, with or without escapes in the text.
  EXPECT_EQ(qx_find_name_prefix("/Type /Pages", "/Page"), 6u);
  EXPECT_EQ(qx_find_name_prefix("/Type /P#61ges", "/Page"), 6u);
  // Searching from 7 starts past the only name beginning with /Page.
  EXPECT_EQ(qx_find_name_prefix("/Type /P#61ges", "/Page", 7), npos);
  EXPECT_EQ(qx_find_name_prefix("(#) /Pages", "/Page"), 4u);
  EXPECT_EQ(qx_key_end("/P#61ges", 0, "/Pages"), 8u);
  // qx_key_end gives the raw end of an escaped key, 8 for "/P#61ges". A text that decodes to a
  // shorter name gives npos.
  EXPECT_EQ(qx_key_end("/P#61ge", 0, "/Pages"), npos);
}

// The tokens every reader of dictionary text walks; names and regular tokens end at the
// white space of the class given.
TEST(LexerTest, NextToken) {
  using K = QxTokenKind;
  // The literal string nests parentheses and skips the escaped ). An unmatched ), { or > is a
  // stray token, the comment is skipped, and a lone / is an empty name.
  const std::string_view text = "<< /A#20b[1 -2.5]>> (s (t) \\)) <4 1> ) { > %c\n R/";
  const std::vector<std::pair<K, std::string_view>> expected = {
      {K::kDictOpen, "<<"},     {K::kName, "/A#20b"},  {K::kArrayOpen, "["},  {K::kRegular, "1"},
      {K::kRegular, "-2.5"},    {K::kArrayClose, "]"}, {K::kDictClose, ">>"}, {K::kLiteralString, "(s (t) \\))"},
      {K::kHexString, "<4 1>"}, {K::kStray, ")"},      {K::kStray, "{"},      {K::kStray, ">"},
      {K::kRegular, "R"},       {K::kName, "/"},
  };
  size_t pos = 0;
  for (const auto& [kind, token_text] : expected) {
    const QxToken token = qx_next_token(text, pos);
    EXPECT_EQ(token.kind, kind) << token_text;
    EXPECT_EQ(text.substr(token.start, token.end - token.start), token_text);
    pos = token.end;
  }
  EXPECT_EQ(qx_next_token(text, pos).kind, K::kEnd);
  EXPECT_EQ(qx_next_token("<ab", 0).end, 3u);  // a hexadecimal string that never closes
  const std::string_view content("a\0b\vc", 5);
  // With the default class, NUL is part of a token and \v ends it, so "a\0b" is read whole. With
  // content space, NUL ends the token at 1.
  EXPECT_EQ(qx_next_token(content, 0).end, 3u);
  EXPECT_EQ(qx_next_token(content, 0, kQxContentSpace).end, 1u);
}

TEST(LexerTest, LiteralStringEnd) {
  constexpr size_t npos = std::string_view::npos;
  struct Case {
    std::string_view text;
    size_t open;
    size_t max_bytes;
    size_t expected;
  };
  // The result is the position after the closing parenthesis, or the text size when none comes.
  // max_bytes caps the scan at open + 1 + max_bytes, so (abcdefgh) with 4 gives 5. An escape is
  // taken whole, so with 3 the pair \c pushes the end to 5.
  const Case cases[] = {
      {"(a(b)c) d", 0, npos, 7},     {"x (a\\)b) y", 2, npos, 8},   {"(a\\\\)b", 0, npos, 5},
      {"(never closed", 0, npos, 13}, {"(ends in \\", 0, npos, 10}, {"(abcdefgh)", 0, 4, 5},
      {"(ab\\cdefgh)", 0, 3, 5},      {"(abc)", 0, 4, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(qx_literal_string_end(c.text, c.open, c.max_bytes), c.expected);
  }
}

}  // namespace
}  // namespace QvExtract
