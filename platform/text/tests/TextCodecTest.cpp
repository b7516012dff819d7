#include "platform/text/TextCodec.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>

using namespace tarvex::text;

namespace {
// "噪声测量" in GBK and in UTF-8.
const std::string kGbk = "\xD4\xEB\xC9\xF9\xB2\xE2\xC1\xBF";
const std::string kUtf8 = "噪声测量";
}  // namespace

TEST(TextCodec, GbkRoundTrip) {
  EXPECT_EQ(GbkToUtf8(kGbk), kUtf8);
  EXPECT_EQ(Utf8ToGbk(kUtf8), kGbk);
  EXPECT_EQ(GbkToUtf8("abc " + kGbk + " 1,2"), "abc " + kUtf8 + " 1,2");
  EXPECT_EQ(GbkToUtf8(""), "");
  EXPECT_EQ(Utf8ToGbk(""), "");
}

TEST(TextCodec, GbkTrailBytesThatLookLikeAscii) {
  // "丂" is 0x81 0x40 ('@') and "乗" 0x81 0x5C ('\\'): whole characters, not punctuation.
  EXPECT_EQ(GbkToUtf8("\x81\x40\x81\x5C"), "丂乗");
  EXPECT_EQ(Utf8ToGbk("丂乗"), std::string("\x81\x40\x81\x5C"));
}

TEST(TextCodec, MalformedAndUnmappableBecomeDefaultCharacter) {
  struct Case { std::string in, gbkOut; };
  const Case toGbk[] = {
      {"a😀b", "a?b"},            // not in GBK: one '?' for the character
      {"a\xFF" "b", "a?b"},        // malformed UTF-8 byte
      {"a\xE5\x99", "a??"},       // truncated sequence: '?' per byte
      {"\xC0\xAF", "??"},         // overlong encoding
      {"\xED\xA0\x80", "???"},    // encoded surrogate
  };
  for (const auto& c : toGbk) EXPECT_EQ(Utf8ToGbk(c.in), c.gbkOut) << c.in;

  EXPECT_EQ(GbkToUtf8("a\xFF" "b"), "a?b");       // never a lead byte
  EXPECT_EQ(GbkToUtf8("ab\xD4"), "ab?");          // lone lead byte at the end
  EXPECT_EQ(GbkToUtf8("\xD4 a"), "? a");          // lead byte with an invalid trail
}

namespace {

// What the system's converter makes of GBK text, read with the rule of the header: each
// sequence it rejects becomes one '?', an undefined pair taking both bytes.
std::string GbkByIconv(std::string_view gbk) {
  iconv_t cd = iconv_open("UTF-8", "CP936");
  std::string out;
  std::size_t pos = 0;
  while (pos < gbk.size()) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(gbk.data() + pos);
    std::size_t left = gbk.size() - pos;
    char buf[256];
    char* dst = buf;
    std::size_t room = sizeof buf;
    const std::size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<std::size_t>(dst - buf));
    pos = gbk.size() - left;
    if (r != static_cast<std::size_t>(-1) || pos >= gbk.size()) continue;
    const auto b = static_cast<unsigned char>(gbk[pos]);
    const bool pair = b >= 0x81 && b <= 0xFE && pos + 1 < gbk.size() &&
                      static_cast<unsigned char>(gbk[pos + 1]) >= 0x40 &&
                      static_cast<unsigned char>(gbk[pos + 1]) != 0x7F &&
                      static_cast<unsigned char>(gbk[pos + 1]) != 0xFF;
    pos += pair ? 2 : 1;
    out.push_back('?');
  }
  iconv_close(cd);
  return out;
}

}  // namespace

TEST(TextCodec, GbkToUtf8AgreesWithTheConverterOnEveryByteAndPair) {
  // Every high byte before every byte, inside text and at its end, with the euro sign's byte
  // (a character of its own) and undefined pairs among them.
  std::string out;
  for (int b = 0x80; b <= 0xFF; ++b) {
    for (int t = 0; t <= 0xFF; ++t) {
      const std::string in = std::string("a") + static_cast<char>(b) + static_cast<char>(t) + "z";
      GbkToUtf8(in, out);
      ASSERT_EQ(out, GbkByIconv(in)) << std::hex << b << ' ' << t;
      ASSERT_EQ(GbkToUtf8(in.substr(0, 3)), GbkByIconv(in.substr(0, 3))) << std::hex << b << ' ' << t;
    }
    const std::string last = std::string("12") + static_cast<char>(b);
    ASSERT_EQ(GbkToUtf8(last), GbkByIconv(last)) << std::hex << b;
  }
  // The out form replaces what the string held.
  out = "previous text";
  GbkToUtf8(kGbk, out);
  EXPECT_EQ(out, kUtf8);
}

TEST(TextCodec, Utf16RoundTripAndSurrogates) {
  const std::string s = "Lmax 分贝 😀";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
  EXPECT_EQ(Utf8ToUtf16("😀"), std::u16string(u"\xD83D\xDE00"));
  EXPECT_EQ(Utf16ToUtf8(std::u16string(u"a\xD800" "b")), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToUtf16("a\xFF"), std::u16string(u"a\xFFFD"));
}

TEST(TextCodec, GbkByteLengthAndTruncation) {
  EXPECT_EQ(GbkByteLength("abc"), 3u);
  EXPECT_EQ(GbkByteLength(kUtf8), 8u);
  EXPECT_EQ(GbkByteLength("a噪😀"), 4u);  // the emoji becomes one '?'

  struct Case { std::string in; std::size_t max; std::string out; };
  const Case cases[] = {
      {"ab噪声", 6, "ab噪声"}, {"ab噪声", 5, "ab噪"}, {"ab噪声", 3, "ab"},
      {"ab噪声", 0, ""},       {"a😀b", 2, "a😀"},  {"abc", 10, "abc"},
  };
  for (const auto& c : cases) {
    const std::string cut = Utf8TruncateToGbkBytes(c.in, c.max);
    EXPECT_EQ(cut, c.out) << c.in << " / " << c.max;
    EXPECT_LE(GbkByteLength(cut), c.max);
  }
}

TEST(TextCodec, Utf8ValidationAndCaseFolding) {
  EXPECT_TRUE(IsValidUtf8(kUtf8));
  EXPECT_FALSE(IsValidUtf8(kGbk));
  EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD"));
  EXPECT_TRUE(EqualsNoCase("Setting.INI", "setting.ini"));
  EXPECT_FALSE(EqualsNoCase("噪A", "噪b"));
  EXPECT_EQ(AsciiLower("AbC" + kGbk), "abc" + kGbk);
}
