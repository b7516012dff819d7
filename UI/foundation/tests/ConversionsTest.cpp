/*
 * Pins conversions between text, numbers and wide strings by exact result, including malformed,
 * null, empty and oversized input. Tables of cases drive most number checks, while the wide-text
 * test takes one string to UTF-16 and back through several function pairs.
 */
#include "foundation/Conversions.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

TEST(Conversions, TextToUInt) {
  struct Case { const char* text; std::uint32_t want; };
  // Parsing skips leading spaces and stops at the first character that is no digit. A minus wraps
  // modulo 2^32, so "-1" gives 4294967295; a number too large stops at that same maximum.
  const Case cases[] = {{nullptr, 0},   {"42abc", 42},         {"  7", 7},
                        {"abc", 0},     {"-1", 4294967295u},   {"+5", 5},
                        {"4294967295", 4294967295u}, {"99999999999", 4294967295u}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(TextToUInt(c.text), c.want) << (c.text ? c.text : "null");
}

TEST(Conversions, NumbersToText) {
  EXPECT_EQ(DoubleToFixedText(12.5), "12.5");
  EXPECT_EQ(DoubleToFixedText(3.0), "3");
  EXPECT_EQ(DoubleToFixedText(0.1), "0.1");
  EXPECT_EQ(DoubleToFixedText(1e7), "10000000");
  EXPECT_EQ(DoubleToFixedText(-0.25), "-0.25");
  // Numbers whose fixed form is longer than a short buffer keep every digit.
  struct Case { double value; std::size_t length; };
  // The length counts the sign: -1.5e100 is a minus and 101 digits, 102 in all.
  const Case cases[] = {{1e62, 63}, {1e63, 64}, {-1e63, 65}, {-1.5e100, 102}, {1.7976931348623157e308, 309}};
  for (const auto& c : cases) {
    const std::string text = DoubleToFixedText(c.value);
    EXPECT_EQ(text.size(), c.length) << text;
    EXPECT_EQ(text.find('.'), std::string::npos) << text;
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << text;
  }
  EXPECT_EQ(DoubleToText(12.5), "12.5");
  EXPECT_EQ(DoubleToText(100), "100");
  EXPECT_EQ(DoubleToText(2.5e10), "2.5e+10");  // the exponent keeps its zero
  EXPECT_TRUE(IsNumberText("3.5x"));
  EXPECT_TRUE(IsNumberText(" -2"));
  EXPECT_FALSE(IsNumberText("x3"));
  EXPECT_FALSE(IsNumberText(""));
}

TEST(Conversions, TruncateDecimals) {
  struct Case { const char* text; int decimals; bool ok; const char* want; };
  // Digits are cut, not rounded: -39.98765 at 4 decimals gives -39.9876. Trailing zeros go too.
  const Case cases[] = {{"116.397128", 4, true, "116.3971"}, {"-39.98765", 4, true, "-39.9876"},
                        {"39.90", 4, true, "39.9"},          {"12abc", 2, true, "12"},
                        {"", 4, false, ""},                  {"abc", 4, false, ""}};
  for (const auto& c : cases) {
    // The filler proves that a failed call still overwrites the output, with an empty string.
    std::string out = "junk";
    EXPECT_EQ(TruncateDecimals(c.text, out, c.decimals), c.ok) << c.text;
    EXPECT_EQ(out, c.want) << c.text;
  }
  EXPECT_EQ(FormatTruncated("", 2), "");
  EXPECT_EQ(FormatTruncated("1.239", 2), "1.23");
  EXPECT_EQ(FormatTruncated("x", 2), "0.00");
}

TEST(Conversions, WideText) {
  const std::string s = "噪声 Lmax 😀";
  const std::u16string w = AnsiToWide(s);
  // UTF-16 units: 2 + 1 + 4 + 1, and 2 for the emoji's surrogate pair.
  EXPECT_EQ(w.size(), 10u);
  EXPECT_EQ(WideToAnsi(w), s);
  EXPECT_EQ(WideToAnsi(w.c_str()), s);
  EXPECT_EQ(WideToAnsi(static_cast<const char16_t*>(nullptr)), "");

  // The New variants are released with delete[], the Alloc variant with free; mixing them is
  // undefined behaviour.
  char16_t* a = AnsiToWideNew(s.c_str());
  EXPECT_EQ(std::u16string(a), w);
  delete[] a;
  char16_t* m = AnsiToWideAlloc(s);
  EXPECT_EQ(std::u16string(m), w);
  std::free(m);
  char* n = WideToAnsiNew(w.c_str());
  EXPECT_EQ(std::string(n), s);
  delete[] n;

  EXPECT_EQ(WideToOem(u"噪声"), "\xD4\xEB\xC9\xF9");
  // An unpaired surrogate empties the whole result, including the valid letter before it.
  const char16_t lone[] = {u'a', 0xD800, 0};
  EXPECT_EQ(WideToOem(lone), "");
}
