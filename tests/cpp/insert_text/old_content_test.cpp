#include "insert_text/old_content.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvex {
namespace {

TEST(OldContent, WhatTheContentLeavesOpenAndWhatClosesIt) {
  const struct {
    const char* name;
    std::string content;
    std::string opening;
    std::string closing;
  } cases[] = {
      {"balanced", "q 1 0 0 1 5 5 cm BT (a) Tj ET /P BMC EMC Q", "q\n", "\nQ\n"},
      {"empty", "", "q\n", "\nQ\n"},
      {"open saves", "2 0 0 2 0 0 cm q q Q q", "q\n", "\nQ\nQ\nQ\n"},
      {"restores too many", "q Q Q 0 g Q", "q\nq\nq\n", "\nQ\n"},
      {"sequences and a text object", "/Span <</ActualText (x)>> BDC BT /OC /L BDC (a) Tj", "q\n",
       "\nEMC\nEMC\nET\nQ\n"},
      {"extra ends ignored", "EMC ET BT ET", "q\n", "\nQ\n"},
      {"string", "BT (a (b) (c Tj ET", "q\n", "\n))\nET\nQ\n"},
      {"escaped parentheses", "(a \\) \\( b", "q\n", "\n)\nQ\n"},
      {"hex string", "BT <4142 Tj ET", "q\n", "\n>\nET\nQ\n"},
      {"array", "BT [(a) 5 [(b) Tj ET", "q\n", "\n ] ]\nET\nQ\n"},
      {"dictionary in an array", "[ << /A [1 2] /B (x) ", "q\n", "\n >> ]\nQ\n"},
      {"dictionary", "/Span << /ActualText (HIDDEN) BDC", "q\n", "\n >>\nQ\n"},
      {"closed operands after the last operator", "0 g (a) [1] <41> << /A 1 >>", "q\n", "\nQ\n"},
      {"inline image", "q BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02", "q\n", "\nEI\nQ\nQ\n"},
      {"closed inline image", "BI /W 1 /H 1 /BPC 8 /CS /G ID x EI", "q\n", "\nQ\n"},
      {"comment", "0 g % q (", "q\n", "\nQ\n"},
      // Data taken for operands: closing what other readers never see open would break them.
      {"too much to close", "0 g ((((((((( [[", "q\n", "\nQ\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OldContentState state = ReadOldContentState(c.content);
    EXPECT_EQ(OldContentOpening(state), c.opening);
    EXPECT_EQ(OldContentClosing(state), c.closing);
    EXPECT_EQ(state.closed(), c.opening == "q\n" && c.closing == "\nQ\n");
  }
}

}  // namespace
}  // namespace Quorvex
