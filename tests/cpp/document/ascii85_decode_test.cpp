/*
 * Checks ASCII85 decoding under the full and the short filter name through expect_decoded. Each
 * row gives a name, the filter entry, the encoded bytes and the expected output.
 */
#include "engine/document/filters/ascii85_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cpp/document/filter_test_data.h"

namespace QvExtract {
namespace {

using namespace testing;  // the filter test data

TEST(Ascii85DecodeTest, Decodes) {
  // A z gives four zero bytes and two digits give one byte. A lone digit, a z inside a group and a
  // bare <~ give nothing.
  const FilterCase cases[] = {
      {"a85", "/Filter /ASCII85Decode", "<~87cURD]j7BEbo7~>", "Hello world"},
      {"a85 z", "/Filter /A85", "<~z~>", std::string(4, '\0')},
      {"a85 two digits", "/Filter /A85", "<~!!~>", std::string(1, '\0')},
      {"a85 one digit", "/Filter /A85", "<~!~>", ""},
      {"a85 z in group", "/Filter /A85", "<~!z~>", ""},
      {"a85 bare prefix", "/Filter /A85", "<~", ""},
  };
  expect_decoded(cases);
}

}  // namespace
}  // namespace QvExtract
