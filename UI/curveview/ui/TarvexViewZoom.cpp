// The curve view's zoom and navigation commands and its mouse handling.
#include <wx/menu.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "curveview/ui/TarvexView.h"

#include "foundation/AppMessages.h"
#include "platform/gui/AppMessage.h"
#include "curveview/ui/EventTip.h"
#include "foundation/StringTable.h"
#include "shell/CommandIds.h"
#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"
#include "curveview/ui/ViewGuard.h"

namespace {

// For steps that run without the check for changed recordings, such as dragging, releasing the
// button and the event tip. The name identifies the step to viewguard::Run.
template <class F>
void Guarded(CTarvexView&, const char* name, F&& body) {
  viewguard::Run(name, std::forward<F>(body));
}

// A step that reads the recordings anew: a recording whose file another program changed is
// closed first (and named), and the step is not taken.
template <class F>
void Checked(CTarvexView& view, const char* name, F&& body) {
  // The check runs inside the guard too, so an exception from closing a recording takes the same
  // way as one from the step itself.
  viewguard::Run(name, [&] {
    if (!view.CloseChangedRecordings()) body();
  });
}

}  // namespace

// ---- Commands -------------------------------------------------------------------------------

// One zoom step of every shown channel, then the redraw.
static void ZoomShown(CTarvexView& v, CurveViewState::CopyZoom zoom) {
  // The state changes first and the drawing then reads it. Levels are asked for first, so a view
  // with both levels and waveforms redraws through DrawAllCurves.
  v.State().ZoomShown(zoom, v.ClientBand(), v.SideBySide());
  if (v.State().Kind().levels)
    v.DrawAllCurves();
  else if (v.State().Kind().waveforms)
    v.DrawWaveView();
}

// On the time axis "out" narrows the shown span and "in" widens it; on the value axis below it is
// the other way round. Go by the CopyZoom value, not by the command's name.
void CTarvexView::OnXAxisZoomOut() {
  Checked(*this, "OnXAxisZoomOut", [&] { ZoomShown(*this, CurveViewState::CopyZoom::kNarrowTime); });
}

void CTarvexView::OnXAxisZoomIn() {
  Checked(*this, "OnXAxisZoomIn", [&] { ZoomShown(*this, CurveViewState::CopyZoom::kWidenTime); });
}

void CTarvexView::OnYAxisZoomOut() {
  Checked(*this, "OnYAxisZoomOut", [&] { ZoomShown(*this, CurveViewState::CopyZoom::kWidenValues); });
}

void CTarvexView::OnYAxisZoomIn() {
  Checked(*this, "OnYAxisZoomIn", [&] { ZoomShown(*this, CurveViewState::CopyZoom::kNarrowValues); });
}

void CTarvexView::OnXAxisSelectedZoomOut() {
  Checked(*this, "OnXAxisSelectedZoomOut", [&] {
    // False means that no zoom was made, so the picture is left alone.
    if (!m_state.ZoomShownToSelections(ClientBand(), m_sideBySide)) return;
    if (m_state.Kind().levels) {
      DrawAllCurves();
    } else {
      DrawWaveView();
      UpdateGrid();
    }
  });
}

void CTarvexView::OnXAxixZoomReturn() {
  Checked(*this, "OnXAxixZoomReturn", [&] {
    m_state.ShowWholeSpans(ClientBand(), m_sideBySide);
    if (m_state.Kind().levels)
      DrawAllCurves();
    else if (m_state.Kind().waveforms)
      DrawWaveView();
  });
}

