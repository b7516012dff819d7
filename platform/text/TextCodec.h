#pragma once
// Conversions between the program's inner text (UTF-8), UTF-16 and the GBK code page (CP936)
// that files and devices use. Conversions never fail: a character that the target cannot
// represent, or a malformed input sequence, becomes the default character ('?' for GBK,
// U+FFFD for UTF-8 and UTF-16).
#include <cstddef>
#include <string>
#include <string_view>

namespace tarvex::text {

// GBK bytes to UTF-8. A byte pair that GBK does not define, a lone lead byte or any other
// malformed byte becomes '?'.
std::string GbkToUtf8(std::string_view gbk);
// The same into out (its content replaced, its room kept for the next conversion).
void GbkToUtf8(std::string_view gbk, std::string& out);

// UTF-8 to GBK bytes. Characters GBK lacks become '?', one per character; malformed UTF-8
// bytes become '?' one per byte.
std::string Utf8ToGbk(std::string_view utf8);

// UTF-8 to UTF-16 and back. Malformed UTF-8 and unpaired surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Number of bytes the text takes in GBK (what Utf8ToGbk(utf8).size() returns).
std::size_t GbkByteLength(std::string_view utf8);

// The longest prefix of utf8 whose GBK form takes at most maxGbkBytes bytes. Characters are
// never split.
std::string Utf8TruncateToGbkBytes(std::string_view utf8, std::size_t maxGbkBytes);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Decodes one UTF-8 character starting at bytes[pos]. Returns the code point and sets len to
// the bytes used; a malformed sequence gives U+FFFD with len 1.
char32_t DecodeUtf8(std::string_view bytes, std::size_t pos, std::size_t& len);

// Appends the UTF-8 form of cp (U+FFFD for surrogates and values past U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

// ASCII-only case folding, safe on GBK and UTF-8 bytes (bytes >= 0x80 are left alone).
std::string AsciiLower(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Whether text ends with tail, ASCII letters of either case alike (".XLSX" ends with ".xlsx").
bool EndsWithNoCase(std::string_view text, std::string_view tail);

}  // namespace tarvex::text
