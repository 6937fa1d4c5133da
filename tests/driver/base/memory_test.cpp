/*
 * Checks MemCopy on overlapping ranges and the sign and size of MemCompare's result.
 */
#include "driver/base/memory.h"

#include <gtest/gtest.h>

TEST(Memory, CopyHandlesOverlapBothWays) {
  UINT8 buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  MemCopy(buf + 2, buf, 4);
  EXPECT_EQ(0, MemCompare(buf, (const UINT8[]){1, 2, 1, 2, 3, 4, 7, 8}, 8));
  MemCopy(buf, buf + 2, 4);
  EXPECT_EQ(0, MemCompare(buf, (const UINT8[]){1, 2, 3, 4, 3, 4, 7, 8}, 8));
}

TEST(Memory, CompareIsUnsignedDifferenceOfFirstMismatch) {
  const UINT8 a[] = {1, 0x80, 3};
  const UINT8 b[] = {1, 0x01, 9};
  // 0x80 - 0x01 gives 0x7F only with unsigned bytes; signed ones would give -129.
  EXPECT_EQ(0x7F, MemCompare(a, b, 3));
  EXPECT_EQ(-0x7F, MemCompare(b, a, 3));
  EXPECT_EQ(0, MemCompare(a, a, 1));
}
