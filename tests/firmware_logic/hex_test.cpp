/*
 * Checks hex and hex32 against fixed strings: the width is a minimum, so 0xAB at 4 gains zeros
 * while 0x12345 at 3 keeps all five digits.
 */
#include "firmware/logic/hex.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

TEST(HexTest, WritesUpperCaseDigitsPaddedToTheWidthAskedAndNeverCut) {
  struct Case {
    uint32_t value;
    int minDigits;
    const char* text;
  } cases[] = {
      {0, 1, "0x0"},           {0xAB, 1, "0xAB"},           {0xAB, 4, "0x00AB"},
      {0x12345, 3, "0x12345"}, {0xFFFFFFFF, 1, "0xFFFFFFFF"}, {0x10, 8, "0x00000010"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(c.value, c.minDigits), c.text) << c.value;
  EXPECT_EQ(hex32(0xBEEF), "0x0000BEEF");
}

}  // namespace
}  // namespace fw
