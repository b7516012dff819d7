/*
 * Builds the statistics page from the document's level list and its computed statistics: a curve
 * with axes on the left, a table on the right and a mouse cursor with read-outs. DrawPage,
 * CursorColumn and DrawCursor all take their geometry from FrameOf, so a column under the mouse
 * leads back to the list entry drawn there. PagePicture keeps one canvas without the cursor and
 * one with it, and erases the cursor by copying its marked areas back from the first. It notices a
 * new size by itself, but after a change in the document Drop must be called.
 */
#include "resultviews/LeqPage.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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
  // A label without any of these capitals is taken for a band. The case matters: "63Hz" counts as
  // a band because its z is small.
  bool band = label.find_first_of("ACZU") == std::string::npos;
  // Rows with an empty value are section headings; DrawPage recognises them by that and draws them
  // in red without a divider.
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

// Whole tens with room on both sides: levels from 42.6 to 87.3 give an axis from 30 to 100. The
// casts cut toward zero.
Axis LevelAxis(float maximum, float minimum) {
  return {int(minimum) / 10 * 10 - 10, int(maximum) / 10 * 10 + 20};
}

cv::Rect PageRect(int w, int h) { return {5, 5, std::max(w, 580), std::max(h, 360)}; }

namespace {

// Where the curve lies on a page of R x B, and its scales.
struct CurveFrame {
  int left = 35, top = 25, right = 0, bottom = 0;
  int tableLeft = 0;  // the table's left edge: the cursor stops there
  Axis axis;
  int scale = 0;
  float step = 1;
  // scale is the number of pixels per 10 units of level. With bottom 340, an axis starting at 30
  // and scale 45, level 65 lies int(157.5) = 157 pixels up, at y 183.
  int Y(float level) const { return bottom - int((level - float(axis.bottom)) * float(scale) / 10.f); }
};

CurveFrame FrameOf(int R, int B, const CTarvexDoc& doc) {
  CurveFrame f;
  f.right = R - 250;
  f.bottom = B - 20;
  f.tableLeft = R - 240;
  f.axis = LevelAxis(doc.ListMax(), doc.ListMin());
  const int span = std::max(f.axis.top - f.axis.bottom, 1);
  f.scale = ((f.bottom - f.top) * 10) / span;
  // List entries per pixel column: 590 entries on a page 580 wide, where the curve runs from 35 to
  // 330, give a step of 2. Below 1, neighbouring columns share an entry.
  f.step = float(doc.LeqList().size()) / float(f.right - f.left);
  // A page narrower than 285 pixels would give a negative step, and list positions computed from
  // it could not be turned into an index.
  if (!(f.step > 0)) f.step = 1;
  return f;
}

cv::Font PageFont() { return cv::Font::Points("System", 9); }

cv::TextFormat OnPage(const CTarvexDoc& doc) {
  return {cv::HAlign::Left, cv::VAlign::Top, false, false, cv::FromColorRef(doc.GetPageColor())};
}

// Text drawn at the top left of box, unclipped: the area it may mark, the box included, with a
// margin for the glyphs' ink beyond their logical extent.
cv::Rect TextArea(std::string_view text, const cv::Font& font, const cv::Rect& box) {
  const cv::TextSize size = cv::Canvas::MeasureText(text, font);
  return {box.left - 2, box.top - 2, std::max(box.right, box.left + size.width) + 2,
          std::max(box.bottom, box.top + size.height) + 2};
}

}  // namespace

void DrawPage(cv::Canvas& c, const CTarvexDoc& doc) {
  const int R = c.Width(), B = c.Height();
  const cv::Argb page = cv::FromColorRef(doc.GetPageColor());
  const cv::Pen black{0xFF000000, 1};
  c.FillRectangle(page, {0, 0, R, B});
  c.DrawRectangle(black, {0, 0, R, B});
  const auto& list = doc.LeqList();
  // An empty list leaves a blank page with its border; the table is left out as well.
  if (list.empty()) return;
  const CurveFrame f = FrameOf(R, B, doc);
  const int left = f.left, top = f.top, right = f.right, bottom = f.bottom;
  const cv::Font font = PageFont();
  const cv::TextFormat onPage = OnPage(doc);

  // The loop adds the point at the left edge again, so a list with one entry still yields two
  // points to join.
  std::vector<cv::Point> curve{{left, f.Y(list[0].m_level)}};
  float p = 0;
  // The size check is needed at the right edge: with 590 entries and step 2, p reaches 590 at
  // column 330, one past the last entry.
  for (int x = left; x <= right && std::size_t(p) < list.size(); ++x, p += f.step)
    curve.push_back({x, f.Y(list[std::size_t(p)].m_level)});
  c.DrawLines(cv::Pen{cv::FromColorRef(doc.GetCurveColor()), 1}, curve);

  int y = bottom;
  // Each tick moves up by scale, the same distance Y gives for ten units, so ticks and curve
  // agree.
  for (int level = f.axis.bottom; level <= f.axis.top; level += 10, y -= f.scale) {
    c.DrawText(Fmt("%d", level), font, 0xFF000000, {left - 20, y, left, y + 16}, onPage);
    c.DrawLine(black, left - 5, y, left, y);
  }
  c.DrawLine(black, left, top, left, bottom);
  c.DrawLine(black, left, bottom, right, bottom);

  const int X0 = f.tableLeft;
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
}

