/*
 * Turns the text lines of a sound level log into a column layout, values and info texts on a
 * FileRead. ReadKindLine stores the mode and the rate, and SetUpLayout combines that mode with the
 * column header to choose the column names and a state. ReadLineValues then uses the state and the
 * band count to cut each data line at fixed byte offsets, so the three must run in that order.
 * ReadRangeLine and ReadLinePosition only pick further details out of their lines. The flavour
 * changes which mode words match, which column is selected and how some fields are cut.
 */
#include "import/SerialLayout.h"

#include <string>
#include <vector>

#include "document/ColumnTables.h"
#include "document/FileRead.h"
#include "document/ReadData.h"
#include "import/ReaderSupport.h"
#include "platform/text/TextCodec.h"

namespace tarvex::readers {

namespace {

// A name's place in these tables is the column its value is stored in, so the order must follow
// the fields of a data line.
const std::vector<std::string> kOctave12 = {"SPL(Z)", "SPL(C)", "SPL(A)", "8kHz",  "4kHz",
                                            "2kHz",   "1kHz",   "500Hz",  "250Hz", "125Hz",
                                            "63Hz",   "31.5Hz"};
const std::vector<std::string> kOctave14 = {"SPL(Z)", "SPL(C)", "SPL(A)", "16kHz", "8kHz",
                                            "4kHz",   "2kHz",   "1kHz",   "500Hz", "250Hz",
                                            "125Hz",  "63Hz",   "31.5Hz", "16Hz"};
const std::vector<std::string> kAllWeightings12 = {"LZFi", "LZSi", "LZIi", "LZeq,t",
                                                   "LCFi", "LCSi", "LCIi", "LCeq,t",
                                                   "LAFi", "LASi", "LAIi", "LAeq,t"};

// The three lowest bands go behind the shared forty, which keep their column numbers.
std::vector<std::string> ThirdOctave43() {
  std::vector<std::string> names = ThirdOctave40Labels();
  names.insert(names.end(), {"10Hz", "8Hz", "6.3Hz"});
  return names;
}

// Up to count bytes from pos (empty past the end), as Mid, without a copy.
std::string_view Part(std::string_view text, std::size_t pos, std::size_t count) {
  // substr throws when pos lies past the end, so a data line cut short gives empty fields here
  // instead of ending the read.
  return pos >= text.size() ? std::string_view() : text.substr(pos, count);
}

// A character that is no digit counts as 0, so a blank in a time field adds nothing.
int Digit(char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; }

// A label cut from GBK header text: up to its line end, in UTF-8.
std::string Label(std::string_view gbk) {
  std::string_view text = gbk;
  // A byte search is enough here: the second byte of a GBK character is never as low as CR or LF.
  std::size_t end = text.find_first_of("\r\n");
  if (end != std::string_view::npos) text = text.substr(0, end);
  return tarvex::text::GbkToUtf8(text);
}

// The text before its first "(" that is followed by "d".
std::string BeforeParenD(std::string text) {
  std::size_t pos = GbkFind(text, "(d");
  if (pos != std::string::npos) text.resize(pos);
  return text;
}

// Joins a number that has blanks inside its field: "1 2.3" becomes "12.3".
std::string WithoutSpaces(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

// Where the last character of UTF-8 text begins.
std::size_t LastCharacter(const std::string& utf8) {
  // The text must not be empty, or size() - 1 wraps around; callers check this first. Bytes of the
  // form 10xxxxxx continue a character and are stepped over.
  std::size_t pos = utf8.size() - 1;
  while (pos > 0 && (static_cast<unsigned char>(utf8[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

// The first count characters of UTF-8 text as the GBK text counts them (a Chinese character
// takes two), never splitting a character.
std::string FirstCharacters(const std::string& utf8, std::size_t count) {
  return tarvex::text::Utf8TruncateToGbkBytes(utf8, count);
}

void SetTable(FileRead& read, const std::vector<std::string>& names, int bands, int selected) {
  read.SetColumnTable(names, bands, selected);
}

}  // namespace

// Returns false and changes nothing unless the line holds both "R:" and "Ts=". The integration
// time is set only when integration asks for it.
bool ReadRangeLine(FileRead& read, std::string_view line, bool integration) {
  if (!GbkHas(line, "R:") || !GbkHas(line, "Ts=")) return false;
  std::size_t ts = GbkFind(line, "Ts") + 3;
  // Checked before anything is stored, since the sum below reads the nine characters by fixed
  // index.
  if (line.size() < ts + 9) throw ReadAbort{"文件的量程行不完整：“Ts=”后的测量时长不足9个字符，无法读取"};
  std::string nine(line.substr(ts, 9));
  read.SetInfoText(tarvex::doc::kElapsedTime, Label(nine));
  std::size_t wei = GbkFind(line, "Wei:");
  if (wei != std::string_view::npos) {
    read.SetInfoText(tarvex::doc::kWeighting, Label(Mid(line, wei + 4, 1)));
  }
  if (integration) {
    // Characters 2 and 5 are separators and are skipped: "01:30:05" gives 3600 + 1800 + 5 = 5405
    // seconds.
    read.SetFileIntegrationTime(36000 * Digit(nine[0]) + 3600 * Digit(nine[1]) +
                               600 * Digit(nine[3]) + 60 * Digit(nine[4]) + 10 * Digit(nine[6]) +
                               Digit(nine[7]));
  }
  return true;
}

// A line without "-LOG" and "Sample" sets the rate to unknown and leaves the stored mode as it
// was.
void ReadKindLine(FileRead& read, std::string_view line) {
  if (!GbkHas(line, "-LOG") || !GbkHas(line, "Sample")) {
    read.SetFileRate(tarvex::doc::kRateUnknown);
    return;
  }
  std::string utf8 = tarvex::text::GbkToUtf8(line);
  std::vector<std::string> words = Words(utf8);
  if (!words.empty()) read.SetInfoText(tarvex::doc::kMode, words[0]);
  float rate = tarvex::doc::kRateUnknown;
  std::size_t sample = GbkFind(line, "Sample:");
  if (sample != std::string_view::npos) {
    std::size_t start = sample + 7;
    // The search starts behind "Sample:", so an "ms" earlier in the line is not taken. For
    // "Sample:100ms" the number read is "100"; without "ms" the rate stays unknown.
    std::size_t ms = GbkFind(line, "ms", start);
    if (ms != std::string_view::npos) {
      rate = RateFromPeriod(AtoF(line.substr(start, ms - start)), 1000.0);
    }
  }
  read.SetFileRate(rate);
}

// Needs the mode text to be stored already. The kinds are tried in order and the first match wins;
// false means that none matched, with state left at kOctaveBands.
bool SetUpLayout(FileRead& read, std::string_view header, LogFlavour flavour, int& state) {
  const bool serial = flavour == LogFlavour::Serial;
  // Counted from zero, 2 is SPL(A) in both octave tables, while 7 is 500Hz in the table of 12 and
  // 1kHz in the table of 14.
  const int bandSelection = serial ? 2 : 7;
  std::string mode = read.GetInfoText(tarvex::doc::kMode);
  auto has = [&](const char* text) { return GbkHas(header, text); };
  auto singleLabel = [&](bool secondTry) {
    std::string seven = Mid(header, 8, 7);
    // When the seven bytes at 8 hold a time weighting mark such as "(F)", the label is taken four
    // bytes further on.
    if (serial && secondTry &&
        (GbkHas(seven, "(F)") || GbkHas(seven, "(S)") || GbkHas(seven, "(I)"))) {
      seven = Mid(header, 12, 7);
    }
    return Label(seven);
  };
  state = kOctaveBands;

  if (mode.find("1/1") != std::string::npos) {
    if (has("SPL") && has("1kHz")) {
      state = kOctaveBands;
      // "16kHz" does not contain "16Hz", so this matches only the lowest band.
      if (has("16Hz")) {
        SetTable(read, kOctave14, 14, bandSelection);
      } else {
        SetTable(read, kOctave12, 12, bandSelection);
      }
    } else {
      state = kOctaveSingle;
      SetTable(read, {singleLabel(true)}, 1, 0);
    }
    read.PlaceBands(0);
    // A mode of "1/1-LOG" becomes "1/1OCT".
    read.SetInfoText(tarvex::doc::kMode, FirstCharacters(mode, 3) + "OCT");
    return true;
  }
  if (mode.find("1/3") != std::string::npos) {
    if (has("SPL") && has("1kHz")) {
      state = kThirdOctaveBands;
      if (has("8Hz")) {
        SetTable(read, ThirdOctave43(), 43, bandSelection);
      } else {
        SetTable(read, ThirdOctave40Labels(), 40, bandSelection);
      }
      read.PlaceBands(0);
    } else {
      state = kThirdOctaveSingle;
      SetTable(read, {singleLabel(true)}, 1, 0);  // the column offset stays
    }
    read.SetInfoText(tarvex::doc::kMode, "1/3OCT");
    return true;
  }
  if (mode.find(serial ? "ALL" : "ALL-LOG") != std::string::npos) {
    if (has("LAFi") && has("LASi")) {
      state = kAllWeightings;
      SetTable(read, kAllWeightings12, 12, 7);
    } else {
      state = kAllWeightingsSingle;
      SetTable(read, {singleLabel(false)}, 1, 0);
    }
    read.PlaceBands(0);
    if (serial) read.RetypeFile(24);
    return true;
  }
  if (mode.find(serial ? "Sta" : "Stat.-LOG") != std::string::npos ||
      mode.find("STA") != std::string::npos) {
    state = kStatistics;
    std::string single = BeforeParenD(Mid(header, 9, serial ? 9 : 10));
    std::string rest = Mid(header, 18);
    bool second = GbkHas(rest, "dB");
    // A first label that fills its nine bytes leaves its own "(dB)" at the start of rest. Those
    // four bytes are dropped and "dB" is looked for again, so that one column is not taken for
    // two.
    if (second && !rest.empty() && rest[0] == '(') {
      rest = Mid(rest, 4);
      second = GbkHas(rest, "dB");
    }
    if (second) {
      std::string first = Label(BeforeParenD(Mid(header, 9, 9)));
      std::string other = Label(BeforeParenD(Mid(rest, 1, 9)));
      if (serial) {
        // The first label's last character is the weighting letter of both columns.
        if (!first.empty()) {
          std::size_t last = LastCharacter(first);
          // With a first label of "LeqA", the weighting becomes "A" and the column is named "Leq".
          read.SetInfoText(tarvex::doc::kWeighting, first.substr(last));
          first.resize(last);
        }
        if (!other.empty()) other.resize(LastCharacter(other));
      }
      SetTable(read, {first, other}, 2, 0);
    } else {
      SetTable(read, {Label(single)}, 1, 0);
    }
    read.PlaceBands(0);
    if (serial) {
      read.SetInfoText(tarvex::doc::kMode, FirstCharacters(mode, 4));
      read.RetypeFile(24);
    }
    return true;
  }
  return false;
}

// The state and the band count must come from the SetUpLayout call for this file. Values go to
// columns 0, 1, 2 and so on in line order, and a state not listed stores nothing.
void ReadLineValues(FileRead& read, std::string_view line, int state, LogFlavour flavour,
                    CDateObject& work) {
  const bool serial = flavour == LogFlavour::Serial;
  int column = 0;
  auto store = [&](float value) {
    work.SetColumn(column, value);
    UpdateExtremes(read, column, value);
    ++column;
  };
  // Fields are seven bytes wide and adjoin: with first at 17, the third one starts at 17 + 14 =
  // 31.
  auto fields = [&](std::size_t first, int count) {
    for (int i = 0; i < count; ++i) {
      store(AtoF(Part(line, first + 7 * static_cast<std::size_t>(i), 7)));
    }
  };
  switch (state) {
    case kOctaveBands:
      // The columns the header named: the octave 14 table with a 16 Hz column, else 12.
      store(AtoF(Part(line, 8, 9)));
      // The level at byte 8 is column 0, so 13 or 11 more fields complete the 14 or 12 columns.
      fields(17, read.BandCount() == 14 ? 13 : 11);
      break;
    case kOctaveSingle:
      store(AtoF(Part(line, 8, 9)));
      break;
    case kThirdOctaveBands:
      store(serial ? AtoF(WithoutSpaces(std::string(Part(line, 8, 9)))) : AtoF(Part(line, 8, 9)));
      fields(17, read.BandCount() == 43 ? 42 : 39);
      break;
    case kThirdOctaveSingle:
      store(AtoF(WithoutSpaces(std::string(Part(line, 8, 9)))));
      break;
    case kAllWeightings:
      store(AtoF(Part(line, 8, 6)));
      fields(14, 11);
      break;
    case kAllWeightingsSingle:
      store(AtoF(Part(line, 8, 6)));
      break;
    case kStatistics:
      store(AtoF(Part(line, 8, 6)));
      if (read.BandCount() != 1) store(AtoF(Part(line, 14, 6)));
      break;
    default:
      break;
  }
}

void ReadLinePosition(FileRead& read, std::string_view line) {
  if (line.find('N') == std::string_view::npos) return;  // most lines hold no position
  // The second byte of a GBK character can equal 'N', so the quick byte scan above may match
  // wrongly, but it misses nothing; this search decides.
  std::size_t n = GbkFindChar(line, 'N');
  if (n == std::string_view::npos) return;
  std::size_t begin = n;
  if (n > 10) {
    // Walks back to the blank before the latitude, no further than byte 11. With a blank at 20 and
    // the N at 30, the text is bytes 21 to 30. If no blank is found, the text is the "N" alone.
    for (std::size_t i = n; i-- > 11;) {
      if (line[i] == ' ') {
        begin = i + 1;
        break;
      }
    }
  }
  read.SetInfoText(tarvex::doc::kLatitude, Label(line.substr(begin, n - begin + 1)));
  // One separator byte is skipped after the N, and again after the E. Without an E the latitude
  // already stored is kept.
  std::size_t e = GbkFindChar(line, 'E', n + 2);
  if (e == std::string_view::npos) return;
  read.SetInfoText(tarvex::doc::kLongitude, Label(line.substr(n + 2, e - (n + 2) + 1)));
  std::size_t a = e + 2;
  std::size_t end = a;
  while (end < line.size() && ((line[end] >= '0' && line[end] <= '9') || line[end] == '.')) ++end;
  // When the E ends the line, a is one past its size and substr would throw, so the altitude is
  // left alone.
  if (a <= line.size()) read.SetInfoText(tarvex::doc::kAltitude, Label(line.substr(a, end - a)));
}

}  // namespace tarvex::readers
