/*
 * Turns a document's events and figures into list rows, a drawn summary table, copy text and an
 * export, and also finds an event's recording and passes events on for matching. The file type
 * code picks the columns and labels. Texts are tied together by position: RowTexts follows the
 * order of ListColumns, ExportText picks fields out of such rows by index, and Summary fills the
 * cells of SummaryLabels by index. A change of order in one must be made in the others.
 */
#include "resultviews/EventsTable.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "airportstore/CorrelationManager.h"
#include "document/TarvexDoc.h"
#include "foundation/StringTable.h"
#include "platform/text/TextCodec.h"

using resultviews::Fmt;
using resultviews::In;
using resultviews::LocalTimeText;
using resultviews::SampleAt;
namespace cv = tarvex::canvas;

namespace eventsview {

namespace {

}  // namespace

// Code 14 is in this set but not in the summary's: its list has nine columns, while its summary
// shows the La-T labels and its save button stays enabled.
bool PreciseListCode(int code) { return In(code, {10, 11, 12, 14, 17}); }
bool PreciseSummaryCode(int code) { return In(code, {10, 11, 12, 17}); }
bool LaTExportCode(int code) { return In(code, {20, 21, 24, 26, 27}); }
bool SaveEnabled(int code) { return !PreciseSummaryCode(code); }

std::vector<resultviews::ColumnSpec> ListColumns(int code) {
  if (PreciseListCode(code))
    return {{"i", 35},      {"startTime", 150}, {"endTime", 150},
            {"maxLtpn", 100}, {"Lepn", 100},     {"Te", 100},
            {"LAE(10)", 100}, {"LAE(15)", 100},  {"maxLA", 100}};
  return {{"i", 35},    {"startTime", 150}, {"endTime", 150}, {"maxLA", 100},
          {"Lepn", 100}, {"Td", 100},        {"LAE(10)", 100}, {"LAE(15)", 100}};
}

// The fourth text, m_max, stands under maxLtpn in the nine-column list and under maxLA in the
// eight-column one; the ninth, m_detectMax, has a column only in the former. An index outside the
// events makes at() throw std::out_of_range.
std::vector<std::string> RowTexts(const CTarvexDoc& doc, int i) {
  const CEventObject& e = doc.Events().at(std::size_t(i));
  const CDateObject& a = SampleAt(doc, e.m_start);
  const CDateObject& b = SampleAt(doc, e.m_end);
  return {Fmt("%d", i + 1),         LocalTimeText(a.m_time),  LocalTimeText(b.m_time),
          Fmt("%.2f", e.m_max),     Fmt("%.2f", e.m_lepn),    Fmt("%.2f", e.m_duration),
          Fmt("%.2f", e.m_lae10),   Fmt("%.2f", e.m_lae15),   Fmt("%.2f", e.m_detectMax)};
}

// The decision rests on the rounded text, not on the stored duration: 4.996 is shown as 5.00 and
// so does not count as short. A text that does not start with a number reads as 0 and counts as
// short.
bool IsShortDuration(const std::string& text) { return std::strtod(text.c_str(), nullptr) < 5.0; }

std::string Caption(const CTarvexDoc& doc) { return doc.GetTitle() + LoadStr(5091); }

// The times are the strings stored in the event, so unlike RowTexts this does not look up any
// samples. The level that comes first is m_detectMax, not m_max.
std::string CopyText(const CTarvexDoc& doc, int i) {
  const CEventObject& e = doc.Events().at(std::size_t(i));
  return Fmt("%s\t%s\t%0.2f\t%0.2f\t%0.2f\t%0.2f\t%0.2f\t", e.m_startTime.c_str(),
             e.m_endTime.c_str(), e.m_detectMax, e.m_lepn, e.m_duration, e.m_lae10, e.m_lae15);
}

namespace {

// The summary's cells with their labels (the LAeq names for the methods that have them) and no
// values.
std::vector<SummaryCell> SummaryLabels(bool laeq) {
  // Cells 0 to 5 are the left pair from top to bottom, cells 6 to 11 the right one. Summary relies
  // on this order.
  return {
      {0, 0, LoadStr(5109), {}},  {1, 0, LoadStr(5108), {}},
      {2, 0, "Latitude", {}},     {3, 0, "Lontitude", {}},
      {4, 0, "Altitude", {}},     {5, 0, laeq ? "LAeq,T(10)" : "La-T(10)", {}},
      {0, 1, LoadStr(5107), {}},  {1, 1, LoadStr(5106), {}},
      {2, 1, LoadStr(5105), {}},  {3, 1, LoadStr(5104), {}},
      {4, 1, "LWECPN", {}},       {5, 1, laeq ? "LAeq,T(15)" : "La-T(15)", {}}};
}

// Draws the cells as the summary table (top-left at the origin).
void DrawCells(cv::Canvas& c, const std::vector<SummaryCell>& cells) {
  const cv::Pen black{0xFF000000, 1};
  const cv::Font font = cv::Font::Points("System", 9);
  const cv::Font small = cv::Font::Points("黑体", 9);
  for (const SummaryCell& cell : cells) {
    int y = 20 * cell.row;
    // Pair 1 starts 283 pixels further right: its labels stand at 294 and its values at 416, just
    // inside the vertical lines at 291 and 414.
    int x = 283 * cell.pair + 11;
    c.DrawLine(black, 8, y, 574, y);
    const std::string& l = cell.label;
    // These labels are drawn as an L with the rest set lower beside it, like a subscript. The test
    // for "La-T" includes the hyphen, so "Latitude" stays in one piece.
    if (l.rfind("LAeq", 0) == 0 || l.rfind("La-T", 0) == 0 || l.rfind("LWEC", 0) == 0) {
      c.DrawText("L", font, 0xFF000000, cv::Point{x, y + 1});
      c.DrawText(std::string_view(l).substr(1), small, 0xFF000000, cv::Point{x + 10, y + 4});
    } else {
      c.DrawText(l, font, 0xFF000000, cv::Point{x, y + 1});
    }
    if (!cell.value.empty())
      c.DrawText(cell.value, font, 0xFF000000, cv::Point{283 * cell.pair + 133, y + 1});
  }
  c.DrawLine(black, 8, 120, 574, 120);
  for (int x : {8, 131, 291, 414, 574}) c.DrawLine(black, x, 0, x, 120);
}

}  // namespace

std::vector<SummaryCell> Summary(const CTarvexDoc& doc) {
  std::vector<SummaryCell> cells = SummaryLabels(PreciseSummaryCode(doc.FileType()));
  // Without samples there is no first or last time label to read, so the values stay empty and
  // only the labels are drawn.
  if (doc.GetSampleCount() > 0) {
    cells[0].value = doc.Samples().TimeLabel(0);
    cells[1].value = doc.Samples().TimeLabel(doc.Samples().size() - 1);
    cells[2].value = doc.GetInfoText(CTarvexDoc::kLatitude);
    cells[3].value = doc.GetInfoText(CTarvexDoc::kLongitude);
    cells[4].value = doc.GetInfoText(CTarvexDoc::kAltitude);
    cells[5].value = Fmt("%3.1f dB", doc.Figures().laeqT);
    cells[6].value = Fmt("  %d", doc.Figures().includedEvents);
    cells[7].value = Fmt("  %d", doc.Figures().periodEvents[0]);
    cells[8].value = Fmt("  %d", doc.Figures().periodEvents[1]);
    cells[9].value = Fmt("  %d", doc.Figures().periodEvents[2]);
    cells[10].value = Fmt("  %3.1f dB", doc.Figures().lwecpn);
    cells[11].value = Fmt("  %3.1f dB", doc.Figures().laeqT15);
  }
  return cells;
}

void DrawSummary(cv::Canvas& c, const CTarvexDoc& doc) { DrawCells(c, Summary(doc)); }

void PrepareSummaryText() {
  // The labels of both methods, each with a value of every character a value may hold.
  std::vector<SummaryCell> cells = SummaryLabels(true);
  // The two label sets differ only in the La-T cells, so only those are added. They land on top of
  // the LAeq cells, which does not matter because the canvas is thrown away.
  for (SummaryCell& cell : SummaryLabels(false))
    if (cell.label.starts_with("La-T")) cells.push_back(std::move(cell));
  for (SummaryCell& cell : cells) cell.value = "0123456789-:. dB";
  cv::Canvas canvas(600, 125);
  DrawCells(canvas, cells);
}

// Needs at least one sample, since the period is read from the first and the last one. Row r must
// belong to event r, so the caller passes the rows of excluded events too; they are skipped here.
std::string ExportText(const CTarvexDoc& doc, const std::vector<std::vector<std::string>>& rows) {
  int code = doc.FileType();
  bool laT = LaTExportCode(code);
  std::string out =
      std::string("开始时间\t结束时间\t总飞行次数\t白天的飞行次数\t傍晚的飞行次数\t夜间的飞行次数\t"
                  "Lwecpn\tLatitude\tLontitude\tAltitude\t") +
      (laT ? "La-T(10)\tLa-T(15)" : "LAeq,T(10)\tLAeq,T(15)") + "\t\r\n";
  const std::string first = doc.Samples().TimeLabel(0);
  const std::string last = doc.Samples().TimeLabel(doc.Samples().size() - 1);
  out += Fmt("%s\t%s\t%d\t%d\t%d\t%d\t%3.1fdB\t%s\t%s\t%s\t%3.1fdB\t%3.1fdB\t\r\n",
             first.c_str(), last.c_str(), doc.Figures().includedEvents, doc.Figures().periodEvents[0],
             doc.Figures().periodEvents[1], doc.Figures().periodEvents[2], doc.Figures().lwecpn,
             doc.GetInfoText(CTarvexDoc::kLatitude).c_str(),
             doc.GetInfoText(CTarvexDoc::kLongitude).c_str(),
             doc.GetInfoText(CTarvexDoc::kAltitude).c_str(), doc.Figures().laeqT, doc.Figures().laeqT15);
  out += laT ? "startTime\tendTime\tmaxLA\tLepn\tTd\tLAE(10)\tLAE(15)\t"
             : "startTime\tendTime\tmaxLtpn\tLepn\tTe\tLAE(10)\tLAE(15)\tmaxLa\t";
  out += "\r\n";
  bool ninth = PreciseListCode(code);
  for (std::size_t r = 0; r < rows.size() && r < doc.Events().size(); ++r) {
    if (!doc.Events()[r].m_included) continue;
    const auto& texts = rows[r];
    // Starts at 1 to leave out the row number. A missing text still gets its tab, which keeps the
    // later fields under their headers.
    for (std::size_t c = 1; c <= 7; ++c) out += (c < texts.size() ? texts[c] : std::string()) + "\t";
    if (ninth) out += (texts.size() > 8 ? texts[8] : std::string()) + "\t";
    out += "\r\n";
  }
  return out;
}

std::filesystem::path FindRecording(const CTarvexDoc& doc, int i) {
  namespace fs = std::filesystem;
  const CEventObject& e = doc.Events().at(std::size_t(i));
  std::int64_t start = SampleAt(doc, e.m_start).m_time;
  fs::path folder = fs::path(doc.Path()).parent_path();
  std::error_code ec;
  if (doc.Path().empty() || !fs::is_directory(folder, ec)) return {};
  std::vector<fs::path> hits;
  // If the folder cannot be opened, the iterator made with ec is already at its end and the result
  // is empty.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    if (!tarvex::text::EqualsNoCase(entry.path().extension().string(), ".wav") || !entry.is_regular_file(ec))
      continue;
    auto written = fs::last_write_time(entry.path(), ec);
    if (ec) continue;
    auto sys = std::chrono::file_clock::to_sys(written);
    std::int64_t secs = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
    // Both times are whole seconds, the file's with its fraction dropped. For a start of 1000,
    // files written from 998 up to just before 1003 match.
    if (std::llabs(secs - start) < 3) hits.push_back(entry.path());
  }
  if (hits.empty()) return {};
  // Directory order is unspecified; sorting makes the choice among several matches repeatable.
  std::sort(hits.begin(), hits.end());
  return hits.back();
}