// Level and waveform views leave the wheel to the state. A document view scrolls or zooms here,
// depending on the key bits: g is the first record shown and s the number of records per pixel.
void CTarvexView::OnMouseWheelAt(int x, int y, int delta, unsigned keys) {
  (void)y;
  Checked(*this, "OnMouseWheel", [&] {
    const BandRect r = ClientBand();
    if (m_state.Kind().levels) {
      m_state.WheelShown(x, delta, r, m_sideBySide);
      DrawAllCurves();
    } else if (m_state.Kind().waveforms) {
      m_state.WheelShown(x, delta, r, m_sideBySide);
      DrawWaveView();
    } else if (m_state.Kind().documentInput && m_pDocument) {
      CTarvexDoc& doc = *m_pDocument;
      const int s = std::max(DocRange().Step(), 1);
      const int n = doc.GetSampleCount();
      const int w = r.right - r.left;
      int g = DocRange().Begin();
      // Bit 8 moves one pixel's worth of records per 120 of delta: with s = 5, a delta of 120
      // moves 5 records. The integer division drops anything smaller, so a delta of 60 moves
      // nothing.
      if (keys & 8u) {
        const int d = (delta / 120) * s;
        g += d;
        // A forward move that would run past the last record is undone as a whole, not shortened.
        // With n = 10000, s = 5 and w = 820, the move from 5998 to 6003 needs 6003 + 4000 records
        // and is taken back. Backward moves are not tested here.
        if (g + s * (w - 20) > n && delta > 0) g -= d;
      } else if (keys & 4u) {
        // Bit 4 moves ten times as far: a delta of 120 with s = 5 moves 50 records.
        const int d = (delta / 12) * s;
        g += d;
        if (g + s * (w - 20) > n && delta > 0) g -= d;
      } else {
        // The record under the pointer, taken before the zoom changes the step. At 100 pixels into
        // the plot, with g = 1000 and s = 4, it is 1400.
        const int a = (x - m_marginLeft - r.left) * s + g;
        const int p = r.right - m_marginRight - m_marginLeft - r.left;
        FollowDoc();
        m_state.ZoomDocPicture(delta / 120, n, p);
        const int s2 = DocRange().Step();
        // Puts the same record back under the pointer: if the step has become 2, g is 1400 - 200 =
        // 1200.
        g = std::max(0, a - (x - m_marginLeft - r.left) * s2);
        // Closes a gap after the last record by moving the start back: with p = 800, s2 = 2 and n
        // = 2600, 1200 + 1600 is 200 too far, so g becomes 1000.
        if (g + p * s2 > n) g = std::max(0, g - (g + p * s2 - n));
      }
      // Scrolling backward near the start can leave g negative.
      g = std::max(0, g);
      FollowDoc();
      m_state.ScrollDocPicture(g);
      RedrawPic();
      UpdateGrid();
    }
  });
}

// Turns the two ends of a finished drag into a record range and shows it across the plot. A click
// without movement has equal x values and changes nothing.
void CTarvexView::SetGrafBegin() {
  Guarded(*this, "SetGrafBegin", [&] {
    if (!m_pDocument) return;
    CTarvexDoc& doc = *m_pDocument;
    const int x1 = m_selPoint.x, x2 = m_selAnchor.x;
    const int n = doc.GetSampleCount();
    if (x1 == x2 || n <= 0) return;
    const BandRect r = ClientBand();
    const int s = std::max(DocRange().Step(), 1);
    const int g = DocRange().Begin();
    const int s1 = (x1 - m_marginLeft - r.left) * s + g;
    const int s2 = (x2 - m_marginLeft - r.left) * s + g;
    // The drag may go either way, so the ends are put in order first.
    int begin = std::min(s1, s2);
    int end = std::max(s1, s2);
    // An end outside the records becomes the last record, and a begin outside them becomes record
    // 0. With n = 1000, -40 and 300 show 0 to 300, while -40 and -10, both outside, show
    // everything from 0 to 999.
    if (end < 0 || end >= n) end = n - 1;
    if (begin < 0 || begin >= n) begin = 0;
    FollowDoc();
    m_state.ShowDocRecords(begin, end, n, r.right - m_marginLeft - r.left - m_marginRight);
  });
}

// ---- Mouse ----------------------------------------------------------------------------------

