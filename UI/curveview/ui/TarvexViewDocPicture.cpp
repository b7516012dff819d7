// The picture of the document's own sample records (document-data mode): a level axis with
// a 10 dB grid, one column per display step coloured by the events, the read-out at the
// pointer and the frame of a dragged rectangle.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "curveview/ui/TarvexView.h"
#include "curveview/ui/ViewPalette.h"
#include "foundation/StringTable.h"

using namespace tarvex::canvas;

namespace {

const Font& PictureFont() {
  // Built on the first call and shared by later drawings, so a repaint does not make the font
  // anew.
  static const Font font = Font::Points("宋体", 9);
  return font;
}

// The format must take exactly one double; text beyond 63 characters is cut off.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// Fills the whole rectangle first, so the canvas needs no clearing beforehand. Exceptions are
// reported here and do not reach the caller; what was drawn until then stays on the canvas.
void CTarvexView::DrawPic(Canvas& dc, CTarvexDoc* doc, int L, int T, int R, int B) {
  try {
    if (!doc || !dc.IsValid()) return;
    const Argb page = FromColorRef(doc->GetPageColor());
    dc.FillRectangle(page, Rect{L, T, R, B});
    const Pen axisPen{TabPaletteColour(4)};
    const Pen curvePen{FromColorRef(doc->GetCurveColor())};
    const Pen gridPen{TabPaletteColour(1), 1.0, PenStyle::Dash};
    const Pen overPen{FromColorRef(doc->GetOverBackgroundColor())};
    const Pen underPen{FromColorRef(doc->GetUnderBackgroundColor())};
    const Pen crossPen{TabPaletteColour(7)};
    const Argb frameColour = TabPaletteColour(2);
    const Argb textColour = 0xFF000000u;

    dc.DrawLine(axisPen, L + m_marginLeft, T + m_marginTop, L + m_marginLeft, B - m_marginBottom);
    dc.DrawLine(axisPen, L + m_marginLeft, B - m_marginBottom, R - m_marginRight, B - m_marginBottom);

    const int a = doc->AnalysedColumn();
    const float m = (a >= 0 && a < CTarvexDoc::kColumns) ? doc->ColumnMin()[a] : 0.0f;
    const float M = (a >= 0 && a < CTarvexDoc::kColumns) ? doc->ColumnMax()[a] : 0.0f;
    // The axis runs in whole tens with room at both ends. Levels from 34.2 to 78.9 give 20 to 90.
    // With a negative end the casts cut towards zero instead: -34 to -12 gives -40 to 10, and -5
    // to 45 gives -10 to 60.
    int low, high;
    if (m >= 0.0f && M >= 0.0f) {
      low = 10 * int(std::floor(m / 10.0f)) - 10;
      high = 10 * int(std::floor(M / 10.0f)) + 20;
    } else {
      low = -10 - 10 * int(m / -10.0f);
      high = 10 * (2 - int(M / -10.0f));
    }
    const int steps = std::max(1, (high - low) / 10);
    // Whole pixels per 10 dB: 650 pixels over 7 steps give 92, and the 6 left over stay above the
    // top grid line.
    const int p = (B - m_marginBottom - m_marginTop - T) / steps;
    const Font& font = PictureFont();
    dc.DrawText(std::to_string(low), font, textColour, Point{L + m_marginLeft - 20, B - m_marginBottom});
    for (int j = 1; j <= steps; ++j) {
      const int y = B - j * p - m_marginBottom;
      dc.DrawLine(gridPen, L + m_marginLeft, y, R - m_marginRight, y);
      dc.DrawText(std::to_string(low + 10 * j), font, textColour, Point{L + m_marginLeft - 20, y});
    }

    const int count = doc->GetSampleCount();
    if (count > 0) {
      const int w = R - m_marginRight - m_marginLeft - L;
      // A new read starts the shown range over, so this has to come before the fit, which works on
      // that range.
      FollowDoc();
      m_state.FitDocPicture(count, w);
      m_marginBottom = 20;
      const int step = DocRange().Step();
      const int y0 = B - 20;
      const Rect plot{L + m_marginLeft, T + m_marginTop, R - m_marginRight, B - m_marginBottom};
      const bool readOut = !m_rubberBand && m_mousePos.x >= plot.left && m_mousePos.x <= plot.right &&
                           m_mousePos.y >= plot.top && m_mousePos.y <= plot.bottom;
      // Turns the pointer's pixel into a sample: 50 pixels right of the axis, at step 4 from
      // sample 1000, is sample 1200.
      const int mouseSample = (m_mousePos.x - plot.left) * step + DocRange().Begin();
      const int k = doc->FileType();
      const auto& events = doc->Events();
      // Moves only forward along with i, which relies on the events being in ascending order.
      size_t e = 0;
      int x = L + m_marginLeft;
      for (int i = std::max(0, DocRange().Begin()); i < count; i += step) {
        ++x;
        const int last = std::min(count, i + step);
        float v = doc->Samples().Value(size_t(i), a);
        // The column shows the highest sample of its group, so a short peak survives a large step.
        for (int q = i + 1; q < last; ++q) v = std::max(v, doc->Samples().Value(size_t(q), a));
        while (e < events.size() && events[e].m_end < i) ++e;
        const Pen* pen = &curvePen;
        // The group's first sample alone decides the column's colour.
        if (e < events.size() && events[e].m_start <= i && i <= events[e].m_end)
          pen = doc->CalcDiff(int(e)) ? &overPen : &underPen;
        // With low 20 and 92 pixels per 10 dB, a level of 55 ends 322 pixels above the axis.
        const int yv = B - m_marginBottom - int((v - float(low)) * float(p) / 10.0f);
        dc.DrawLine(*pen, x, y0, x, yv);
        if (readOut && mouseSample >= i && mouseSample < i + step) {
          // Near the right edge the text moves left of the pointer so that it has room.
          const int tx = m_mousePos.x > plot.right - 200 ? m_mousePos.x - 198 : m_mousePos.x;
          // A column is labelled with its first sample's time, but the final one with the time of
          // the last record.
          const std::string time = doc->Samples().TimeLabel(size_t(last == count ? count - 1 : i));
          if (k == 21 || k == 24 || k == 27) {
            dc.DrawText(time, font, textColour, Point{tx, plot.top + 20});
            const int ev = GetEventPos(m_mousePos.x, m_mousePos.y);
            if (ev >= 0) {
              // One character's height spaces the lines, each h + 2 below the one before: for h =
              // 12 they start 20, 34, 48, 62 and 76 below the plot's top.
              const int h = Canvas::MeasureText("事", font).height;
              const CEventObject& o = events[size_t(ev)];
              dc.DrawText(LoadStr(5090) + std::to_string(ev + 1), font, textColour, Point{tx, plot.top + h + 22});
              dc.DrawText("Begin:" + o.m_startTime, font, textColour, Point{tx, plot.top + 2 * h + 24});
              dc.DrawText("End:" + o.m_endTime, font, textColour, Point{tx, plot.top + 3 * h + 26});
              dc.DrawText(Format("Lepn:%2.2f", o.m_lepn), font, textColour, Point{tx, plot.top + 4 * h + 28});
            }
          } else {
            dc.DrawText(time, font, textColour, Point{tx, plot.bottom});
          }
          dc.DrawText(Format("%2.1f", v), font, textColour, Point{0, yv});
          dc.DrawLine(crossPen, m_mousePos.x, plot.top, m_mousePos.x, plot.bottom);
          dc.DrawLine(crossPen, plot.left, yv, plot.right, yv);
        }
        if (x > R - m_marginRight) break;
      }
    }
    if (m_rubberBand) {
      // The drag may run in any direction, so the corners are sorted; the added 1 keeps the frame
      // from having no size while both points coincide.
      const Rect frame{std::min(m_selAnchor.x, m_selPoint.x), std::min(m_selAnchor.y, m_selPoint.y),
                       std::max(m_selAnchor.x, m_selPoint.x) + 1, std::max(m_selAnchor.y, m_selPoint.y) + 1};
      dc.DrawRectangle(Pen{frameColour}, frame);
    }
  } catch (const std::exception& e) {
    ReportFailure("DrawPic", &e);
  } catch (...) {
    DocMessageBox("error: DrawPic()");
  }
}

void CTarvexView::FollowDoc() {
  if (m_pDocument) m_state.FollowDocRead(m_pDocument->ReadCount(), m_pDocument->GetSampleCount());
}

void CTarvexView::SetDocLineStep(int magnification) {
  // Taken first, so that a read not yet followed cannot reset the range after the magnification is
  // set.
  FollowDoc();
  m_state.SetDocMagnification(magnification, m_pDocument ? m_pDocument->GetSampleCount() : 0);
}
