/*
 * Tests the built-in maps reached by name through load_system_unicode_cmap_by_name and by
 * collection through load_collection_unicode_cmap. Cases check how many entries a named map holds,
 * single code lookups, and that names must match exactly. Since each call returns a reference,
 * comparing addresses shows that repeated lookups, a collection lookup and its UCS2 map by name,
 * and lookups from two threads all land on one shared map object.
 */
#include "engine/encoding/builtin_cmaps.h"

#include <gtest/gtest.h>

#include <thread>

namespace QvExtract {
namespace {

using Values = std::vector<int32_t>;

// Each case pairs a map name with its entry count; a name that is not known exactly, such as a
// lower-cased, slash-prefixed or empty one, gives an empty map and so counts 0.
TEST(BuiltinCMapsTest, EntriesLoaded) {
  struct Case {
    const char* name;
    size_t entries;
  };
  const Case cases[] = {
      {"Adobe-CNS1-UCS2", 19088}, {"Adobe-GB1-UCS2", 30284},  {"Adobe-Japan1-UCS2", 23058},
      {"Adobe-Korea1-UCS2", 18076}, {"Identity-H", 65535},    {"Identity-V", 0},
      {"TrueType-UCS2", 255},
      // The Unicode-to-CID maps whole, with what the CMap they use holds: the vertical ones
      // remap codes of the horizontal ones and add none. Four-byte codes are not entered.
      {"UniCNS-UCS2-H", 18285},   {"UniCNS-UCS2-V", 18285},   {"UniCNS-UTF16-H", 21979},
      {"UniCNS-UTF16-V", 21979},  {"UniGB-UCS2-H", 28840},    {"UniGB-UCS2-V", 28840},
      {"UniGB-UTF16-H", 30209},   {"UniGB-UTF16-V", 30209},   {"UniJIS-UCS2-H", 9772},
      {"UniJIS-UCS2-V", 9772},    {"UniJIS-UCS2-HW-H", 9772}, {"UniJIS-UCS2-HW-V", 9772},
      {"UniJIS-UTF16-H", 15359},  {"UniJIS-UTF16-V", 15359},  {"UniKS-UCS2-H", 17326},
      {"UniKS-UCS2-V", 17326},    {"UniKS-UTF16-H", 17488},   {"UniKS-UTF16-V", 17488},
      {"90ms-RKSJ-H", 7883},
      // Exact names only.
      {"identity-h", 0}, {"/Identity-H", 0}, {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(load_system_unicode_cmap_by_name(c.name).size(), c.entries);
  }
}

// One lookup per case: a missing code compares as an empty vector, so {} means no entry, while
// several values mean one code maps to a sequence (8189 gives three). For the Uni maps the value
// is a CID.
TEST(BuiltinCMapsTest, Values) {
  struct Case {
    const char* name;
    int32_t code;
    Values values;  // empty: no entry
  };
  const Case cases[] = {
      {"Identity-H", 0, {}},
      {"Identity-H", 0xFFFF, {0xFFFF}},
      {"Adobe-Japan1-UCS2", 0, {0xFFFD}},
      {"Adobe-Japan1-UCS2", 1, {0x20}},
      {"Adobe-Japan1-UCS2", 61, {0xA5}},
      {"Adobe-Japan1-UCS2", 95, {0x303}},
      {"Adobe-Japan1-UCS2", 8061, {0x30, 0x2E}},
      {"Adobe-Japan1-UCS2", 8189, {0x73, 0x65, 0x63}},
      {"Adobe-Japan1-UCS2", 580, {0x3068}},
      {"Adobe-Korea1-UCS2", 8752, {0x16}},
      {"Adobe-Korea1-UCS2", 8282, {0xCDCD, 0xCDCD}},
      {"Adobe-CNS1-UCS2", 14339, {0x2F9B2}},
      {"Adobe-CNS1-UCS2", 19088, {}},
      {"TrueType-UCS2", 3, {0x20}},
      {"TrueType-UCS2", 172, {0xA0}},
      {"TrueType-UCS2", 192, {0xFB01}},
      {"TrueType-UCS2", 210, {0xF8FF}},
      {"TrueType-UCS2", 0, {}},
      {"UniJIS-UCS2-HW-H", 0x5C, {8719}},
      {"UniJIS-UCS2-H", 0x5C, {97}},
      {"UniJIS-UCS2-V", 0x3001, {7887}},
      {"UniJIS-UCS2-V", 0x65E5, {3284}},
      {"UniJIS-UTF16-V", 0x32FF, {23059}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.code));
    const QvCodeToUnicodeMap& map = load_system_unicode_cmap_by_name(c.name);
    const auto it = map.find(c.code);
    EXPECT_EQ(it == map.end() ? Values{} : it->second, c.values);
  }
}

TEST(BuiltinCMapsTest, FourByteCodesAreNotEntered) {
  // Keys from the UTF-16 map must fit in 16 bits; any key above 0xFFFF fails the test.
  for (const auto& [code, values] : load_system_unicode_cmap_by_name("UniCNS-UTF16-H")) {
    ASSERT_LE(code, 0xFFFF);
  }
}

// Equal addresses show a map is stored once and handed out again, and that a collection lookup
// yields the very object its UCS2 map has by name.
TEST(BuiltinCMapsTest, MapsAreBuiltOnce) {
  EXPECT_EQ(&load_system_unicode_cmap_by_name("Identity-V"), &load_system_unicode_cmap_by_name("Identity-V"));
  EXPECT_EQ(&load_collection_unicode_cmap("Adobe-Japan2"), &load_system_unicode_cmap_by_name("Adobe-Japan1-UCS2"));
  EXPECT_EQ(&load_collection_unicode_cmap("Adobe-GB1"), &load_system_unicode_cmap_by_name("Adobe-GB1-UCS2"));
}

TEST(BuiltinCMapsTest, UnknownCollections) {
  // Collection names must match exactly: changed case, an unlisted collection, a full CMap name or
  // an empty string all give an empty map.
  for (const char* collection : {"adobe-japan1", "Adobe-Japan3", "Adobe-GB1-UCS2", ""}) {
    SCOPED_TRACE(collection);
    EXPECT_TRUE(load_collection_unicode_cmap(collection).empty());
  }
}

// Two threads load one map at the same time; equal addresses and the full 30284 entries show they
// share one complete map.
TEST(BuiltinCMapsTest, TwoThreadsLoadingOneCMapGetOneMap) {
  const QvCodeToUnicodeMap* seen[2] = {};
  std::thread a([&] { seen[0] = &load_system_unicode_cmap_by_name("Adobe-GB1-UCS2"); });
  std::thread b([&] { seen[1] = &load_system_unicode_cmap_by_name("Adobe-GB1-UCS2"); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0]->size(), 30284u);
}

}  // namespace
}  // namespace QvExtract
