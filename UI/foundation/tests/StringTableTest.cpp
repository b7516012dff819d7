/*
 * Checks that an unknown string id loads as empty text.
 */
#include "foundation/StringTable.h"

#include <gtest/gtest.h>

TEST(StringTable, UnknownIdIsEmpty) {
  EXPECT_FALSE(HasStr(0xFFFFFFu));
  EXPECT_EQ(LoadStr(0xFFFFFFu), "");
}