bool HandOverEvents(const CTarvexDoc& doc, CorrelationManager& manager) {
  if (doc.Figures().includedEvents == 0) return false;
  // Both checks come before the first call on the manager, so what it held before is untouched
  // when no event is included or there are no samples.
  if (doc.Samples().empty()) throw std::invalid_argument("no samples");
  manager.SetStartTime(doc.Samples().TimeLabel(0));
  manager.SetEndTime(doc.Samples().TimeLabel(doc.Samples().size() - 1));
  manager.ClearEvents();
  for (const CEventObject& e : doc.Events()) {
    // Only the events the user kept in the figures are matched.
    if (!e.m_included) continue;
    MatchEventInput in;
    // The times are handed over by way of their local time text, split at these separators; a
    // change to the format of LocalTimeText must be matched here.
    in.start.Parse(LocalTimeText(SampleAt(doc, e.m_start).m_time), "-", " ", ":");
    in.end.Parse(LocalTimeText(SampleAt(doc, e.m_end).m_time), "-", " ", ":");
    in.maxLA = e.m_max;
    in.lepn = e.m_lepn;
    in.td = e.m_duration;
    in.lae10 = e.m_lae10;
    in.lae15 = e.m_lae15;
    manager.AddEvent(in);
  }
  return true;
}

}  // namespace eventsview
