/*
 * Presents one event, found by its index in the document's event array, as list rows, chart, copy
 * text and export text. The file type code selects the columns and the wording, while the last
 * list column and the curve take their level from the same sample field for every code. Cursor and
 * 10 dB down positions are offsets from the event's start sample, not indices into the sample
 * array. Draw and CopyText both get their wording from Texts, which keeps the copied text equal to
 * the chart's.
 */
#include "resultviews/EventDetailChart.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "document/TarvexDoc.h"
#include "foundation/StringTable.h"

using resultviews::Fmt;
using resultviews::In;
using resultviews::LocalTimeText;
using resultviews::SampleAt;
namespace cv = tarvex::canvas;

namespace eventdetail {

namespace {

const CEventObject& EventAt(const CTarvexDoc& doc, int i) {
  // The sign is tested before the conversion to std::size_t, which would turn a negative index
  // into a huge one.
  if (i < 0 || i >= int(doc.Events().size()))
    throw std::invalid_argument("event index outside the event array");
  return doc.Events()[std::size_t(i)];
}

// An index outside the samples gives an empty text instead of an exception, so the chart texts can
// still be built for a stray cursor or marker.
std::string LabelOr(const CTarvexDoc& doc, int index) {
  return index >= 0 && index < doc.GetSampleCount() ? doc.Samples().TimeLabel(std::size_t(index))
                                                    : std::string();
}

}  // namespace

bool PreciseListCode(int code) { return In(code, {10, 11, 12}); }
bool LaChartCode(int code) { return In(code, {21, 24, 27}); }
bool TwoColumnExportCode(int code) { return In(code, {20, 21, 24, 26, 27}); }

std::vector<resultviews::ColumnSpec> ListColumns(int code) {
  if (PreciseListCode(code))
    return {{"Time", 150}, {"TotalN", 60}, {"Lpn", 60}, {"C", 60}, {"Ltpn", 60}};
  return {{"Time", 150}, {"LA", 60}};
}

std::string Caption(const CTarvexDoc& doc, int eventIndex) {
  return Fmt("%s--%s%d%s", doc.GetTitle().c_str(), LoadStr(5090).c_str(), eventIndex + 1,
             LoadStr(5102).c_str());
}

std::vector<std::vector<std::string>> Rows(const CTarvexDoc& doc, int eventIndex) {
  const CEventObject& e = EventAt(doc, eventIndex);
  bool precise = PreciseListCode(doc.FileType());
  std::vector<std::vector<std::string>> rows;
  // The end sample belongs to the event; an end before the start gives no rows.
  for (int s = e.m_start; s <= e.m_end; ++s) {
    const CDateObject& d = SampleAt(doc, s);
    std::vector<std::string> row{Fmt("%s.%2d", LocalTimeText(d.m_time).c_str(), d.m_hundredths)};
    if (precise) {
      row.push_back(Fmt("%.2f", d.m_N));
      row.push_back(Fmt("%.2f", d.m_PNL));
      row.push_back(Fmt("%.2f", d.m_C));
    }
    row.push_back(Fmt("%.2f", d.m_PNLT));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Leaves at least 10 dB free on both sides of the curve. A maximum of 87.4 gives 8 + 2 tens, so
// 100; a minimum of 63.2 gives 60 - 10, so 50.
Axis LevelAxis(float maximum, float minimum) {
  int top = (int(maximum) / 10 + 2) * 10;
  int bottom = (int(minimum) / 10) * 10 - 10;
  return {top, bottom};
}

int DurationSeconds(const std::string& startText, const std::string& endText) {
  // Cutting at 19 characters drops fractions of a second before the subtraction: 10:00:59.90 to
  // 10:01:00.10 counts as 1 second.
  auto t = [](const std::string& s) { return ParseDateTimeText(s.substr(0, 19)); };
  return int(t(endText) - t(startText));
}

ChartTexts Texts(const CTarvexDoc& doc, int eventIndex, int cursor, bool la) {
  const CEventObject& e = EventAt(doc, eventIndex);
  ChartTexts t;
  int at = e.m_start + cursor;
  // A cursor outside the sample array shows 0.00 with an empty time. One beyond the event but
  // still inside the array shows that sample's level, although Draw puts no cross there.
  float level = at >= 0 && at < doc.GetSampleCount() ? doc.Samples().PNLT(std::size_t(at)) : 0.f;
  t.cursor = Fmt(la ? "Time=:%s , LA=%3.2f dB" : "Time=:%s , Ltpn=%3.2f dB", LabelOr(doc, at).c_str(),
                 level);
  t.downTimes = Fmt("t1:%s t2:%s ", LabelOr(doc, e.m_start + e.m_left10).c_str(),
                    LabelOr(doc, e.m_start + e.m_right10).c_str());
  t.metrics = Fmt(la ? "maxLA=%3.2f dB , LEPN=%3.2f dB , Td=%3.2f s"
                     : "maxLtpn=%3.2f dB , LEPN=%3.2f dB , Te=%3.2f s",
                  e.m_max, e.m_lepn, e.m_duration);
  return t;
}

std::string CopyText(const CTarvexDoc& doc, int eventIndex, int cursor) {
  ChartTexts t = Texts(doc, eventIndex, cursor, LaChartCode(doc.FileType()));
  return t.cursor + "\n" + t.downTimes + "\n" + t.metrics;
}

std::string ExportText(int code, const std::vector<std::vector<std::string>>& rows) {
  bool two = TwoColumnExportCode(code);
  std::string out = two ? "Time\tLA\t" : "Time\tTotalN\tLpn\tC\tLtpn\t";
  out += "\r\n";
  for (const auto& row : rows) {
    // The width comes from the code, not from the rows, so that each line matches the header;
    // missing cells stay empty.
    std::size_t n = two ? 2 : 5;
    for (std::size_t c = 0; c < n; ++c) out += (c < row.size() ? row[c] : std::string()) + "\t";
    out += "\r\n";
  }
  return out;
}

// Point 0 lies one step inside the frame and the last point on its right edge: with w = 480 and n
// = 100 the step is 4, so x runs from 54 to 450. n must not be 0.
int PointX(int k, int n, int w) {
  float step = float(w - 80) / float(n);
  return int(float(k + 1) * step) + 50;
}

void Draw(cv::Canvas& c, const CTarvexDoc& doc, int eventIndex, int cursor) {
  const int w = c.Width(), h = c.Height();
  c.Clear(0xFFFFFFFF);
  const cv::Pen black{0xFF000000, 1};
  c.DrawRectangle(black, {50, 40, 50 + (w - 80), 40 + (h - 120)});
  const CEventObject& e = EventAt(doc, eventIndex);
  bool la = LaChartCode(doc.FileType());
  int n = e.m_end - e.m_start + 1;
  // Keeps PointX from dividing by zero when the event ends before it starts; the second condition
  // of the point loop then leaves the curve empty.
  if (n < 1) n = 1;
  Axis axis = LevelAxis(e.m_max, e.m_min);
  int span = axis.top - axis.bottom;
  // Reached only when the maximum lies far below the minimum, such as 0 and 30, where both axis
  // ends become 20; pointY divides by the span.
  if (span == 0) span = 10;
  auto pointY = [&](float level) {
    // Maps the axis bottom to h - 80 and the top to 40, the frame's edges. With h = 320 and an
    // axis from 50 to 100, a level of 75 gives 240 - 25 * 200 / 50 = 140.
    return int(float(h - 80) - (level - float(axis.bottom)) * float(h - 120) / float(span));
  };
  auto levelAt = [&](int k) { return SampleAt(doc, e.m_start + k).m_PNLT; };
  std::vector<cv::Point> points;
  for (int k = 0; k < n && e.m_start + k <= e.m_end; ++k)
    points.push_back({PointX(k, n, w), pointY(levelAt(k))});
  // A single sample makes no line, so such an event shows no curve.
  if (points.size() > 1) c.DrawLines(black, points);

  const cv::Font font = cv::Font::Points("宋体", 10);
  auto centred = [&](const std::string& text, int x, int y, cv::Argb colour = 0xFF000000) {
    cv::TextSize size = cv::Canvas::MeasureText(text, font);
    c.DrawText(text, font, colour, cv::Point{x - size.width / 2, y});
  };
  auto left = [&](const std::string& text, int x, int y, cv::Argb colour = 0xFF000000) {
    c.DrawText(text, font, colour, cv::Point{x, y});
  };
  int mid = (h - 120) / 2 + 40;
  centred(Fmt("%d", axis.top), 0 + 20, 35);
  c.DrawLine(black, 40, 40, 50, 40);
  centred("[dB]", 20, 15);
  centred(Fmt("%d", (axis.bottom + axis.top) / 2), 20, (h - 120) / 2 + 35);
  c.DrawLine(black, 40, mid, 50, mid);
  centred(Fmt("%d", axis.bottom), 20, h - 85);
  c.DrawLine(black, 40, h - 80, 50, h - 80);
  centred(la ? "LA-T" : "Ltpn-T", w / 2 - 10, 15);
  centred("0", 45, h - 75);
  c.DrawLine(black, 50, h - 80, 50, h - 75);
  centred(Fmt("%d", DurationSeconds(e.m_startTime, e.m_endTime)) + "[s]", w - 50, h - 75);
  c.DrawLine(black, w - 30, h - 80, w - 30, h - 75);
  ChartTexts t = Texts(doc, eventIndex, cursor, la);
  left(t.cursor, 10, h - 60);
  // The 10 dB down times turn red when the event's LEPN is exactly 0.
  left(t.downTimes, 10, h - 40, e.m_lepn == 0.0f ? 0xFFFF0000 : 0xFF000000);
  left(t.metrics, 10, h - 20);

  const cv::Pen blue{0xFF0000FF, 1, cv::PenStyle::Dot};
  // A marker offset outside the event is skipped, since its line would fall outside the frame.
  for (int k : {e.m_left10, e.m_right10})
    if (k >= 0 && k < n) c.DrawLine(blue, PointX(k, n, w), 40, PointX(k, n, w), h - 80);
  // levelAt reads the sample array, so the range test has to come first.
  if (cursor >= 0 && cursor < n) {
    const cv::Pen green{0xFF00FF00, 1};
    int x = PointX(cursor, n, w);
    int y = pointY(levelAt(cursor));
    c.DrawLine(green, x, 40, x, h - 80);
    c.DrawLine(green, 50, y, w - 30, y);
  }
}

}  // namespace eventdetail
