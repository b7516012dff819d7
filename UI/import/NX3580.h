#pragma once
// Parser of the NX3580 sound level meter's text data files: a header of "key:value" lines up
// to a line containing "data", a line of column names and tab-separated rows whose last field
// is the row's time.
#include <string>
#include <vector>

#include "import/DeviceBase.h"

class NX3580 : public DeviceBase {
 public:
  NX3580() = default;

  void Parse(std::string path) override;

  // Helpers of the format, public for their tests.
  // Splits a header line into key (before the first ':') and value (after it, tabs and line
  // feeds removed). A line without ':' or starting with ':' gives two empty texts.
  static void SplitHeader(const std::string& line, std::string& key, std::string& value);
  // Splits at any run of sep; removes blanks, tabs and line feeds (names) or blanks and line
  // feeds (rows) from each piece and drops empty pieces.
  static std::vector<std::string> SplitNames(const std::string& line);
  static std::vector<std::string> SplitRow(const std::string& line);

 private:
  // Reads the time field of a row; false when it cannot be read.
  bool ReadRowTime(const std::string& field, long long& seconds, int& millis) const;
};
