/*
 * Fixes the 32-digit text form of GuidKey, the randomness of generated keys, and the text copies
 * that go into and out of the database. Hand-filled keys pin each digit's place and case;
 * generated ones are checked for shape and for duplicates.
 */
#include "foundation/GuidKey.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

TEST(GuidKey, TextForm) {
  GuidKey k;
  EXPECT_TRUE(k.IsNull());
  EXPECT_EQ(k.ToString(), std::string(32, '0'));
  k.Data1 = 0x9F2C41D0;
  k.Data2 = 0x7A3B;
  k.Data3 = 0x4E1F;
  const std::uint8_t d4[8] = {0x8C, 0x0D, 0x5E, 0x6F, 0x7A, 0x8B, 0x9C, 0x0D};
  std::copy(d4, d4 + 8, k.Data4);
  const std::string s = k.ToString();
  // Digits 12 to 15, which come from Data3, are lower case and all others upper case; text
  // compared by case depends on this.
  EXPECT_EQ(s, "9F2C41D07A3B4e1f8C0D5E6F7A8B9C0D");
  EXPECT_EQ(s.substr(12, 4), "4e1f");
  // Every digit at its place: all ones and the digits 0-F in turn.
  GuidKey full;
  full.Data1 = 0xFFFFFFFF;
  full.Data2 = 0xFFFF;
  full.Data3 = 0xFFFF;
  std::fill(full.Data4, full.Data4 + 8, 0xFF);
  EXPECT_EQ(full.ToString(), "FFFFFFFFFFFFffffFFFFFFFFFFFFFFFF");
  GuidKey digits;
  digits.Data1 = 0x01234567;
  digits.Data2 = 0x89AB;
  digits.Data3 = 0xCDEF;
  const std::uint8_t d4b[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  std::copy(d4b, d4b + 8, digits.Data4);
  EXPECT_EQ(digits.ToString(), "0123456789ABcdef0123456789ABCDEF");
  GuidKey copy = k;
  EXPECT_TRUE(copy.Equals(k));
  copy.Data4[7] = 0;
  EXPECT_TRUE(copy != k);
}

TEST(GuidKey, GenerateGivesDistinctRandomKeys) {
  std::set<std::string> keys;
  for (int i = 0; i < 200; ++i) {
    GuidKey k;
    const std::string s = k.Generate().ToString();
    EXPECT_FALSE(k.IsNull());
    EXPECT_EQ(s.size(), 32u);
    EXPECT_EQ(s[12], '4');  // version 4
    // The search starts at 16 to pass over the lower-case group.
    EXPECT_EQ(s.find_first_not_of("0123456789ABCDEF", 16), std::string::npos);
    keys.insert(s);
  }
  EXPECT_EQ(keys.size(), 200u);
}

TEST(DatabaseText, CheckedCopies) {
  std::string target = "kept";
  // Null leaves the target as it was, whereas the empty string below clears it.
  AnsiToUtf8String(nullptr, target);
  EXPECT_EQ(target, "kept");
  AnsiToUtf8String("机场 A", target);
  EXPECT_EQ(target, "机场 A");
  AnsiToUtf8String("", target);
  EXPECT_EQ(target, "");

  EXPECT_EQ(Utf8ToAnsi("监测点"), "监测点");
  EXPECT_EQ(Utf8ToAnsi(""), "");
  EXPECT_EQ(Utf8ToAnsi(nullptr), "");
  EXPECT_EQ(AnsiToUtf8(nullptr), "");
  // Malformed bytes never pass into or out of the database.
  EXPECT_EQ(Utf8ToAnsi("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // These two bytes form one GBK character but are invalid as UTF-8, so each becomes its own
  // U+FFFD.
  EXPECT_EQ(AnsiToUtf8("\xD4\xEB"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}
