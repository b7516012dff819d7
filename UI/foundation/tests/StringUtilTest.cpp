/*
 * Pins down the edge cases of the string helpers: formatting past a buffer, splitting, replacing,
 * trimming, case, hex and conversions between encodings. The tests share no state and may run in
 * any order. Text in other encodings is spelled as hex escapes, because the plain literals here
 * are expected to be UTF-8.
 */
#include "foundation/StringUtil.h"

#include <gtest/gtest.h>

using namespace StringUtil;

TEST(StringUtilFormat, LengthsAroundTheFirstBufferAndTheLimit) {
  EXPECT_EQ(Format("%s：%s", "OnOpen", "失败"), "OnOpen：失败");
  // With the terminator, 1023 characters need 1024 bytes and 1024 need 1025, so the two lengths
  // fall on either side of a 1024-byte buffer.
  for (int len : {1023, 1024, 5000}) {
    // The width comes from len and pads with zeros, so the 7 is the last character and a cut
    // result would lose it.
    const std::string s = Format("%0*d", len, 7);
    ASSERT_EQ(s.size(), static_cast<std::size_t>(len));
    EXPECT_EQ(s.back(), '7');
  }
  // A long text followed by further arguments: each attempt must see the arguments afresh.
  const std::string big(3000, 'x');
  EXPECT_EQ(Format("%s|%d|%s", big.c_str(), 42, "end"), big + "|42|end");
  // A result of 41,943,040 characters is over the limit and comes back empty, not shortened.
  EXPECT_EQ(Format("%*d", 40 * 1024 * 1024, 1), "");
  EXPECT_EQ(Format("%s", ""), "");

  std::string target = "old";
  EXPECT_EQ(&FormatTo(target, "%d-%d", 1, 2), &target);
  EXPECT_EQ(target, "1-2");
  AppendFormat(target, "+%s", "x");
  EXPECT_EQ(target, "1-2+x");
}

TEST(StringUtilFormat, Wide) {
  EXPECT_EQ(Format(L"%ls=%d", L"n", 5), L"n=5");
  const std::wstring s = Format(L"%0*d|%d", 3000, 1, 2);
  ASSERT_EQ(s.size(), 3002u);
  // The 1 is at index 2999, after 2999 zeros, so the tail from 2998 shows that nothing was lost at
  // the end of the number.
  EXPECT_EQ(s.substr(2998), L"01|2");
}

TEST(StringUtilSplit, DropsEmptyFields) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Split(",,", ","), V{});
  EXPECT_EQ(Split("", ","), V{});
  EXPECT_EQ(Split("abc", ","), V{"abc"});
  EXPECT_EQ(Split("a,b", ","), (V{"a", "b"}));
  // Only fields of no length are dropped; blanks are kept, as in " b ".
  EXPECT_EQ(Split(",a,, b ,", ","), (V{"a", " b "}));
  // Each character of the second argument is a separator by itself.
  EXPECT_EQ(Split("a;b,c", ",;"), (V{"a", "b", "c"}));
  V list{"stale"};
  EXPECT_EQ(SplitToList("x,y", ",", list), 2u);
  EXPECT_EQ(list, (V{"x", "y"}));
}

TEST(StringUtilReplace, NonOverlapping) {
  std::string s = "aaaa";
  // Matches are taken at 0 and 2, and the replaced text is not searched again, or "aa" would
  // shrink to "a".
  EXPECT_EQ(ReplaceAll(s, "aa", "a"), 2u);
  EXPECT_EQ(s, "aa");
  s = "a.b.c";
  EXPECT_EQ(ReplaceAll(s, ".", "::"), 2u);
  EXPECT_EQ(s, "a::b::c");
  EXPECT_EQ(ReplaceAll(s, "", "x"), 0u);
  EXPECT_EQ(ReplaceAll(s, "q", "x"), 0u);
  EXPECT_EQ(s, "a::b::c");
}

TEST(StringUtilTrim, BlankIsSpaceAndBytesBelow30) {
  std::string s = "\t \r\n ";
  TrimInPlace(s);
  EXPECT_EQ(s, "");
  // The literal is split because a hex escape would otherwise take the following a as another
  // digit.
  s = "\x1F" "a \x1E";
  EXPECT_EQ(Trim(s), "\x1F" "a \x1E");  // 30 and 31 are not blank
  // Where char is signed, 0xA0 is negative, so a plain comparison with 30 would trim it and damage
  // multibyte text.
  s = " \x01x\xA0";
  EXPECT_EQ(Trim(s), "x\xA0");  // a trailing byte from 0x80 up stays
  s = "  x  ";
  EXPECT_EQ(TrimLeft(s), "x  ");
  s = "  x  ";
  EXPECT_EQ(TrimRight(s), "  x");
  EXPECT_EQ(TrimCopy(" 噪声 "), "噪声");
  EXPECT_EQ(TrimLeftCopy(static_cast<const char*>(nullptr)), "");
  std::wstring w = L"\t w \x1D";
  EXPECT_EQ(Trim(w), L"w");
}