void CTarvexView::OnLButtonDownAt(int x, int y, unsigned keys) {
  Checked(*this, "OnLButtonDown", [&] {
    const BandRect r = ClientBand();
    if (m_state.Kind().levels) {
      // The answer tells what to draw: 1 the whole picture, 2 only the cursor overlay.
      const int answer = m_state.PressShown(x, y, r, m_sideBySide);
      if (answer == 1)
        DrawAllCurves();
      else if (answer == 2)
        DrawCursorOverlay(0);
    } else if (m_state.Kind().waveforms) {
      // OnMouseMoveAt applies the shared mark on every move, so an old mark left here would
      // replace the new selection.
      MarkedRange::Shared().Clear();
      const int answer = m_state.PressShown(x, y, r, m_sideBySide);
      if (answer == 1)
        DrawWaveView();
      else if (answer == 2)
        DrawCursorOverlay(0);
    } else if (m_state.Kind().documentInput) {
      // Both ends start at the press, so that a release without movement is seen as a click.
      m_selPoint = m_selAnchor = wxPoint(x, y);
      if (m_addEventMode) {
        m_rubberBand = true;
        m_selectDone = 0;
      } else if (keys & 8u) {
        m_rubberBand = true;
        m_selectDone = 0;
      } else {
        // A plain press starts scrolling by drag; m_selectDone is the flag for that, despite its
        // name. In the two branches above, the drag stretches a rubber band instead.
        m_selectDone = 1;
        m_rubberBand = false;
      }
      MouseOverCtrl(x, y);
      // With the mouse captured, the moves and the release still arrive when the pointer leaves
      // the window. OnLButtonUpAt gives it back.
      if (!HasCapture()) CaptureMouse();
      UpdateGrid();
      if (CMainFrame* main = wxGetApp().GetMainFrame()) main->RequestPaneLayout(PANE_LAYOUT_PROPERTIES_QUIET);
    }
  });
}

void CTarvexView::OnMouseMoveAt(int x, int y, unsigned keys) {
  Guarded(*this, "OnMouseMove", [&] {
    const BandRect r = ClientBand();
    if (m_state.Kind().levels) {
      const int answer = m_state.DragShown(x, y, keys, r, m_sideBySide);
      if (answer == 1)
        DrawAllCurves();
      else if (answer == 2)
        DrawSelectRect();
      UpdateGrid();
    } else if (m_state.Kind().waveforms) {
      const int answer = m_state.DragShown(x, y, keys, r, m_sideBySide);
      if (answer == 1)
        DrawWaveView();
      else if (answer == 2)
        DrawSelectRect();
      // A range marked in the shared object goes over what the drag has just selected, so it is
      // applied and drawn after it.
      if (const MarkedRange& marked = MarkedRange::Shared(); marked.IsMarked()) {
        m_state.SelectRecordingsByTime(marked.StartTime(), marked.EndTime());
        DrawSelectRect();
      }
      UpdateGrid();
    } else if (m_state.Kind().documentInput && m_pDocument) {
      if (m_addEventMode && m_rubberBand) {
        m_selAnchor = wxPoint(x, y);
        RedrawPic();
      } else if (m_selectDone) {
        // The picture follows the pointer: 10 pixels to the left with s = 5 shows records 50
        // further on. m_selPoint then moves to the pointer, so the next move adds only its own
        // distance.
        const int s = std::max(DocRange().Step(), 1);
        m_state.ScrollDocPicture(std::max(0, (m_selPoint.x - x) * s + DocRange().Begin()));
        m_selPoint = wxPoint(x, y);
        RedrawPic();
        return;
      } else if (m_rubberBand) {
        m_selAnchor = wxPoint(x, y);
        RedrawPic();
      } else {
        m_mousePos = wxPoint(x, y);
        RedrawPic();
      }
      UpdateGrid();
    }
  });
}

void CTarvexView::OnLButtonUpAt(int x, int y) {
  Guarded(*this, "OnLButtonUp", [&] {
    if (m_state.Kind().documentInput) {
      if (HasCapture()) ReleaseMouse();
      m_selAnchor = wxPoint(x, y);
      // Worked out before the flags are cleared below, since it depends on them.
      const bool addEvent = m_addEventMode && m_rubberBand;
      m_rubberBand = false;
      m_selectDone = 0;
      bool dialogShown = false;
      if (!addEvent) {
        // Zooms to the rubber band. After a scroll by drag, m_selPoint already stands at the last
        // pointer position, so a release there has equal ends and does not zoom.
        SetGrafBegin();
        RedrawPic();
      } else {
        dialogShown = AddEventFromDrag(x);
      }
      m_mousePos = wxPoint(x, y);
      m_addEventMode = 0;
      // After the add-event dialog the tip is not brought up.
      if (!dialogShown) MouseOverCtrl(x, y);
      return;
    }
    if (!m_state.Kind().empty) m_state.EndDrags();
    MouseOverCtrl(x, y);
  });
}

