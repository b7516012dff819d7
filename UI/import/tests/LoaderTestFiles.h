#pragma once
// Small fixtures for the loader tests: GBK text files with carriage-return line ends, header
// files of both layouts, and WAV files with a FACT chunk.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text/TextCodec.h"

namespace loadertest {

// Writes lines (UTF-8) as GBK, each followed by a carriage return.
inline void WriteGbkLines(const std::filesystem::path& path, const std::vector<std::string>& lines,
                          const std::string& tail = std::string()) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& l : lines) out << tarvex::text::Utf8ToGbk(l) << '\r';
  out << tail;
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void SetModified(const std::filesystem::path& path, std::int64_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

struct HeaderSpec {
  std::string start = "2024-03-05 10:00:00";
  std::string end = "2024-03-05 10:00:10";
  bool shortLayout = false;
  bool calibration = false;
  std::string range = "Range:30-130";
  std::string sampleLine;  // the block's last line; empty for none
};

// A header file: line 1, the start and end lines behind five GBK bytes ("开始:" / "结束:"),
// the elapsed-time line, then the settings block of the chosen layout. Lines the block does
// not read hold decoys that would be wrong if read.
inline std::vector<std::string> HeaderLines(const HeaderSpec& s) {
  std::vector<std::string> l;
  l.push_back("噪声测量记录");
  l.push_back("开始:" + s.start);
  l.push_back("结束:" + s.end);
  l.push_back("时长\tTm=0h0m10s");
  const int last = s.shortLayout ? (s.calibration ? 21 : 18) : (s.calibration ? 35 : 32);
  for (int n = 5; n <= last + 3; ++n) {
    std::string line = "Set" + std::to_string(n) + "\tx\tSAMPLE:9.5";
    if (!s.shortLayout) line = "SAMPLE:9.5";
    if (s.shortLayout && n == 6) line = s.range;
    if (!s.shortLayout && n == 6) line = "Mode:Fast";
    if (!s.shortLayout && n == 7) line = s.range;
    if (s.calibration && n == 9) line = "Cali@94.0dB";
    if (n == last) line = s.sampleLine;
    l.push_back(line);
  }
  return l;
}

// A log as the instrument keeps it in flash: the header lines (GBK, each ended by lineEnd) on
// page 0, blank pages 1 to 15, then the data file's lines as one text from page 16 on, cut into
// 2048-byte pages without regard to line ends; blank flash behind.
inline std::vector<std::uint8_t> FlashLogFile(const std::vector<std::string>& header,
                                              const std::vector<std::string>& data,
                                              const std::string& lineEnd = "\r") {
  constexpr size_t kPage = 2048;
  std::string head;
  for (const auto& l : header) head += tarvex::text::Utf8ToGbk(l) + lineEnd;
  std::string rows;
  for (const auto& l : data) rows += tarvex::text::Utf8ToGbk(l) + lineEnd;
  std::vector<std::uint8_t> file((16 * kPage + rows.size() + kPage - 1) / kPage * kPage, 0xFF);
  std::memcpy(file.data(), head.data(), std::min(head.size(), kPage));
  if (!rows.empty()) std::memcpy(file.data() + 16 * kPage, rows.data(), rows.size());
  return file;
}

struct WavSpec {
  std::uint16_t formatTag = 1;
  std::uint16_t channels = 1;
  std::uint32_t sampleRate = 8000;
  std::uint16_t bits = 16;
  std::uint32_t fmtSize = 16;     // the stated format chunk size (the body written matches)
  std::string factId = "FACT";
  std::string fact;               // the FACT body
  std::string dataId = "DATA";
  std::string waveId = "WAVE";
  std::string data;               // the sample bytes
  bool statedSize = false;        // use dataSize instead of data.size()
  std::uint32_t dataSize = 0;
};

inline void Put16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
inline void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A FACT body whose bytes 16..34 hold the start-time text (file offset 60 with a 16-byte
// format chunk), padded with spaces to size.
inline std::string FactWithStart(const std::string& start, size_t size) {
  std::string body(std::max<size_t>(size, 35), ' ');
  std::memcpy(body.data() + 16, start.data(), std::min<size_t>(start.size(), 19));
  body.resize(size);
  return body;
}

inline std::string WavBytes(const WavSpec& w) {
  std::string s = "RIFF";
  Put32(s, 0);
  s += w.waveId;
  s += "fmt ";
  Put32(s, w.fmtSize);
  Put16(s, w.formatTag);
  Put16(s, w.channels);
  Put32(s, w.sampleRate);
  Put32(s, w.sampleRate * w.channels * (w.bits / 8));
  Put16(s, static_cast<std::uint16_t>(w.channels * (w.bits / 8)));
  Put16(s, w.bits);
  for (std::uint32_t i = 16; i < w.fmtSize; ++i) s.push_back(0);
  s += w.factId;
  Put32(s, static_cast<std::uint32_t>(w.fact.size()));
  s += w.fact;
  s += w.dataId;
  Put32(s, w.statedSize ? w.dataSize : static_cast<std::uint32_t>(w.data.size()));
  s += w.data;
  return s;
}

// A run folder with header a.nx and instrument log 0001.log of 120 one-second rows from
// 2024-03-05 10:00:00: LAFi a saw from 40 to 69 dB (60 dB and more in rows 20-29, 50-59, 80-89
// and 110-119), LASi 62.5 dB. Both files are dated 1700000000.
inline void WriteSawLog(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  HeaderSpec header;
  header.start = "2024-03-05 10:00:00";
  header.end = "2024-03-05 10:02:00";
  header.sampleLine = "SAMPLE:1.0";
  WriteGbkLines(folder / "a.nx", HeaderLines(header));
  std::vector<std::string> lines = {"日期\t时间\tLAFi\tLASi", "单位\t\tdB\tdB"};
  for (int i = 0; i < 120; ++i) {
    char row[96];
    std::snprintf(row, sizeof row, "2024-03-05\t10:%02d:%02d.00\t%d\t62.5", i / 60, i % 60, 40 + i % 30);
    lines.push_back(row);
  }
  WriteGbkLines(folder / "0001.log", lines);
  SetModified(folder / "a.nx", 1700000000);
  SetModified(folder / "0001.log", 1700000000);
}

// A run log of 2016-03-05 08:05:00: eleven samples at ten per second (1 s long). UTF-8.
inline std::string RunLogText() {
  std::string text =
      "Name:RUN1 more\r\nline2\r\nRun@2016-03-05 08:05:00 Ts= 00:00:01\r\nline4\r\n"
      "Range:30-130dB\r\nOverload\r\nskipped\r\nS1\r\nsample t:Leqt Sample:0.1s\r\nX1\r\nX2\r\n";
  for (int i = 0; i < 11; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "000000000%5.1f %5.1f %5.1f\r\n", 50.0 + i, 60.0 + i, 70.0 + i);
    text += line;
  }
  return text;
}

// A sample log (code 20) of the given number of samples. UTF-8.
inline std::string SampleLogText(int rows) {
  std::string text = "Name:P3\r\n2016-03-05 08:05:00\r\n1/1-LOG Sample:100ms\r\n"
                     "R:30-130dB Ts=00:00:10 Wei:A\r\nx\r\n"
                     "No.     SPL(Z) SPL(C) SPL(A) 1kHz 16Hz\r\n";
  for (int row = 0; row < rows; ++row) {
    text += "00000000";
    for (int k = 0; k < 14; ++k) {
      char field[16];
      std::snprintf(field, sizeof field, k == 0 ? "%9.1f" : "%7.1f", 40.0 + row + k);
      text += field;
    }
    text += "\r\n";
  }
  return text;
}

// A 16-bit recording at 8 kHz of the given length: a 50 Hz sine of amplitude 16000 (the second
// channel of a stereo file at half that), starting at start.
inline void WriteSineWav(const std::filesystem::path& path, int channels, const std::string& start,
                         int seconds) {
  WavSpec w;
  w.channels = std::uint16_t(channels);
  w.sampleRate = 8000;
  w.fact = FactWithStart(start, 40);
  for (int i = 0; i < 8000 * seconds; ++i) {
    const double v = 16000.0 * std::sin(2.0 * M_PI * 50.0 * i / 8000.0);
    Put16(w.data, std::uint16_t(std::int16_t(std::lround(v))));
    if (channels == 2) Put16(w.data, std::uint16_t(std::int16_t(std::lround(v / 2))));
  }
  WriteBytes(path, WavBytes(w));
}

}  // namespace loadertest
