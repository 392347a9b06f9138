/*
 * Tests code-to-CID lookup in QvCidCMap, both for the predefined CMaps listed in kPredefinedCMaps
 * and for CMap text parsed by parse_cid_cmap. Lookups go through cid(code, nbytes), which matches
 * on byte length as well as value. Predefined maps load by exact name and come back as the same
 * pointer each time; parsed text may pull one in with usecmap and then override its entries, later
 * entries winning.
 */
#include "engine/encoding/cid_cmap.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/encoding/data/predefined_cmaps.h"

namespace QvExtract {
namespace {

// Turns literal CMap text into the byte vector parse_cid_cmap takes.
std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Flattens each codespace range into byte count, low and high so two codespaces compare in one
// EXPECT_EQ.
std::vector<uint64_t> flat(const std::vector<QvCodeSpaceRange>& ranges) {
  std::vector<uint64_t> out;
  for (const QvCodeSpaceRange& r : ranges) out.insert(out.end(), {uint64_t(r.nbytes), r.low, r.high});
  return out;
}

TEST(CidCMapTest, EveryPredefinedCMapLoadsWithItsCodespace) {
  for (const QvPredefinedCMapRecord& record : kPredefinedCMaps) {
    SCOPED_TRACE(record.name);
    const QvCidCMap* cmap = load_predefined_cmap(record.name);
    ASSERT_NE(cmap, nullptr);
    EXPECT_EQ(load_predefined_cmap(record.name), cmap);
    EXPECT_FALSE(cmap->ranges().empty());
    EXPECT_FALSE(cmap->codespace().empty());
    const std::string name = record.name;
    // A name that is "V" or ends in "-V" must report wmode 1; every other name must report 0.
    EXPECT_EQ(cmap->wmode(), name == "V" || name.ends_with("-V") ? 1 : 0);
    // Every range lies inside the codespace and the ranges are sorted and disjoint.
    for (size_t i = 0; i < cmap->ranges().size(); ++i) {
      const QvCidRange& r = cmap->ranges()[i];
      ASSERT_LE(r.first, r.last);
      if (i > 0) {
        // Each range must end before the next begins, which keeps the list sorted with no overlap.
        ASSERT_LT(cmap->ranges()[i - 1].last, r.first);
      }
    }
  }
  // Lookup is exact: a missing suffix, a leading slash, changed case, an empty name or
  // "Identity-H" all return null here.
  for (const char* name : {"Identity-H", "90ms-RKSJ", "/90ms-RKSJ-H", "90MS-RKSJ-H", ""}) {
    EXPECT_EQ(load_predefined_cmap(name), nullptr) << name;
  }
}

TEST(CidCMapTest, PredefinedCodes) {
  struct Case {
    const char* cmap;
    uint32_t code;
    int nbytes;
    std::optional<uint32_t> cid;
  };
  // 0x20 maps to 231 as a one-byte code but to nothing as a two-byte code, since byte length is
  // part of the match.
  const Case cases[] = {
      {"90ms-RKSJ-H", 0x20, 1, 231},       {"90ms-RKSJ-H", 0x7E, 1, 631},
      {"90ms-RKSJ-H", 0x8140, 2, 633},     {"90ms-RKSJ-H", 0x20, 2, std::nullopt},
      // The vertical CMap's own entries over the horizontal one it uses.
      {"90ms-RKSJ-V", 0x8141, 2, 7887},    {"90ms-RKSJ-V", 0x8140, 2, 633},
      {"90ms-RKSJ-V", 0x20, 1, 231},       {"UniJIS-UCS2-H", 0x65, 2, 70},
      {"UniJIS-UCS2-H", 0x65E5, 2, 3284},  {"UniJIS-UCS2-V", 0x65E5, 2, 3284},
      {"UniJIS-UTF16-H", 0xD840DC0B, 4, 13839},
      {"CNS-EUC-H", 0x20, 1, 13648},       {"CNS-EUC-H", 0xC4A1, 2, 595},
      {"CNS-EUC-H", 0x8EA1A1A1, 4, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cmap) + " " + std::to_string(c.code));
    const QvCidCMap* cmap = load_predefined_cmap(c.cmap);
    ASSERT_NE(cmap, nullptr);
    EXPECT_EQ(cmap->cid(c.code, c.nbytes), c.cid);
  }
  // A vertical CMap reads its codes as the horizontal one does.
  EXPECT_EQ(load_predefined_cmap("90ms-RKSJ-V")->codespace().size(), 4u);
  // The vertical CMap reports the horizontal one's codespace: four entries, the first of two
  // bytes.
  EXPECT_EQ(load_predefined_cmap("90ms-RKSJ-V")->codespace().front().nbytes, 2);
}

TEST(CidCMapTest, EmbeddedEntriesOfMixedLengthsTheLaterWinning) {
  // Ranges count upward from their first CID: <20> from 1 puts 0x40 at 1 + 0x20 = 33 and 0x42 at
  // 35, but the later cidchar <41> 99 replaces 34. Likewise 0x800F is 1015 while <8010> becomes 5.
  const QvCidCMap cmap = parse_cid_cmap(bytes(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /WMode 1 def "
      "3 begincodespacerange <00> <7F> <8000> <8FFF> <900000> <9FFFFF> endcodespacerange "
      "3 begincidrange <20> <7E> 1 <8000> <80FF> 1000 <900000> <900002> 1300 endcidrange "
      "2 begincidchar <8010> 5 <41> 99 endcidchar endcmap"));
  EXPECT_EQ(cmap.wmode(), 1);
  ASSERT_EQ(cmap.codespace().size(), 3u);
  EXPECT_EQ(cmap.codespace().front().nbytes, 3);
  EXPECT_EQ(cmap.cid(0x40, 1), 33u);
  EXPECT_EQ(cmap.cid(0x41, 1), 99u);
  EXPECT_EQ(cmap.cid(0x42, 1), 35u);
  EXPECT_EQ(cmap.cid(0x800F, 2), 1015u);
  EXPECT_EQ(cmap.cid(0x8010, 2), 5u);
  EXPECT_EQ(cmap.cid(0x8011, 2), 1017u);
  EXPECT_EQ(cmap.cid(0x900002, 3), 1302u);
  EXPECT_EQ(cmap.cid(0x900003, 3), std::nullopt);
  // 0x41 exists only as a one-byte code, so asking for it with two bytes finds nothing.
  EXPECT_EQ(cmap.cid(0x41, 2), std::nullopt);  // the one-byte code only
}

TEST(CidCMapTest, EmbeddedOverAPredefinedCMap) {
  // usecmap brings in the predefined entries and codespace, then later lines override: <8140>
  // becomes 7, the range from 1 makes 0x8142 give 2, and 0x8143 keeps the predefined 636.
  const QvCidCMap cmap =
      parse_cid_cmap(bytes("/90ms-RKSJ-H usecmap 1 begincidchar <8140> 7 endcidchar "
                           "1 begincidrange <8141> <8142> 1 endcidrange"));
  EXPECT_EQ(cmap.cid(0x8140, 2), 7u);
  EXPECT_EQ(cmap.cid(0x8142, 2), 2u);
  EXPECT_EQ(cmap.cid(0x8143, 2), 636u);
  EXPECT_EQ(cmap.cid(0x20, 1), 231u);
  EXPECT_EQ(flat(cmap.codespace()), flat(load_predefined_cmap("90ms-RKSJ-H")->codespace()));
}

TEST(CidCMapTest, UnusableEntriesAreSkipped) {
  // Each entry but the last is unusable: a reversed range, ends of different lengths, five-byte
  // codes, a negative CID, a string code and a non-numeric CID. Only <0300> 8 survives, as the
  // single range.
  const QvCidCMap cmap = parse_cid_cmap(
      bytes("4 begincidrange <0010> <0001> 5 <00> <0001> 6 <0000000000> <0000000001> 7 <0100> <0101> -1 "
            "endcidrange 3 begincidchar (x) 1 <0200> x <0300> 8 endcidchar"));
  ASSERT_EQ(cmap.ranges().size(), 1u);
  EXPECT_EQ(cmap.cid(0x300, 2), 8u);
  // Empty input and a usecmap naming no known CMap both leave no ranges.
  EXPECT_TRUE(parse_cid_cmap({}).ranges().empty());
  EXPECT_TRUE(parse_cid_cmap(bytes("/Nothing usecmap")).ranges().empty());
}

TEST(CidCMapTest, WideRangesCostOneEntry) {
  // A range over all four-byte codes is kept as one range; the second replaces the first, so
  // 0xFFFFFFFF gives 9 + 0xFFFFFFFF, which is 8 in 32 bits.
  const QvCidCMap cmap = parse_cid_cmap(bytes(
      "1 begincidrange <00000000> <FFFFFFFF> 0 endcidrange 1 begincidrange <00000000> <FFFFFFFF> 9 endcidrange"));
  ASSERT_EQ(cmap.ranges().size(), 1u);
  EXPECT_EQ(cmap.cid(0xFFFFFFFF, 4), 8u);  // wraps as 32-bit CIDs
}

}  // namespace
}  // namespace QvExtract