void CTarvexView::OnLButtonDblClkAt(int x, int y) {
  Checked(*this, "OnLButtonDbICIK", [&] {
    const BandRect r = ClientBand();
    if (m_state.Kind().levels) {
      int kept = -1;
      const int answer = m_state.DoublePressShown(x, y, r, kept);
      if (answer == 2) {
        int stopped = -1;
        // Goes through the slots that show events. A hit on an event whose mark isn't 1 is
        // highlighted and ends the search; one with mark 1 is unmarked, and the search goes on to
        // the next slot.
        for (int i = 0; i < 8; ++i) {
          const NoiseViewData& v = m_state.LogCopies()[i];
          if (v.ShowEvents() != 1) continue;
          int g = v.HitTestEvent(r.left + 7, r.right - 47, x, m_state.Events());
          const int mark = m_state.EventMark(g);
          if (mark < 0) continue;
          if (mark != 1) {
            DrawEventHighlight(i, g);
            stopped = i;
            break;
          }
          m_state.MarkEvent(g, false);
          DrawAllCurves();
        }
        if (stopped == 4) DrawCursorOverlay(1);
      } else if (answer == 3 && kept >= 0) {
        // With time axis mode 1 the labels are not switched; the status bar shows a text instead.
        if (m_state.LogCopies()[kept].TimeAxisMode() == 1) {
          SetStatus(0, LoadStr(4089));
          return;
        }
        m_state.ToggleTimeLabels();  // drawn again on the state's signal
      }
    } else if (m_state.Kind().waveforms) {
      int kept = -1;
      const int answer = m_state.DoublePressShown(x, y, r, kept);
      if (answer == 2) {
        DrawCursorOverlay(1);
      } else if (answer == 3) {
        m_state.ToggleTimeLabels();  // drawn again on the state's signal
      }
    } else if (m_state.Kind().documentInput && m_pDocument) {
      const int e = GetEventPos(x, y);
      // Only file types 10 to 19 open the octave view from here.
      if (m_pDocument->FileType() / 10 != 1) return;
      int s = -1;
      // ShowOctView gets either an event or a sample, the other being -1. Off any event the sample
      // is worked out from x, and one outside the records opens nothing.
      if (e == -1) {
        s = (x - r.left - m_marginLeft) * std::max(DocRange().Step(), 1) +
            DocRange().Begin();
        if (s < 0 || s >= m_pDocument->GetSampleCount()) return;
      }
      if (CMainFrame* main = wxGetApp().GetMainFrame()) main->ShowOctView(e, s);
    }
  });
}

// Fills the menu for the clicked place and answers false when nothing applies, so that no empty
// menu pops up. The event and the sample are kept in members because OnDocMenuCommand runs later,
// without the position.
bool CTarvexView::BuildDocMenu(int x, int y, wxMenu& menu) {
  if (!m_state.Kind().documentInput || !m_pDocument) return false;
  const BandRect r = ClientBand();
  m_menuEvent = GetEventPos(x, y);
  m_menuSample = (x - r.left - m_marginLeft) * std::max(DocRange().Step(), 1) +
                 DocRange().Begin();
  if (m_menuSample >= m_pDocument->GetSampleCount()) m_menuSample = -1;
  const int k = m_pDocument->FileType();
  // On an event, types 10 to 19 offer both spectra and deletion, types 20 to 29 deletion only. Off
  // an event the add items appear, except for type 11, which gets no menu there.
  if (m_menuEvent != -1 && k / 10 == 1) {
    menu.Append(WxId(32839), wxString::FromUTF8("三维频谱图"));
    menu.Append(WxId(32840), wxString::FromUTF8("二维频谱图"));
    menu.Append(WxId(32866), wxString::FromUTF8("删除事件"));
  } else if (m_menuEvent != -1 && k / 10 == 2) {
    menu.Append(WxId(32866), wxString::FromUTF8("删除事件"));
  } else if (m_menuEvent == -1 && k != 11) {
    menu.Append(WxId(32847), wxString::FromUTF8("添加事件"));
    menu.Append(WxId(32848), wxString::FromUTF8("输入时间"));
  } else {
    return false;
  }
  return true;
}

