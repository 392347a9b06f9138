// Tokens that readers split or read differently are told from plain numbers.

#include "redaction/disputed_number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvex {
namespace {

// Signs and points alone, as in -72, +7 or .5, count as plain numbers; doubled signs, a sign after
// a digit, two points, an exponent, or a lone - or . are disputed, and nothing inside names,
// strings, hex strings or comments is taken.
TEST(DisputedNumberTest, MalformedNumbersFound) {
  const struct {
    const char* text;
    // Empty when no token is disputed; otherwise the first disputed token as written, such as
    // 12Tf, where digits run into an operator.
    std::optional<std::string> token;
  } cases[] = {
      {"72 700 Td", std::nullopt},
      {"-72 +7 .5 -.5 5. 0.25 Td", std::nullopt},
      {"/F1-2 12 Tf (1e5 --7) Tj <2D2D37> Tj", std::nullopt},
      {"% --72\n72 700 Td", std::nullopt},
      {"--72 700 Td", "--72"},
      {"+-72 700 Td", "+-72"},
      {"0-72 700 Td", "0-72"},
      {"-0-72 700 Td", "-0-72"},
      {"72-5 600 Td", "72-5"},
      {"[(A) 72.5.5 (B)] TJ", "72.5.5"},
      {"/F1 1e-5 Tf", "1e-5"},
      {"/F1 12Tf", "12Tf"},
      {"- 5 Tc", "-"},
      {". Tc", "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::string_view> found = disputed_number(c.text);
    // The found view is copied into a string so it compares with the expected token.
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.token);
  }
}

}  // namespace
}  // namespace quorvex
