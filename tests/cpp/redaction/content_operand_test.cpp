// The redaction tokenizer and the normalised form it writes operands back in.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "redaction/content_operand.h"

namespace quorvex {
namespace {

std::vector<RedactToken> tokens(std::string_view data) {
  std::vector<RedactToken> out;
  size_t pos = 0;
  while (pos < data.size()) {
    RedactToken token;
    const size_t next = NextContentToken(data, pos, data.size(), token);
    if (next <= pos) break;
    pos = next;
    if (token.kind != RedactToken::kNone) out.push_back(std::move(token));
  }
  return out;
}

// Every token written back: operands in the normalised form, keywords as " <keyword>".
std::string rewritten(std::string_view data) {
  std::string out;
  for (const RedactToken& token : tokens(data)) {
    if (token.kind == RedactToken::kKeyword) {
      out += " " + token.keyword;
    } else {
      WriteContentOperand(out, token);
    }
  }
  return out;
}

std::string bytes_of(const RedactToken& token) { return {token.bytes.begin(), token.bytes.end()}; }

TEST(ContentOperandTest, StreamsWrittenBack) {
  struct Case {
    const char* name;
    std::string data;
    std::string expected;
  };
  const Case cases[] = {
      {"comment then operation", "% note\n/F1 12 Tf", " /F1 12 Tf"},
      {"comment at the end", "q % tail", " q"},
      {"NUL is no white space", std::string("1\0 2", 4), std::string(" 1 \0 2", 6)},
      {"escapes in a literal string", "(a\\)b(c)d)", "<61296228632964>"},
      {"octal escapes", "(\\101\\0612)", "<413132>"},
      {"octal 777 wraps", "(\\777)", "<FF>"},
      {"line continuation", "(a\\\r\nb)", "<6162>"},
      {"backslash before another byte", "(\\q\\8)", "<7138>"},
      {"hex string with spaces", "<41 4 2>", "<4142>"},
      {"odd hex digit", "<4>", "<40>"},
      {"non-hex byte skipped", "<4G1>", "<41>"},
      {"hex string at the last byte", "<", "<>"},
      {"name kept verbatim", "/A#20B", " /A#20B"},
      {"empty name", "/ 1", " / 1"},
      {"dictionary with > in a string", "<< /P (a>>b) >> BDC", " << /P (a>>b) >> BDC"},
      {"unterminated dictionary swallows the rest", "q << /P 1 Q", " q"},
      {"nested array", "[1 [2 3] /N (s) <<>>]", " [ 1 [ 2 3] /N<73> <<>>]"},
      {"keywords in arrays dropped", "[1 0 R true]", " [ 1 0]"},
      {"unterminated array", "[1 2", " [ 1 2]"},
      {"numbers", "1.2.3 -.5 +7 . - 1e5", " 1.200000048 -0.5 7 0 0 1 e5"},
      {"stray delimiters", ") ] } { 1", " 1"},
      {"true false null are keywords", "true false null", " true false null"},
      {"bytes 128 to 255 make keywords", "\xE9t\xE9 1", " \xE9t\xE9 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rewritten(c.data), c.expected);
  }
}

TEST(ContentOperandTest, TokenFields) {
  const std::vector<RedactToken> t = tokens("[1 [2 3] /N (s) <<>>] (x\\)y) <00FF> /Name");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].kind, RedactToken::kArray);
  ASSERT_EQ(t[0].items.size(), 5u);
  EXPECT_EQ(t[0].items[1].items.size(), 2u);
  EXPECT_EQ(t[0].items[4].raw, "<<>>");
  EXPECT_EQ(bytes_of(t[1]), "x)y");
  EXPECT_EQ(bytes_of(t[2]), std::string("\0\xFF", 2));
  EXPECT_EQ(t[3].name, "Name");
  std::string written;
  WriteContentOperand(written, t[2]);
  EXPECT_EQ(written, "<00FF>");
}

TEST(ContentOperandTest, FormatPdfNumber) {
  struct Case {
    float value;
    const char* expected;
  };
  const Case cases[] = {
      {0.1f, "0.100000001"},
      {3.14159265358979f, "3.141592741"},
      {12.0f, "12"},
      {1.5f, "1.5"},
      {100.0f, "100"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {-1.5f, "-1.5"},
      // A non-zero value is never written as 0: a tiny cm must not make the page singular.
      {-1e-10f, "-0.0000000001"},
      {1e-10f, "0.0000000001"},
      {4e-10f, "0.0000000004"},
      {1.4e-45f, "0.000000000000000000000000000000000000000000001"},
      // Values too large for a 32-byte buffer are written whole.
      {1e38f, "99999996802856924650656260769173209088"},
      {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440"},
      {-std::numeric_limits<float>::infinity(), "-340282346638528859811704183484516925440"},
      {std::numeric_limits<float>::quiet_NaN(), "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FormatPdfNumber(c.value), c.expected);
  }
}

// A locale whose decimal separator is a comma, compiled into a scratch folder when the
// system has none; false when that cannot be done here.
bool use_comma_locale() {
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return true;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qv_redaction_locale";
  std::filesystem::create_directories(dir);
  const std::string command = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  setenv("LOCPATH", dir.c_str(), 1);
  return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST(ContentOperandTest, NumbersIgnoreTheLocale) {
  if (!use_comma_locale()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  char printed[16];
  std::snprintf(printed, sizeof printed, "%.1f", 1.5);
  EXPECT_STREQ(printed, "1,5");  // the locale is in force
  EXPECT_EQ(FormatPdfNumber(1.5f), "1.5");
  EXPECT_EQ(rewritten("2.25 Tz"), " 2.25 Tz");
  std::setlocale(LC_NUMERIC, "C");
}

TEST(ContentOperandTest, HostileNesting) {
  // Fifty thousand "[" neither overflow the stack nor keep fifty thousand arrays.
  const std::string deep = std::string(50000, '[') + "1" + std::string(50000, ']') + " TJ";
  const std::vector<RedactToken> t = tokens(deep);
  ASSERT_EQ(t.size(), 2u);
  size_t depth = 0;
  for (const RedactToken* a = &t[0]; a->kind == RedactToken::kArray && !a->items.empty(); a = &a->items[0]) ++depth;
  EXPECT_LT(depth, 300u);
  EXPECT_EQ(t[1].keyword, "TJ");
  // An unterminated deep array ends at the end of the data.
  EXPECT_EQ(tokens(std::string(100000, '[')).size(), 1u);
  // An array of a million numbers keeps a bounded number of them.
  std::string wide = "[";
  for (int i = 0; i < 1000000; ++i) wide += "1 ";
  wide += "] TJ";
  const std::vector<RedactToken> w = tokens(wide);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_LE(w[0].items.size(), size_t{1} << 18);
}

}  // namespace
}  // namespace quorvex
