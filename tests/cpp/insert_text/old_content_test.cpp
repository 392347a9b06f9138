/*
 * Tests that ReadOldContentState scans an existing content stream and records what it leaves open:
 * graphics saves, marked-content sequences, a text object, strings, arrays, dictionaries and
 * inline images. From that record, OldContentOpening and OldContentClosing build the text that
 * wraps the old content, with extra q's to absorb surplus Q's and closers in nesting order. A
 * second test checks readers_disagree for inline images whose end readers place differently; in
 * those cases RefuseUnclosable throws.
 */
#include "insert_text/old_content.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace Quorvex {
namespace {

// In "restores too many", "q Q Q 0 g Q" has three Q against one q. The two surplus Q's need two
// extra q's in the opening, so it holds three in all. In "open saves", "q q Q q" leaves two open,
// and the closing adds two Q's before the wrapper's own.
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
    // closed() holds exactly when the wrapper's single q and Q are all that is needed.
    EXPECT_EQ(state.closed(), c.opening == "q\n" && c.closing == "\nQ\n");
  }
}

// Where readers end an inline image differently, new content after it would not read back
// everywhere: its dictionary left open, or PDFium reading the data of a filter it does not
// know for operands and meeting a string that runs on.
TEST(OldContent, InlineImagesReadersEndInDifferentPlaces) {
  const struct {
    const char* name;
    std::string content;
    bool disagree;
  } cases[] = {
      {"dictionary left open", "q BI /W 2 /H 2 /CS /G", true},
      {"key left without value", "BI /W", true},
      {"data left open, no filter", "BI /W 2 /H 2 /BPC 8 /CS /G ID \x01", false},
      {"known filter", "BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID (41 EI Q", false},
      {"unknown filter, plain data", "BI /W 2 /H 2 /BPC 8 /CS /G /F /Lzw ID abcd EI Q", false},
      {"unknown filter, string in data", "BI /W 2 /H 2 /BPC 8 /CS /G /F /Lzw ID (ab EI Q", true},
      {"unknown filter in an array, hex string", "BI /W 2 /H 2 /CS /G /Filter [/Xyz] ID <0a EI", true},
      {"string closed before an EI", "BI /W 2 /H 2 /CS /G /F /Lzw ID (a) EI BI /W 1 /H 1 /CS /G ID x EI", false},
      {"name /EI is no keyword", "BI /W 2 /H 2 /CS /G /F /Lzw ID /EI (", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OldContentState state = ReadOldContentState(c.content);
    EXPECT_EQ(state.readers_disagree, c.disagree);
    if (c.disagree) {
      // In these cases, RefuseUnclosable throws std::runtime_error exactly when readers_disagree
      // is set.
      EXPECT_THROW(RefuseUnclosable(state, 3), std::runtime_error);
    } else {
      EXPECT_NO_THROW(RefuseUnclosable(state, 3));
    }
  }
}

}  // namespace
}  // namespace Quorvex
