// The entry lines classic sections have read: stepping over them, and runs that meet.

#include "engine/document/xref_entry_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace QvExtract {
namespace {

using Steps = std::optional<std::pair<uint64_t, size_t>>;

Steps skip(const QvXrefEntryLines& lines, size_t line, uint64_t wanted) {
  const auto steps = lines.skip(line, wanted);
  return steps ? Steps({steps->lines, steps->next}) : std::nullopt;
}

TEST(XrefEntryLinesTest, StepsOverLinesReadBefore) {
  QvXrefEntryLines lines;
  // Lines at 10, 20 and 30 read one after another; the line after them begins at 40.
  lines.add(10, 20);
  lines.add(20, 30);
  lines.add(30, 40);
  const struct {
    size_t line;
    uint64_t wanted;
    Steps steps;
  } cases[] = {
      {10, 1, {{1, 20}}},   // ends inside the run, at the line after the last one wanted
      {10, 3, {{3, 40}}},   // all of it
      {10, 99, {{3, 40}}},  // no further than the run goes
      {20, 1, {{1, 30}}},
      {40, 1, std::nullopt},  // the line after the run has not been read
      {15, 1, std::nullopt},  // inside a line read whole: another line
      {5, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(skip(lines, c.line, c.wanted), c.steps);
  }
}

// Runs read apart become one when the lines between them are read, whichever run is the
// longer: a section steps over all of them at once.
TEST(XrefEntryLinesTest, RunsThatMeetBecomeOne) {
  QvXrefEntryLines lines;
  for (size_t at = 100; at < 150; at += 10) lines.add(at, at + 10);  // five lines, 100 to 140
  lines.add(90, 100);                                                // one line just before them
  lines.add(150, 160);                                               // one just after
  EXPECT_EQ(skip(lines, 90, 99), Steps({7, 160}));
  lines.add(10, 20);  // two lines, then one that closes the gap up to 90
  lines.add(20, 80);
  lines.add(80, 90);
  EXPECT_EQ(skip(lines, 10, 99), Steps({10, 160}));
  EXPECT_EQ(skip(lines, 20, 3), Steps({3, 100}));
  EXPECT_EQ(skip(lines, 140, 1), Steps({1, 150}));
  lines.add(170, 180);  // apart, then joined to the long run by the line between
  EXPECT_EQ(skip(lines, 10, 99), Steps({10, 160}));
  lines.add(160, 170);
  EXPECT_EQ(skip(lines, 10, 99), Steps({12, 180}));
  EXPECT_EQ(skip(lines, 170, 99), Steps({1, 180}));
}

}  // namespace
}  // namespace QvExtract
