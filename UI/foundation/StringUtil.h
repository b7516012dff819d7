#pragma once
// String utilities on narrow (byte) strings and wide strings. Narrow strings are treated as
// bytes: multi-byte characters are never interpreted, except by the encoding checks.
#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

namespace StringUtil {

// Formatting (printf patterns). Every form ends in AppendFormatV; a format error, or a result
// of 32 Mi characters or more, appends nothing.
std::string Format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string& FormatTo(std::string& target, const char* pattern, ...)
    __attribute__((format(printf, 2, 3)));
void FormatToV(std::string& target, const char* pattern, va_list args);
void AppendFormat(std::string& target, const char* pattern, ...)
    __attribute__((format(printf, 2, 3)));
void AppendFormatV(std::string& target, const char* pattern, va_list args);

std::wstring Format(const wchar_t* pattern, ...);
std::wstring& FormatTo(std::wstring& target, const wchar_t* pattern, ...);
void FormatToV(std::wstring& target, const wchar_t* pattern, va_list args);
void AppendFormat(std::wstring& target, const wchar_t* pattern, ...);
void AppendFormatV(std::wstring& target, const wchar_t* pattern, va_list args);

// Splitting and replacing. Tokens are maximal runs of non-delimiter characters; empty fields
// vanish.
std::vector<std::string> Split(const std::string& text, const std::string& delimiters);
std::size_t SplitToList(const std::string& text, const std::string& delimiters,
                        std::vector<std::string>& list);
// Replaces every occurrence of from (left to right, no overlap); returns the count.
std::size_t ReplaceAll(std::string& text, const std::string& from, const std::string& to);

// Trimming. Blank: the space or a value from 0 to 29 (tab, line feed and carriage return
// included; 30, 31 and bytes from 0x80 up are not blank).
void TrimInPlace(std::string& text);
std::string& Trim(std::string& text);
std::string& TrimLeft(std::string& text);
std::string& TrimRight(std::string& text);
std::string TrimCopy(const char* text);
std::string TrimLeftCopy(const char* text);
std::string TrimRightCopy(const char* text);
void TrimInPlace(std::wstring& text);
std::wstring& Trim(std::wstring& text);
std::wstring& TrimLeft(std::wstring& text);
std::wstring& TrimRight(std::wstring& text);
std::wstring TrimCopy(const wchar_t* text);
std::wstring TrimLeftCopy(const wchar_t* text);
std::wstring TrimRightCopy(const wchar_t* text);

// Case of ASCII letters only.
void ToLowerInPlace(std::string& text);
void ToUpperInPlace(std::string& text);
std::string ToLower(const std::string& text);
std::string ToUpper(const std::string& text);
void ToLowerInPlace(std::wstring& text);
void ToUpperInPlace(std::wstring& text);
std::wstring ToLower(const std::wstring& text);
std::wstring ToUpper(const std::wstring& text);

// Hex: two lower-case digits per byte, high half first.
void ToHex(const void* bytes, std::size_t length, std::string& target);
std::string ToHex(const void* bytes, std::size_t length);
std::string ToHex(const std::string& bytes);
// Reads length/2 digit pairs, stopping at the first pair with a non-hex character; target
// becomes the bytes read, and their count is returned.
std::size_t FromHex(const char* digits, std::size_t length, std::string& target);
std::string FromHex(const std::string& digits);
// 0 to 15 for a hex digit of either case, 255 otherwise.
unsigned char HexDigitValue(char c);

// Unicode conversions of a whole text; a text that ends inside a sequence, an ill-formed UTF-8
// sequence or a UTF-32 value above U+10FFFF given for UTF-8 output gives an empty result.
std::u16string Utf8ToUtf16(const char* bytes, std::size_t length);
std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const char16_t* chars, std::size_t count);
std::string Utf16ToUtf8(const std::u16string& text);
std::u32string Utf8ToUtf32(const char* bytes, std::size_t length);
std::u32string Utf8ToUtf32(const std::string& text);
std::string Utf32ToUtf8(const char32_t* codePoints, std::size_t count);
std::string Utf32ToUtf8(const std::u32string& text);
std::u32string Utf16ToUtf32(const char16_t* chars, std::size_t count);
std::u32string Utf16ToUtf32(const std::u16string& text);
std::u16string Utf32ToUtf16(const char32_t* codePoints, std::size_t count);
std::u16string Utf32ToUtf16(const std::u32string& text);

// Encoding checks of a whole buffer.
bool IsUtf8(const void* bytes, std::size_t length);
bool IsGB2312(const void* bytes, std::size_t length);
bool IsGBK(const void* bytes, std::size_t length);
bool IsBig5(const void* bytes, std::size_t length);
// True when the UTF-8 sequence starting at source fits before end and is well formed.
bool IsLegalUtf8Sequence(const unsigned char* source, const unsigned char* end);

}  // namespace StringUtil
