/*
 * Works out what the report view shows without touching a window: button states, the report's
 * statistics parameters and the shortened text of list cards. ReportListText joins day, airport
 * and point; SplitCardText takes a text of that form apart again into two lines, each shortened by
 * CutCardLine. FitCardLine shortens further when a measured width demands it. The functions keep
 * no state between calls.
 */
#include "airportviews/ReportViewRules.h"

#include "foundation/StringUtil.h"
#include "platform/text/TextCodec.h"

// State 0 can be saved but not deleted, state 1 deleted but not saved; every other value turns all
// three off.
ReportButtonStates ReportButtons(int vaild) {
  switch (vaild) {
    case 0: return {false, true, true};
    case 1: return {true, false, true};
    default: return {false, false, false};
  }
}

void SetStatisticsParameters(tarvex::report::IReport& report, const std::string& data) {
  const std::vector<std::string> pieces = StringUtil::Split(data, ",");
  // All or nothing: eight pieces blank all nine parameters, while pieces after the ninth are
  // ignored.
  const bool complete = pieces.size() >= 9;
  for (std::size_t i = 0; i < 9; ++i)
    report.ParameterByName(kReportParameters[kFirstStatisticsParameter + i])
        .SetAsString(complete ? pieces[i] : std::string());
}

std::string ReportListText(const std::string& day, const std::string& airport,
                           const std::string& point) {
  return StringUtil::Format("%s    %s,%s", day.c_str(), airport.c_str(), point.c_str());
}

std::string CutCardLine(const std::string& line) {
  if (tarvex::text::GbkByteLength(line) <= 30) return line;
  // The first 28 characters: a character is a lead byte and its continuation bytes.
  std::size_t end = 0;
  for (int count = 0; end < line.size() && count < 28; ++count) {
    // Steps over the lead byte first, then its continuation bytes, so end stops on a character
    // boundary.
    ++end;
    while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
  }
  return line.substr(0, end) + "...";
}

CardLines SplitCardText(const std::string& text) {
  CardLines lines;
  const auto first = text.find(',');
  if (first == std::string::npos) {
    lines.second = text;
  } else {
    lines.first = text.substr(0, first);
    // With several commas the middle is dropped: "a,b,c" gives "a" and "c".
    lines.second = text.substr(text.rfind(',') + 1);
  }
  lines.first = CutCardLine(lines.first);
  lines.second = CutCardLine(lines.second);
  return lines;
}

std::string FitCardLine(const std::string& line, int width,
                        const std::function<int(const std::string&)>& measure) {
  const std::string cut = CutCardLine(line);
  if (measure(cut) <= width) return cut;
  // Whole characters are taken off the end until the rest and "..." fit.
  std::string kept = cut.size() > 3 && cut.ends_with("...") && cut != line ? cut.substr(0, cut.size() - 3) : cut;
  // Each round drops one character before measuring. If even "..." is too wide, kept runs empty
  // and "..." alone is returned.
  while (!kept.empty()) {
    std::size_t end = kept.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80) --end;
    kept.resize(end);
    if (measure(kept + "...") <= width) break;
  }
  return kept + "...";
}
