#include "platform/excel/XlsCodePages.h"

namespace tarvex::excel {

namespace {

// Windows code pages by their own names; the Macintosh ones (100xx, and 32768 as the format's
// old name of Mac Roman) by the names the C library gives them, the Far East ones by the
// encodings they were built on. 32769 is the format's old name of Windows Latin 1, 1200 the
// UTF-16 of newer writers (whose strings carry their own width and need no converter). Not
// here, so refused: 720 (DOS Arabic), which the C library lacks, and 10079 (Mac Icelandic),
// whose converter there is an older table that reads "ð" as "đ".
constexpr CodePageConverter kTable[] = {
    {367, "ASCII"},
    {437, "CP437"},
    {737, "CP737"},
    {775, "CP775"},
    {850, "CP850"},
    {852, "CP852"},
    {855, "CP855"},
    {857, "CP857"},
    {858, "CP858"},
    {860, "CP860"},
    {861, "CP861"},
    {862, "CP862"},
    {863, "CP863"},
    {864, "CP864"},
    {865, "CP865"},
    {866, "CP866"},
    {869, "CP869"},
    {874, "CP874"},
    {932, "CP932"},
    {936, "CP936"},
    {949, "CP949"},
    {950, "CP950"},
    {1200, "UTF-16LE"},
    {1250, "CP1250"},
    {1251, "CP1251"},
    {1252, "CP1252"},
    {1253, "CP1253"},
    {1254, "CP1254"},
    {1255, "CP1255"},
    {1256, "CP1256"},
    {1257, "CP1257"},
    {1258, "CP1258"},
    {1361, "CP1361"},
    {10000, "MACINTOSH"},
    {10001, "SHIFT_JIS"},
    {10002, "BIG5"},
    {10003, "EUC-KR"},
    {10007, "MAC-CYRILLIC"},
    {10008, "EUC-CN"},
    {10017, "MAC-UK"},
    {10029, "MAC-CENTRALEUROPE"},
    {32768, "MACINTOSH"},
    {32769, "CP1252"},
    {65001, "UTF-8"},
};

}  // namespace

std::span<const CodePageConverter> XlsCodePages() { return kTable; }

const char* XlsConverterOf(std::uint16_t codePage) {
  for (const CodePageConverter& entry : kTable)
    if (entry.codePage == codePage) return entry.converter;
  return nullptr;
}

}  // namespace tarvex::excel