std::optional<int> CursorColumn(int width, int height, const CTarvexDoc& doc, std::optional<cv::Point> mouse) {
  if (!mouse || doc.LeqList().empty()) return std::nullopt;
  const CurveFrame f = FrameOf(width, height, doc);
  // The right and bottom limits are exclusive. On a page 580 wide the cursor can stand on columns
  // 35 to 339, which goes a little beyond the curve's end at 330.
  if (mouse->x >= f.left && mouse->x < f.tableLeft && mouse->y >= f.top && mouse->y < f.bottom) return mouse->x;
  return std::nullopt;
}

std::vector<cv::Rect> DrawCursor(cv::Canvas& c, const CTarvexDoc& doc, int column) {
  const auto& list = doc.LeqList();
  if (list.empty()) return {};
  const CurveFrame f = FrameOf(c.Width(), c.Height(), doc);
  const cv::Font font = PageFont();
  const cv::TextFormat onPage = OnPage(doc);
  const cv::Pen over{cv::FromColorRef(doc.GetOverBackgroundColor()), 1};
  const int x = column;
  // Each mark's area: its pixels and a margin of two for the pen's spread.
  std::vector<cv::Rect> marks{{x - 2, f.top - 2, x + 3, f.bottom + 3}};
  c.DrawLine(over, x, f.bottom, x, f.top);
  // The reverse of the curve's mapping: with step 2, column 100 is entry 130. To the right of the
  // curve k can pass the end of the list, and then only the vertical line is drawn.
  std::size_t k = std::size_t(float(x - f.left) * f.step);
  if (k < list.size()) {
    int ly = f.Y(list[k].m_level);
    c.DrawLine(over, f.left, ly, f.tableLeft, ly);
    marks.push_back({f.left - 2, ly - 2, f.tableLeft + 3, ly + 3});
    const std::string level = Fmt("%2.1f", list[k].m_level);
    const cv::Rect levelBox{f.left - 30, ly, f.left, ly + 16};
    c.DrawText(level, font, 0xFF000000, levelBox, onPage);
    marks.push_back(TextArea(level, font, levelBox));
    int idx = list[k].m_index;
    // An entry whose index lies outside the samples shows its level but no time.
    if (idx >= 0 && idx < doc.GetSampleCount()) {
      const std::string time = LocalTimeText(doc.Samples().Time(std::size_t(idx)));
      const cv::Rect timeBox{x, f.bottom + 2, x + 200, f.bottom + 18};
      c.DrawText(time, font, 0xFF000000, timeBox, onPage);
      marks.push_back(TextArea(time, font, timeBox));
    }
  }
  // Inside the page only.
  for (cv::Rect& r : marks) {
    // The areas are later used to copy from the page, so they are cut to the canvas; those left
    // with nothing are removed.
    r.left = std::max(r.left, 0), r.top = std::max(r.top, 0);
    r.right = std::min(r.right, c.Width()), r.bottom = std::min(r.bottom, c.Height());
  }
  std::erase_if(marks, [](const cv::Rect& r) { return r.IsEmpty(); });
  return marks;
}

void DrawStatistics(cv::Canvas& c, const CTarvexDoc& doc, std::optional<cv::Point> mouse) {
  DrawPage(c, doc);
  if (const std::optional<int> column = CursorColumn(c.Width(), c.Height(), doc, mouse)) DrawCursor(c, doc, *column);
}

const cv::Canvas& PagePicture::Show(const CTarvexDoc& doc, int width, int height) {
  if (m_page && m_page->Width() == width && m_page->Height() == height) return m_shown ? *m_shown : *m_page;
  Drop();
  // The page is drawn into a local canvas first: if TableRows throws, m_page stays empty and the
  // next Show tries again.
  cv::Canvas page(width, height);
  DrawPage(page, doc);
  m_page = std::move(page);
  // Drop keeps m_mouse, so the cursor comes back at its last point on the new page.
  if (const std::optional<int> column = CursorColumn(width, height, doc, m_mouse)) DrawCursorAt(doc, *column);
  return m_shown ? *m_shown : *m_page;
}

// Needs m_page, and any earlier cursor must already be erased from m_shown, because its marks are
// overwritten here.
void PagePicture::DrawCursorAt(const CTarvexDoc& doc, int column) {
  // The page with a cursor is made the first time one is drawn: a page opened without the
  // mouse over it costs one picture only.
  if (!m_shown) m_shown = m_page->Clone();
  m_marks = DrawCursor(*m_shown, doc, column);
  m_column = column;
}

std::vector<cv::Rect> PagePicture::MoveMouse(const CTarvexDoc& doc, std::optional<cv::Point> mouse) {
  // Stored even before there is a page, so that the first Show can draw the cursor.
  m_mouse = mouse;
  if (!m_page) return {};
  const std::optional<int> column = CursorColumn(m_page->Width(), m_page->Height(), doc, mouse);
  // Two empty columns also compare equal. Moving straight up or down inside the curve's area
  // changes nothing, since the read-outs depend on the column alone.
  if (column == m_column) return {};
  // The cursor's old marks go (the page as it is under them), then the new cursor is drawn.
  std::vector<cv::Rect> changed = std::move(m_marks);
  m_marks.clear();
  m_column.reset();
  // Marks exist only after DrawCursorAt has made m_shown, so it is not touched here when there are
  // none.
  for (const cv::Rect& r : changed) m_shown->Blit(r.left, r.top, *m_page, r);
  if (column) DrawCursorAt(doc, *column);
  // Both the areas left and the areas taken are returned, so the caller can repaint just those.
  changed.insert(changed.end(), m_marks.begin(), m_marks.end());
  return changed;
}

void PagePicture::Drop() {
  m_page.reset();
  m_shown.reset();
  m_column.reset();
  m_marks.clear();
}

}  // namespace leqview
