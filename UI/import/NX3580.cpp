#include "import/NX3580.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>

#include "document/SampleRate.h"
#include "foundation/DateTime.h"
#include "import/GbkLineReader.h"
#include "import/ImportStrings.h"
#include "platform/text/TextCodec.h"
#include "platform/os/UserFile.h"

namespace {

const char* const kOpenFailed = "文件打开失败!";
const char* const kBadDate = "文件解析失败，测量日期错误！";
const char* const kBadTime = "文件解析失败，测量时间错误！";
const char* const kBadInterval = "文件解析失败，采样间隔错误！";
const char* const kBadType = "文件解析失败，测量类型不支持！";
const char* const kBadRow = "文件内容解析失败";
const char* const kNoData = tarvex::import::kTextNoValidData;

// A line of the file (UTF-8) as program text: what the ANSI code page cannot hold, and any
// malformed byte, becomes '?'.
std::string LineToProgramText(const std::string& line) {
  if (tarvex::import::IsAsciiText(line)) return line;  // the same in all three encodings
  return tarvex::text::GbkToUtf8(tarvex::text::Utf8ToGbk(line));
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// Splits at runs of sep and removes the characters of strip from every piece; empty pieces
// are dropped.
std::vector<std::string> SplitStrip(const std::string& line, char sep, const char* strip) {
  std::vector<std::string> out;
  std::string piece;
  auto flush = [&]() {
    std::string kept;
    for (char c : piece) {
      if (!std::char_traits<char>::find(strip, std::char_traits<char>::length(strip), c)) {
        kept.push_back(c);
      }
    }
    if (!kept.empty()) out.push_back(kept);
    piece.clear();
  };
  for (char c : line) {
    if (c == sep) {
      flush();
    } else {
      piece.push_back(c);
    }
  }
  flush();
  return out;
}

}  // namespace

void NX3580::SplitHeader(const std::string& line, std::string& key, std::string& value) {
  key.clear();
  value.clear();
  std::size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return;
  key = line.substr(0, colon);
  for (std::size_t i = colon + 1; i < line.size(); ++i) {
    if (line[i] != '\t' && line[i] != '\n') value.push_back(line[i]);
  }
}

std::vector<std::string> NX3580::SplitNames(const std::string& line) {
  return SplitStrip(line, ' ', " \t\n");
}

std::vector<std::string> NX3580::SplitRow(const std::string& line) {
  return SplitStrip(line, '\t', " \n");
}

bool NX3580::ReadRowTime(const std::string& field, long long& seconds, int& millis) const {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  millis = 0;
  if (field.size() < 16) {
    std::sscanf(field.c_str(), "%d:%d:%d:%d", &hour, &minute, &second, &millis);
    year = m_startTime.GetYear();
    month = m_startTime.GetMonth();
    day = m_startTime.GetDay();
  } else {
    auto part = [&](std::size_t pos, std::size_t len) {
      return std::atoi(field.substr(pos, len).c_str());
    };
    year = part(0, 4);
    month = part(4, 2);
    day = part(6, 2);
    hour = part(8, 2);
    minute = part(10, 2);
    second = part(12, 2);
    millis = std::atoi(field.c_str() + 15);
  }
  DateTime t;
  seconds = t.SetFields(year, month, day, hour, minute, second);
  return seconds != -1;
}

void NX3580::Parse(std::string path) {
  // 1. Reset.
  CloseFile();
  m_startTime.SetNow();
  m_elapsedMs = 0;
  m_pointText.clear();
  m_dateText.clear();
  m_timeText.clear();
  m_typeText.clear();
  m_durationText.clear();
  m_measureSeconds = 0;
  m_sampleRate = 0;
  m_interval = 0;
  m_bandCount = 0;
  m_typeCode = 255;

  // 2. Open.
  m_file = tarvex::os::OpenUserFileStream(path);
  if (!m_file) {
    ReportMessage(kOpenFailed);
    return;
  }
  std::fseek(m_file, 0, SEEK_END);
  ReportSize(std::ftell(m_file));
  std::fseek(m_file, 0, SEEK_SET);

  // 3. Header.
  static const std::regex kDatePattern(
      "[0-9]{4}-[0-9]{1,2}-[0-9]{1,2} [0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2}");
  std::string raw;
  if (!ReadLine(raw)) {  // an empty file
    ReportMessage(kNoData);
    CloseFile();
    return;
  }
  ReportProgress(static_cast<long>(raw.size()));
  for (int n = 2;; ++n) {
    if (!ReadLine(raw)) {
      // The file ends inside the header (a header alone, or lines that do not end in a line
      // feed): nothing in it can be read as data.
      ReportMessage(kNoData);
      CloseFile();
      return;
    }
    ReportProgress(static_cast<long>(raw.size()));
    if (Contains(raw, "data")) break;
    std::string key, value;
    SplitHeader(LineToProgramText(raw), key, value);
    if (n == 2) {
      m_pointText = value;
    } else if (n == 3) {
      if (Contains(value, "1/1OCT")) {
        m_typeText = "1/1OCT";
        m_typeCode = 0;
      } else if (Contains(value, "1/3OCT")) {
        m_typeText = "1/3OCT";
        m_typeCode = 2;
      } else if (Contains(value, "STA")) {
        m_typeText = "STA";
        m_typeCode = 4;
      } else if (Contains(value, "TOTAL")) {
        m_typeText = "ALL";
        m_typeCode = 6;
      }
    } else if (n == 4) {
      std::smatch match;
      if (!std::regex_search(value, match, kDatePattern)) {
        ReportMessage(kBadDate);
        CloseFile();
        return;
      }
      // The matched text, so that a blank or a label before the date does not spoil it. A
      // date that has the shape but no reading (month 13, hour 24, before 1970) is refused
      // rather than taken as the current time.
      std::tm fields{};
      if (!StrPTime(match.str(0).c_str(), "%Y-%m-%d %H:%M:%S", &fields) ||
          m_startTime.SetFields(fields) < 0) {
        ReportMessage(kBadDate);
        CloseFile();
        return;
      }
      m_dateText = m_startTime.FormatDate("-");
      m_timeText = m_startTime.FormatTime(":");
    } else {
      if (Contains(value, "ms") || Contains(value, "MS")) {
        // Interval and rate come from the one leading number. An interval that gives no
        // usable rate (1e44 ms, say) is no interval: the header check below refuses it.
        const double ms = std::strtod(value.c_str(), nullptr);
        const double rate = ms > 0 ? 1000.0 / ms : 0;
        if (IsUsableSampleRate(rate)) {
          m_interval = static_cast<int>(ms);
          m_sampleRate = rate;
        } else {
          m_interval = 0;
          m_sampleRate = 0;
        }
      }
      if (Contains(key, "Tm") || Contains(key, "TM") || Contains(key, "tm")) {
        std::string text = value;
        for (std::size_t p; (p = text.find(" : ")) != std::string::npos;) {
          text.replace(p, 3, ":");
        }
        if (text.size() >= 9) {
          text[2] = 'h';
          text[5] = 'm';
          text[8] = 's';
        }
        m_durationText = text;
      }
    }
  }

  // 4. Check the header.
  const char* failure = nullptr;
  if (m_dateText.empty()) {
    failure = kBadDate;
  } else if (m_timeText.empty()) {
    failure = kBadTime;
  } else if (m_interval <= 0) {
    failure = kBadInterval;
  } else if (m_typeCode == 255) {
    failure = kBadType;
  }
  if (failure) {
    ReportMessage(failure);
    CloseFile();
    return;
  }

  // 5. Column names.
  std::vector<std::string> names;
  if (ReadLine(raw)) {
    ReportProgress(static_cast<long>(raw.size()));
    names = SplitNames(LineToProgramText(raw));
  }
  for (auto& entry : m_columnNames) entry.clear();
  if (!names.empty()) {
    m_bandCount = static_cast<int>(names.size()) - 1;
    for (int i = 0; i < kMaxColumns && i < m_bandCount; ++i) {
      // A name longer than its slot is left out; one that fills the slot exactly loses its
      // last byte to the terminating zero.
      if (tarvex::text::GbkByteLength(names[i]) <= kColumnNameBytes + 1) {
        m_columnNames[i] = tarvex::text::Utf8TruncateToGbkBytes(names[i], kColumnNameBytes);
      }
    }
  }

  // 6. Rows.
  long long rows = 0;
  while (ReadLine(raw)) {
    ReportProgress(static_cast<long>(raw.size()));
    std::vector<std::string> fields = SplitRow(LineToProgramText(raw));
    if (fields.empty()) break;
    if (fields.size() != names.size()) {
      ReportMessage(kBadRow);
      CloseFile();
      return;
    }
    if (rows == 0) {
      long long rowSeconds = 0;
      int millis = 0;
      ReadRowTime(fields.back(), rowSeconds, millis);
      long long diff = rowSeconds - m_startTime.GetTime();
      if (diff < 0) diff = 0;
      m_elapsedMs = diff * 1000 + millis;
    } else {
      m_elapsedMs += m_interval;
    }
    try {
      ReportRecord(fields);
    } catch (...) {
      CloseFile();
      throw;
    }
    ++rows;
  }

  // 7. Duration of what was read.
  long long total = rows * m_interval;
  char text[32];
  std::snprintf(text, sizeof text, "%02dh%02dm%02ds", static_cast<int>((total / 3600000) % 99),
                static_cast<int>((total / 60000) % 60), static_cast<int>((total / 1000) % 60));
  m_durationText = text;
  m_measureSeconds = m_sampleRate > 0 ? static_cast<int>((total + 999) / 1000) : 0;

  // 8.
  if (rows == 0) ReportMessage(kNoData);

  // 9.
  CloseFile();
}