// False hands the command on to the view's own handlers. With no document the three ids still
// count as handled, though nothing is done.
bool CTarvexView::OnDocMenuCommand(int id) {
  if (id != 32866 && id != 32840 && id != 32839) return false;
  if (!m_pDocument) return true;
  // Deletion is given the clicked sample, not the index of the event.
  if (id == 32866 && m_menuSample != -1) m_pDocument->OnDelEvent(m_menuSample);
  CMainFrame* main = wxGetApp().GetMainFrame();
  if (id == 32840 && m_menuSample != -1 && main) main->ShowOctView(-1, m_menuSample);
  if (id == 32839 && m_menuEvent != -1 && main) main->ShowOctView(m_menuEvent, -1);
  return true;
}

void CTarvexView::OnRButtonDownAt(int x, int y) {
  Checked(*this, "OnRButtonDown", [&] {
    wxMenu menu;
    if (!BuildDocMenu(x, y, menu)) return;
    // The add-event items go on to the view's own command handlers.
    menu.Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
      if (!OnDocMenuCommand(CommandFromWxId(e.GetId()))) e.Skip();
    });
    // Returns only once the menu has closed, so the local menu and the handler bound to it last
    // long enough.
    PopupMenu(&menu, wxPoint(x, y));
  });
}

// Index of the first event that contains the record at x, or -1. With a margin of 40, step 5 and
// begin 100, x = 60 is record 200. Both ends of an event count, so one from 150 to 200 is hit, and
// where events overlap the lower index wins. An event shorter than a step can fall between two
// pixels: 201 to 203 is missed here.
int CTarvexView::GetEventPos(int x, int y) const {
  (void)y;
  if (!m_pDocument) return -1;
  const int a = x - m_marginLeft;
  if (a < 0) return -1;
  const int s = a * std::max(m_state.DocRange().Step(), 1) + m_state.DocRange().Begin();
  const auto& events = m_pDocument->Events();
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].m_start <= s && s <= events[i].m_end) return int(i);
  return -1;
}

// The tip window is hidden but kept for the next event.
void CTarvexView::HideEventTip() {
  if (m_tip) m_tip->HideTip();
  m_tipText.clear();
}

void CTarvexView::MouseOverCtrl(int x, int y) {
  Guarded(*this, "MouseOverCtrl", [&] {
    auto hide = [this] { HideEventTip(); };
    if (!m_pDocument || !m_state.Kind().documentInput) {
      hide();
      return;
    }
    const int k = m_pDocument->FileType();
    // These types leave before the hit test, so a tip is neither shown nor hidden for them.
    if (k == 21 || k == 24 || k == 27) return;
    const int e = GetEventPos(x, y);
    if (e == -1) {
      hide();
      return;
    }
    const CEventObject& ev = m_pDocument->Events()[size_t(e)];
    char text[512];
    // Events count from 1 for the user, hence e + 1. Text beyond the buffer is cut off.
    std::snprintf(text, sizeof text, "%s%d\nBegin Time:%s\nEnd Time:%s\nLepn:%2.2f", LoadStr(5090).c_str(),
                  e + 1, ev.m_startTime.c_str(), ev.m_endTime.c_str(), double(ev.m_lepn));
    m_tipText = text;
    // Beside the pointer, so that the pointer stays over the view.
    if (!m_tip) m_tip = new EventTip(this);
    m_tip->ShowAt(wxString::FromUTF8(text), ClientToScreen(wxPoint(x + 16, y + 16)));
  });
}