TEST(StringUtilCase, AsciiOnly) {
  EXPECT_EQ(ToLower("AbC噪Z"), "abc噪z");
  EXPECT_EQ(ToUpper("abc\xC4\xE3z"), "ABC\xC4\xE3Z");
  std::wstring w = L"aB";
  ToUpperInPlace(w);
  EXPECT_EQ(w, L"AB");
}

TEST(StringUtilHex, RoundTripAndStops) {
  // The length is passed because the first byte is zero, where a C string would end.
  EXPECT_EQ(ToHex(std::string("\x00\x9F\xff", 3)), "009fff");
  std::string out = "junk";
  EXPECT_EQ(FromHex("g1ab", 4, out), 0u);
  EXPECT_EQ(out, "");
  // The odd last digit has no partner and is dropped.
  EXPECT_EQ(FromHex("abc"), "\xAB");
  // Decoding stops at z and keeps the two bytes already read.
  EXPECT_EQ(FromHex("0A1bz0"), "\x0A\x1B");
  EXPECT_EQ(HexDigitValue('F'), 15);
  EXPECT_EQ(HexDigitValue('g'), 255);
}

TEST(StringUtilUnicode, WholeTextOrNothing) {
  EXPECT_EQ(Utf8ToUtf16("a噪😀"), (std::u16string{u'a', u'\x566A', 0xD83D, 0xDE00}));
  EXPECT_EQ(Utf8ToUtf16("ab\xE5\x99"), u"");         // ends inside a sequence
  EXPECT_EQ(Utf8ToUtf16("a\xC0\xAF"), u"");          // overlong
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD83D}), "");   // lone high surrogate at the end
  // Only a high surrogate at the end empties the result; a lone low one is encoded as three bytes
  // like any other unit.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00, u'a'}), "\xED\xB0\x80" "a");  // carried over
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D, 0xDE00}), "😀");
  EXPECT_EQ(Utf8ToUtf32("😀x"), U"😀x");
  EXPECT_EQ(Utf32ToUtf8(std::u32string{0x110000}), "");
  // Here each bad code point becomes U+FFFD, while the conversion to UTF-8 above gives up the
  // whole text.
  EXPECT_EQ(Utf32ToUtf16(std::u32string{0xD800, 0x110000, 0x41}), (std::u16string{0xFFFD, 0xFFFD, u'A'}));
  // The pair joins as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
  EXPECT_EQ(Utf16ToUtf32(std::u16string{0xD83D, 0xDE00, 0xDC00}), (std::u32string{0x1F600, 0xDC00}));
}

TEST(StringUtilEncoding, Checks) {
  const std::string gbk = "\xD4\xEB\xC9\xF9";  // 噪声
  EXPECT_TRUE(IsGBK(gbk.data(), gbk.size()));
  // 0x81 opens a two-byte character whose second byte is absent.
  EXPECT_FALSE(IsGBK("a\x81", 2));
  EXPECT_TRUE(IsGB2312(gbk.data(), gbk.size()));
  // GB2312 lead bytes start above 0x81, in a narrower range than GBK's.
  EXPECT_FALSE(IsGB2312("\x81\x40", 2));
  EXPECT_TRUE(IsBig5("\xA4\x40", 2));
  EXPECT_FALSE(IsBig5("\xA4\x39", 2));

  const std::string utf8 = "噪声a";
  EXPECT_TRUE(IsUtf8(utf8.data(), utf8.size()));
  EXPECT_FALSE(IsUtf8(gbk.data(), gbk.size()));
  EXPECT_FALSE(IsUtf8("\xE5\x99", 2));
  EXPECT_TRUE(IsUtf8("\xC3\xF8", 2));  // 0xF8 counts as a continuation byte here

  auto legal = [](const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    return IsLegalUtf8Sequence(p, p + s.size());
  };
  EXPECT_TRUE(legal("\xE5\x99\xAA"));
  // In turn: an overlong form, the surrogate U+D800, a value past U+10FFFF, an overlong two-byte
  // form and a sequence cut short.
  EXPECT_FALSE(legal("\xE0\x80\x80"));
  EXPECT_FALSE(legal("\xED\xA0\x80"));
  EXPECT_FALSE(legal("\xF4\x90\x80\x80"));
  EXPECT_FALSE(legal("\xC1\xBF"));
  EXPECT_FALSE(legal("\xE5\x99"));
}
