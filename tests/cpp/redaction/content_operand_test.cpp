// The normalised form in which redaction writes operands back, over the operands as the
// interpreter reads them.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "engine/content/content_reader.h"
#include "redaction/content_operand.h"

namespace quorvex {
namespace {

// Every operation of the stream as the interpreter reads it, written back: its operands in
// the normalised form, then a space and its keyword.
std::string rewritten(std::string_view data) {
  std::string out;
  QvExtract::QvContentReader reader(data, nullptr);
  QvExtract::QvContentOperation operation;
  while (reader.next(operation)) {
    for (const QvExtract::QvContentOperand& operand : reader.operands().all()) WriteContentOperand(out, operand);
    out += " ";
    out += operation.keyword;
  }
  return out;
}

TEST(ContentOperandTest, OperationsWrittenBack) {
  struct Case {
    const char* name;
    std::string data;
    std::string expected;
  };
  const Case cases[] = {
      {"comment then operation", "% note\n/F1 12 Tf", " /F1 12 Tf"},
      {"comment at the end", "q % tail", " q"},
      {"NUL is white space", std::string("1\0 2 x\0y", 8), " 1 2 x y"},
      {"escapes in a literal string", "(a\\)b(c)d) x", "<61296228632964> x"},
      {"octal escapes", "(\\101\\0612) x", "<413132> x"},
      {"octal 777 wraps", "(\\777) x", "<FF> x"},
      {"line continuation", "(a\\\r\nb) x", "<6162> x"},
      {"backslash before another byte", "(\\q\\8) x", "<7138> x"},
      {"hex string with spaces", "<41 4 2> x", "<4142> x"},
      {"odd hex digit", "<4> x", "<40> x"},
      {"non-hex byte skipped", "<4G1> x", "<41> x"},
      {"name kept as written", "/A#20B x", " /A#20B x"},
      {"empty name", "/ 1 x", " / 1 x"},
      {"dictionary with > in a string", "<< /P (a>>b) >> BDC", " << /P (a>>b) >> BDC"},
      {"unterminated dictionary swallows the rest", "q << /P 1 Q", " q"},
      {"nested array", "[1 [2 3] /N (s) <<>>] x", " [ 1 [ 2 3] /N<73> <<>>] x"},
      {"keywords in arrays dropped", "[1 0 R true] x", " [ 1 0] x"},
      {"unterminated array", "[1 2", ""},
      {"numbers", "1.2.3 -.5 +7 . - 1e5", " 1.200000048 -0.5 7 0 0 1 e5"},
      {"stray delimiters", ") ] } { 1 x", " 1 x"},
      {"true false null are keywords", "true false null", " true false null"},
      {"bytes 128 to 255 make keywords", "\xE9t\xE9 1 x", " \xE9t\xE9 1 x"},
      {"an inline image as read", "BI /W 1 ID \x01 EI Q", " BI Q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rewritten(c.data), c.expected);
  }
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

}  // namespace
}  // namespace quorvex
