#pragma once
// Small conversions used throughout the program: numbers to and from text, and the program's
// narrow text (UTF-8) to and from wide UTF-16 text.
#include <cstdint>
#include <string>

// The text's leading unsigned decimal number, read like strtoul with base 10 on a 32-bit
// unsigned long (leading blanks, optional sign, digits; a value past 4294967295 gives
// 4294967295). A null pointer or a text without a number gives 0.
std::uint32_t TextToUInt(const char* text);

// True when the text is not empty and starts with a floating-point number ("%lf").
bool IsNumberText(const std::string& text);

// "%lf" of the value with trailing zeros after the point removed, and a point left last too.
std::string DoubleToFixedText(double value);
// The same for the "%lg" form (an exponent form is left as it is).
std::string DoubleToText(double value);

// Reads a number from the start of text and writes it truncated toward zero to the given
// number of decimals, in DoubleToFixedText form. False, with an empty target, when the text
// is empty or does not start with a number.
bool TruncateDecimals(const std::string& text, std::string& target, int decimals);
// "" for an empty text; otherwise the number at the text's start (0 when none) truncated like
// TruncateDecimals and written with "%0.2lf".
std::string FormatTruncated(const std::string& text, int decimals);

// Narrow (UTF-8) to wide (UTF-16) text and back; malformed input becomes U+FFFD.
std::u16string AnsiToWide(const std::string& text);
// The same into a zero-terminated buffer from new[] (release with delete[]); null gives "".
char16_t* AnsiToWideNew(const char* text);
// The same into a zero-terminated buffer from malloc (release with free).
char16_t* AnsiToWideAlloc(const std::string& text);
std::string WideToAnsi(const std::u16string& text);
std::string WideToAnsi(const char16_t* text);
// Zero-terminated narrow buffer from new[] (release with delete[]).
char* WideToAnsiNew(const char16_t* text);
// The text in the console code page (GBK); "" when it holds an unpaired surrogate.
std::string WideToOem(const char16_t* text);
