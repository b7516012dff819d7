#pragma once
// The daily report view's rules that need no window: which buttons a report state enables,
// the report parameters and the statistics text's pieces, and the text of a card of the
// saved-report list.
#include <array>
#include <functional>
#include <string>

#include "platform/report/Report.h"

// "删除", "保存" and "导出" by the current report's state ("生成报表" is always enabled).
struct ReportButtonStates {
  bool remove = false;
  bool save = false;
  bool exportFile = false;
  friend bool operator==(const ReportButtonStates&, const ReportButtonStates&) = default;
};
ReportButtonStates ReportButtons(int vaild);

// The template's parameters that the view sets, the nine statistics ones last.
inline constexpr std::array<const char*, 12> kReportParameters = {
    "MonitorPointName", "MonitorLoction", "DateTime",   "DayRange",   "EveningRange",
    "NightRange",       "DayTimes",       "EveningTimes", "NightTimes", "TotalTimes",
    "Lepn",             "Lwecpn"};
inline constexpr std::size_t kFirstStatisticsParameter = 3;

// Sets the nine statistics parameters to the comma-separated pieces of the statistics text,
// each unchanged; a text of fewer than nine pieces empties them, so that nothing of an earlier
// report is left standing.
void SetStatisticsParameters(tarvex::report::IReport& report, const std::string& data);

// The list text of a saved report: its day, four blanks, the airport, a comma, the point.
std::string ReportListText(const std::string& day, const std::string& airport,
                           const std::string& point);

// The two lines of a card: before the first comma (empty without one) and after the last
// comma (the whole text without one); a line of more than 30 GBK bytes keeps its first 28
// characters and gets "...".
struct CardLines {
  std::string first;
  std::string second;
};
CardLines SplitCardText(const std::string& text);
std::string CutCardLine(const std::string& line);
// A card line as it fits width pixels (measure gives a text's width): the line as the rule above
// leaves it when that fits, else its first characters that fit with "..." after them (never a
// part of a character).
std::string FitCardLine(const std::string& line, int width,
                        const std::function<int(const std::string&)>& measure);
