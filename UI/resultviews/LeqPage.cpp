#include "resultviews/LeqPage.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "document/TarvexDoc.h"
#include "foundation/StringTable.h"
#include "resultviews/ResultText.h"

using resultviews::Fmt;
using resultviews::LocalTimeText;
using resultviews::SampleAt;
namespace cv = tarvex::canvas;

namespace leqview {

namespace {
// The figures under "统计值", in the page's order.
constexpr CLeqStatisticInfo::Figure kStatisticsShown[] = {
    CLeqStatisticInfo::kLeq, CLeqStatisticInfo::kLAE, CLeqStatisticInfo::kLmax, CLeqStatisticInfo::kLmin,
    CLeqStatisticInfo::kL5,  CLeqStatisticInfo::kL10, CLeqStatisticInfo::kL50,  CLeqStatisticInfo::kL90,
    CLeqStatisticInfo::kL95, CLeqStatisticInfo::kSD};
}  // namespace

std::vector<Row> TableRows(const CTarvexDoc& doc) {
  // The stretch is the one the statistics were computed on, never the events as they are now.
  const CLeqStatisticInfo& s = doc.LeqStatistics();
  const std::string start = LocalTimeText(SampleAt(doc, s.StretchStart()).m_time);
  const std::string end = LocalTimeText(SampleAt(doc, s.StretchEnd()).m_time);
  const int seconds = s.Tm();
  std::string label = doc.AnalysedColumnName();
  bool band = label.find_first_of("ACZU") == std::string::npos;
  std::vector<Row> rows{{LoadStr(5117), ""},
          {LoadStr(5109), start},
          {LoadStr(5108), end},
          {"Tm", Fmt("%d", seconds) + "s"},
          {LoadStr(5123), ""},
          {LoadStr(5124), LocalTimeText(SampleAt(doc, s.StartIndex()).m_time)},
          {"Ts", s.Text(CLeqStatisticInfo::kTs)},
          {LoadStr(band ? 5116 : 5120), label},
          {LoadStr(5115), doc.GetInfoText(CTarvexDoc::kWeighting)},
          {"统计值", ""}};
  for (CLeqStatisticInfo::Figure f : kStatisticsShown) rows.push_back({CLeqStatisticInfo::Name(f), s.Text(f)});
  return rows;
}

std::string Caption(const CTarvexDoc& doc) {
  return Fmt("%s--%s", doc.GetTitle().c_str(), LoadStr(5122).c_str());
}

std::string CopyText(const CTarvexDoc& doc) {
  const CLeqStatisticInfo& s = doc.LeqStatistics();
  std::string out = "统计值\r\n";
  for (CLeqStatisticInfo::Figure f : kStatisticsShown)
    out += std::string(CLeqStatisticInfo::Name(f)) + "\t" + s.Text(f) + "\r\n";
  return out;
}

Axis LevelAxis(float maximum, float minimum) {
  return {int(minimum) / 10 * 10 - 10, int(maximum) / 10 * 10 + 20};
}

cv::Rect PageRect(int w, int h) { return {5, 5, std::max(w, 580), std::max(h, 360)}; }

void DrawStatistics(cv::Canvas& c, const CTarvexDoc& doc, std::optional<cv::Point> mouse) {
  const int R = c.Width(), B = c.Height();
  const cv::Argb page = cv::FromColorRef(doc.GetPageColor());
  const cv::Pen black{0xFF000000, 1};
  c.FillRectangle(page, {0, 0, R, B});
  c.DrawRectangle(black, {0, 0, R, B});
  const auto& list = doc.LeqList();
  if (list.empty()) return;
  const int left = 35, top = 25, right = R - 250, bottom = B - 20;
  Axis axis = LevelAxis(doc.ListMax(), doc.ListMin());
  int span = std::max(axis.top - axis.bottom, 1);
  int scale = ((bottom - top) * 10) / span;
  float step = float(list.size()) / float(right - left);
  if (!(step > 0)) step = 1;
  auto yOf = [&](float level) { return bottom - int((level - float(axis.bottom)) * float(scale) / 10.f); };
  const cv::Font font = cv::Font::Points("System", 9);
  const cv::TextFormat onPage{cv::HAlign::Left, cv::VAlign::Top, false, false, page};

  std::vector<cv::Point> curve{{left, yOf(list[0].m_level)}};
  float p = 0;
  for (int x = left; x <= right && std::size_t(p) < list.size(); ++x, p += step)
    curve.push_back({x, yOf(list[std::size_t(p)].m_level)});
  c.DrawLines(cv::Pen{cv::FromColorRef(doc.GetCurveColor()), 1}, curve);

  int y = bottom;
  for (int level = axis.bottom; level <= axis.top; level += 10, y -= scale) {
    c.DrawText(Fmt("%d", level), font, 0xFF000000, {left - 20, y, left, y + 16}, onPage);
    c.DrawLine(black, left - 5, y, left, y);
  }
  c.DrawLine(black, left, top, left, bottom);
  c.DrawLine(black, left, bottom, right, bottom);

  const int X0 = R - 240;
  std::vector<Row> rows = TableRows(doc);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    int ry = 25 + 18 * int(i);
    c.DrawLine(black, X0, ry - 1, X0 + 230, ry - 1);
    bool hasValue = !rows[i].value.empty();
    cv::Argb colour = hasValue ? 0xFF000000 : 0xFFFF0000;
    if (hasValue) c.DrawLine(black, X0 + 80, ry, X0 + 80, ry + 18);
    c.DrawText(rows[i].label, font, colour, {X0 + 5, ry, X0 + 79, ry + 18}, onPage);
    c.DrawText(rows[i].value, font, colour, {X0 + 85, ry, X0 + 229, ry + 18}, onPage);
  }
  int endY = 25 + 18 * int(rows.size()) - 1;
  c.DrawLine(black, X0, endY, X0 + 230, endY);
  c.DrawLine(black, X0, 24, X0, endY);
  c.DrawLine(black, X0 + 230, 24, X0 + 230, endY);

  if (mouse && mouse->x >= left && mouse->x < X0 && mouse->y >= top && mouse->y < bottom) {
    const cv::Pen over{cv::FromColorRef(doc.GetOverBackgroundColor()), 1};
    c.DrawLine(over, mouse->x, bottom, mouse->x, top);
    std::size_t k = std::size_t(float(mouse->x - left) * step);
    if (k < list.size()) {
      int ly = yOf(list[k].m_level);
      c.DrawLine(over, left, ly, X0, ly);
      c.DrawText(Fmt("%2.1f", list[k].m_level), font, 0xFF000000, {left - 30, ly, left, ly + 16}, onPage);
      int idx = list[k].m_index;
      if (idx >= 0 && idx < doc.GetSampleCount())
        c.DrawText(LocalTimeText(doc.Samples().Time(std::size_t(idx))), font, 0xFF000000,
                   {mouse->x, bottom + 2, mouse->x + 200, bottom + 18}, onPage);
    }
  }
}

}  // namespace leqview
