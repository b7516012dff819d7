#pragma once
// Days of one-second rows analysed into one-third-octave bands, as the "1_3OCT_Analyzed" sheet of
// a workbook: 86,400 rows a day of the time, the integral time and 24 bands. Used by tests and
// benchmarks that read a long analysed workbook.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/excel/XlsxWriter.h"

namespace loadertest {

// Writes `rows` one-second rows from 2024-05-01 00:00:00 on; every `markEvery`-th row (none when
// 0) has the integral time "1h", a marker row rather than a sample. False with the writer's
// reason in `error` when the workbook could not be written.
inline bool WriteAnalysedRows(const std::filesystem::path& path, int rows, int markEvery,
                              std::string& error) {
  static const char* const kNames[] = {
      "Measure Time", "Integral Time", "50Hz",  "63Hz",   "80Hz",  "100Hz", "125Hz",
      "160Hz",        "200Hz",         "250Hz", "315Hz",  "400Hz", "500Hz", "630Hz",
      "800Hz",        "1kHz",          "1k25Hz", "1k6Hz", "2kHz",  "2k5Hz", "3k15Hz",
      "4kHz",         "5kHz",          "6k3Hz", "8kHz",   "10kHz"};
  tarvex::excel::XlsxWriter writer(path);
  const int sheet = writer.AddSheet("1_3OCT_Analyzed");
  for (int c = 0; c < 26; ++c) writer.WriteText(sheet, 0, c, kNames[c]);
  for (int r = 1; r <= rows; ++r) {
    char time[32];
    const int s = (r - 1) % 86400;
    std::snprintf(time, sizeof time, "2024-05-%02d %02d:%02d:%02d", 1 + (r - 1) / 86400, s / 3600,
                  s / 60 % 60, s % 60);
    writer.WriteText(sheet, r, 0, time);
    writer.WriteText(sheet, r, 1, markEvery > 0 && r % markEvery == 0 ? "1h" : "1s");
    for (int c = 2; c < 26; ++c) writer.WriteNumber(sheet, r, c, 30 + (r * 7 + c * 13) % 600 / 10.0);
  }
  return writer.Close(&error);
}

// Whole days of rows, no markers.
inline bool WriteAnalysedDays(const std::filesystem::path& path, int days, std::string& error) {
  return WriteAnalysedRows(path, 86400 * days, 0, error);
}

}  // namespace loadertest
