// The analysed workbooks the program benchmarks open: a day of rows (86,400 rows of 26
// columns), a week of them (604,800 rows) and the same sheet with ten rows, made once in a
// folder and kept there.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "AnalysedDayFile.h"
#include "platform/excel/XlsxWriter.h"

namespace benchsupport {

// Existence alone decides whether the file is written, so a second call with the same folder costs
// no more than the check. A failed write is only printed to stderr; the path comes back either
// way.
inline std::string DayWorkbook(const std::filesystem::path& folder) {
  const std::string path = (folder / "analysed-day.xlsx").string();
  if (std::filesystem::exists(path)) return path;
  std::string error;
  if (!loadertest::WriteAnalysedDays(path, 1, error)) std::fprintf(stderr, "%s\n", error.c_str());
  return path;
}

inline std::string WeekWorkbook(const std::filesystem::path& folder) {
  const std::string path = (folder / "analysed-week.xlsx").string();
  if (std::filesystem::exists(path)) return path;
  std::string error;
  if (!loadertest::WriteAnalysedDays(path, 7, error)) std::fprintf(stderr, "%s\n", error.c_str());
  return path;
}

// Builds its sheet cell by cell instead of through WriteAnalysedDays: names in row 0, data in rows
// 1 to 10.
inline std::string TinyWorkbook(const std::filesystem::path& folder) {
  const std::string path = (folder / "analysed-tiny.xlsx").string();
  if (std::filesystem::exists(path)) return path;
  tarvex::excel::XlsxWriter writer(path);
  const int sheet = writer.AddSheet("1_3OCT_Analyzed");
  static const char* const kNames[] = {
      "Measure Time", "Integral Time", "50Hz",  "63Hz",   "80Hz",  "100Hz", "125Hz",
      "160Hz",        "200Hz",         "250Hz", "315Hz",  "400Hz", "500Hz", "630Hz",
      "800Hz",        "1kHz",          "1k25Hz", "1k6Hz", "2kHz",  "2k5Hz", "3k15Hz",
      "4kHz",         "5kHz",          "6k3Hz", "8kHz",   "10kHz"};
  // The 26 here and in the loop below must match the length of kNames.
  for (int c = 0; c < 26; ++c) writer.WriteText(sheet, 0, c, kNames[c]);
  for (int r = 1; r <= 10; ++r) {
    char time[32];
    // Row 1 is second 00 and row 10 is second 09.
    std::snprintf(time, sizeof time, "2024-05-01 00:00:%02d", r - 1);
    writer.WriteText(sheet, r, 0, time);
    writer.WriteText(sheet, r, 1, "1s");
    // The remainder is taken before the division by 10.0, which keeps the tenths. Row 1, column 2
    // gives 33, so 33.3; row 10, column 25 gives 395, so 69.5.
    for (int c = 2; c < 26; ++c) writer.WriteNumber(sheet, r, c, 30 + (r * 7 + c * 13) % 600 / 10.0);
  }
  std::string error;
  if (!writer.Close(&error)) std::fprintf(stderr, "%s\n", error.c_str());
  return path;
}

}  // namespace benchsupport
