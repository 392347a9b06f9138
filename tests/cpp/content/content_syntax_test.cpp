/*
 * Tests read_content_operand, which reads one operand from content text at a position, moves the
 * position past it and returns false where no operand starts. describe turns an operand into text
 * and read_all keeps reading until the reader stops, so each table case is one string holding the
 * values read and the stop position. The other tests compare numbers with from_chars, check the
 * caps on array nesting and array items, read very deep nesting on a worker thread, and reuse one
 * operand across calls.
 */
#include "engine/content/content_syntax.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "engine/content/content_limits.h"

namespace QvExtract {
namespace {

// An operand as text: numbers with %g, names with their slash, strings in parentheses with
// bytes outside printable ASCII as \xHH, arrays in brackets, dictionaries as read.
std::string describe(const QvContentOperand& op) {
  switch (op.kind) {
    case QvOperandKind::number: {
      char buf[32];
      // %g keeps six significant digits, so the forty-digit case prints as 1.23457e+39, and 400
      // nines, too large for a double, print as inf.
      std::snprintf(buf, sizeof buf, "%g", op.number);
      return buf;
    }
    case QvOperandKind::name:
      return std::string("/").append(op.name);
    case QvOperandKind::string: {
      std::string out = "(";
      for (uint8_t b : op.string_bytes) {
        if (b >= 0x20 && b < 0x7F) {
          out += static_cast<char>(b);
        } else {
          char buf[8];
          // A byte of 5 becomes \x05; followed by the text 3, it gives the "\x053" expected in the
          // octal escape case.
          std::snprintf(buf, sizeof buf, "\\x%02X", b);
          out += buf;
        }
      }
      return out + ")";
    }
    case QvOperandKind::array: {
      std::string out = "[";
      // Nested arrays recurse, so "[1 [2]]" prints with single spaces between items and brackets
      // at each level.
      for (size_t i = 0; i < op.array_items.size(); ++i) out.append(i ? " " : "").append(describe(op.array_items[i]));
      return out + "]";
    }
    case QvOperandKind::dictionary:
      // Dictionaries keep their source text, comments and line breaks included, as the dictionary
      // cases show.
      return std::string(op.dict_text);
  }
  // Reached only if kind holds a value that none of the cases name.
  return "?";
}

// Every operand from the start, separated by spaces, then "|" and where reading stopped.
std::string read_all(std::string_view content) {
  std::string out;
  size_t pos = 0;
  QvContentOperand op;
  while (read_content_operand(content, pos, op)) out += describe(op) + " ";
  // The position is where the last call left it: after a failed read it rests on the byte that
  // starts no operand, so "1 Tf" ends at 2, on the operator, and ") 1" ends at 0.
  return out + "|" + std::to_string(pos);
}

// Each expected string lists the operands read, then "|" and the final position. In "1.2.3 x" the
// whole token is passed over although the value stops at the second point, so reading stops at 6,
// on x. In "1e5" the e starts an operator, so only 1 is read.
TEST(ContentSyntaxTest, Operands) {
  struct Case {
    const char* name;
    std::string content;
    const char* read;
  } cases[] = {
      {"integer and real", "12 -3.25", "12 -3.25 |8"},
      {"leading point", "-.5", "-0.5 |3"},
      {"second point ends the value, not the token", "1.2.3 x", "1.2 |6"},
      {"lone sign and lone point", "- + .", "0 0 0 |5"},
      {"plus sign", "+7", "7 |2"},
      {"no exponents", "1e5", "1 |1"},
      {"forty digits", "1234567890123456789012345678901234567890", "1.23457e+39 |40"},
      {"too large for a double", std::string(400, '9'), "inf |400"},
      {"too small for a double", "0." + std::string(400, '0') + "1", "0 |403"},
      {"name without escape decoding", "/F1#20x", "/F1#20x |7"},
      {"names end at delimiters and NUL", std::string("/A/B%c\n/C\0/D{", 13), "/A /B /C /D |12"},
      {"empty name", "/ 1", "/ 1 |3"},
      {"nested literal string", "(a(b)c)", "(a(b)c) |7"},
      {"octal escape", "(\\101\\0053)", "(A\\x053) |11"},
      {"hex string", "<48656C6C6F>", "(Hello) |12"},
      {"hex string with spaces and odd count", "<4 8 6>", "(H`) |7"},
      {"hex string with a bad digit", "<4G>", "(@) |4"},
      {"array of every kind", "[1 (x) [2] /N <<>>]", "[1 (x) [2] /N <<>>] |19"},
      {"array skips bytes that start nothing", "[1 foo ) 2]", "[1 2] |11"},
      {"unterminated array", "[1 (a", "[1 (a)] |5"},
      {"nested dictionary with strings", "<< /A << /B 1 >> /C (>>) >> 5",
       "<< /A << /B 1 >> /C (>>) >> 5 |29"},
      {"dictionary with a hex string and a comment", "<< /A <3E> % >>\n>>", "<< /A <3E> % >>\n>> |18"},
      {"unbalanced dictionary", "1 << /A << /B 1 >>", "1 |18"},
      {"comments and NUL are white space", std::string("% one\r\0 2 %two\n3", 16), "2 3 |16"},
      {"operator stops reading", "1 Tf", "1 |2"},
      {"delimiter that starts nothing", ") 1", "|0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_all(c.content), c.read);
  }
}

// Every number reads as the correctly rounded value of its text, whatever its length and
// wherever its point: the same double as from_chars.
TEST(ContentSyntaxTest, NumbersReadAsTheirCorrectlyRoundedValue) {
  // A fixed seed makes every run test the same 200000 texts.
  std::mt19937 random(7);
  for (int i = 0; i < 200000; ++i) {
    const size_t digits = 1 + random() % 18;
    // point runs from 0 to digits + 1: 0 puts the point first, digits puts it last, and digits + 1
    // gives no point because the loop never reaches it. With 3 digits and point 1 the text looks
    // like "4.07".
    const size_t point = random() % (digits + 2);  // past the digits: no point
    std::string text;
    // The loop runs one step past the last digit so that a point can follow it.
    for (size_t d = 0; d <= digits; ++d) {
      if (d == point) text += '.';
      if (d < digits) text += static_cast<char>('0' + random() % 10);
    }
    double expected = 0;
    // from_chars with its default general format gives the correctly rounded double, and these
    // texts carry no exponent.
    std::from_chars(text.data(), text.data() + text.size(), expected);
    size_t pos = 0;
    QvContentOperand op;
    ASSERT_TRUE(read_content_operand(text, pos, op));
    // Exact equality, with no tolerance; the text is printed when a value differs.
    ASSERT_EQ(op.number, expected) << text;
  }
}

TEST(ContentSyntaxTest, ArrayNestingIsCapped) {
  // 300 levels: the arrays past the cap, and what they hold, are dropped.
  const std::string content = std::string(300, '[') + "1" + std::string(300, ']') + " 2";
  size_t pos = 0;
  QvContentOperand op;
  ASSERT_TRUE(read_content_operand(content, pos, op));
  size_t depth = 1;
  const QvContentOperand* inner = &op;
  // Each level holds one item down to the innermost, an empty array, because what lay past the cap
  // was dropped.
  while (!inner->array_items.empty()) {
    ASSERT_EQ(inner->array_items.size(), 1u);
    inner = &inner->array_items[0];
    ++depth;
  }
  EXPECT_EQ(depth, kMaxContentNestingDepth);
  EXPECT_EQ(inner->kind, QvOperandKind::array);
  // 300 brackets, the 1 and 300 closing brackets make 601 bytes. The dropped levels are still read
  // through, and the position stops on the space before 2.
  EXPECT_EQ(pos, 601u);
  // The next read skips that space and reads 2.
  ASSERT_TRUE(read_content_operand(content, pos, op));
  EXPECT_EQ(op.number, 2);
}

TEST(ContentSyntaxTest, DeepNestingOnAWorkerThread) {
  // 50 KB of "[" and of "<<" on a thread with a small stack: no recursion, no overflow.
  const std::string arrays(50000, '[');
  std::string dictionaries;
  for (int i = 0; i < 25000; ++i) dictionaries += "<<";
  bool array_read = false;
  // It starts true, so the false expected below can come only from the call on the worker thread.
  bool dictionary_read = true;
  size_t array_end = 0;
  size_t dictionary_end = 0;
  std::thread worker([&] {
    QvContentOperand op;
    // The arrays never close, yet the read succeeds and ends at the end of the text, as in the
    // unterminated array case.
    array_read = read_content_operand(arrays, array_end, op);
    dictionary_read = read_content_operand(dictionaries, dictionary_end, op);
  });
  // Joining before the checks means the lambda's writes to the flags it captured by reference have
  // finished.
  worker.join();
  EXPECT_TRUE(array_read);
  EXPECT_EQ(array_end, arrays.size());
  EXPECT_FALSE(dictionary_read);  // never closed
  EXPECT_EQ(dictionary_end, dictionaries.size());
}

TEST(ContentSyntaxTest, ArrayItemsAreCapped) {
  std::string content = "[";
  // Ten inner arrays more than the cap, so the outer array overflows it.
  for (size_t i = 0; i < kMaxContentArrayItems + 10; ++i) content += "[1]";
  content += "] 7";
  size_t pos = 0;
  QvContentOperand op;
  ASSERT_TRUE(read_content_operand(content, pos, op));
  // Each [1] is two items: the array and its number.
  EXPECT_EQ(op.array_items.size(), kMaxContentArrayItems / 2);
  // The items past the cap are still read through, so the next operand is 7.
  ASSERT_TRUE(read_content_operand(content, pos, op));
  EXPECT_EQ(op.number, 7);
}

TEST(ContentSyntaxTest, ReusedOperandTakesTheNewValue) {
  QvContentOperand op;
  size_t pos = 0;
  const std::string content = "[1 [2]] [3]";
  ASSERT_TRUE(read_content_operand(content, pos, op));
  ASSERT_TRUE(read_content_operand(content, pos, op));
  // The second read replaces the whole value; any items kept from "[1 [2]]" would show up in the
  // text.
  EXPECT_EQ(describe(op), "[3]");
}

}  // namespace
}  // namespace QvExtract
