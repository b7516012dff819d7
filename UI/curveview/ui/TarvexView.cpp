// The curve view: construction, settings, message map, painting and resizing.
#include "curveview/ui/TarvexView.h"
#include "curveview/ui/CurvePrintout.h"
#include "curveview/ui/TarvexViewFlash.h"

#include <wx/timer.h>

#include "curveview/WavePlayback.h"

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/menu.h>

#include <exception>
#include <utility>

#include "document/DocServices.h"
#include "foundation/StringTable.h"
#include "platform/gui/CanvasPaint.h"
#include "curveview/ui/ViewGuard.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"
#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"
#include "foundation/ExceptionText.h"

CTarvexView::CTarvexView() : m_sideBySide(wxGetApp().ViewsPool()) {
  // A new view starts with nothing marked.
  MarkedRange::Shared().Clear();
  m_state.ChangeSettings(StartSettings());
}

CTarvexView::~CTarvexView() {
  m_state.OnChange(nullptr);
  try {
    // No overview worker outlives the view (nor posts to it afterwards).
    StopOverviews();
    EndPlayback();
    FreeWaveData();
    FreeLogData();
    FreeEventData();
    int openWav = 0, skipDialog = 0;
    if (CMainFrame* main = wxGetApp().GetMainFrame()) {
      openWav = main->OpensLogRecordings() ? 1 : 0;
      skipDialog = main->SkipsLogOpenDialog() ? 1 : 0;
    }
    WriteCurveSettings(TarvexViewSettingsPath(), m_state.Settings(), openWav, skipDialog);
  } catch (...) {
    DocMessageBox("error: ~CTarvexView()");
  }
}

bool CTarvexView::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!CView::CreateView(frame, doc)) return false;
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  BindHandlers();
  // Whatever road changed what the view shows, its picture (where the change asks for it),
  // its status panes and the property grid follow once the road is done, in the pass of
  // follow-ups.
  m_state.OnChange([this](CurveChange change) {
    if (change == CurveChange::kPicture) m_pictureChanged = true;
    m_stateFollow.Mark();
  });
  return true;
}

void CTarvexView::FollowStateChange() {
  if (IsBeingDeleted()) return;
  if (std::exchange(m_pictureChanged, false)) viewguard::Run("DrawShownCurves", [this] { DrawShownCurves(); });
  // The panes and the grid tell of the active view: one behind another leaves them be.
  CMainFrame* main = wxGetApp().GetMainFrame();
  if (!main || main->GetActiveChildFrame() != GetParentFrame()) return;
  ShowStatusPanes();
  UpdateGrid();
}

void CTarvexView::ReportFailure(const char* name, const std::exception* e) {
  DocMessageBox(HandlerFailureText(name, e));
}

// Runs a handler body the program's way: a failure shows the handler's name and its text.
#define VIEW_GUARD(name, body)          \
  try {                                 \
    body;                               \
  } catch (const std::exception& e) {   \
    ReportFailure(name, &e);            \
  } catch (...) {                       \
    ReportFailure(name, nullptr);       \
  }

void CTarvexView::BindHandlers() {
  // Printing of the view's picture: with the print dialog (Ctrl+P), at once, or a preview.
  for (auto [id, kind] : {std::pair{ID_FILE_PRINT, CurvePrintKind::Dialog},
                          std::pair{ID_FILE_PRINT_DIRECT, CurvePrintKind::Direct},
                          std::pair{ID_FILE_PRINT_PREVIEW, CurvePrintKind::Preview}}) {
    Bind(wxEVT_MENU, [this, kind](wxCommandEvent&) {
      VIEW_GUARD("OnFilePrint", {
        const std::string title = GetParentFrame() ? GetParentFrame()->Caption() : std::string();
        PrintCurvePicture(this, GetDisplayPicture(), wxString::FromUTF8(title.empty() ? "Tarvex" : title), kind);
      });
    }, WxId(id));
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
      const tarvex::canvas::Canvas* picture = GetDisplayPicture();
      e.Enable(picture && picture->IsValid());
    }, WxId(id));
  }
  Bind(wxEVT_PAINT, &CTarvexView::OnPaint, this);
  Bind(wxEVT_SIZE, &CTarvexView::OnSize, this);
  Bind(wxEVT_CONTEXT_MENU, &CTarvexView::OnContextMenu, this);
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    OnLButtonDownAt(e.GetX(), e.GetY(), e.ControlDown() ? 8u : 0u);
    e.Skip();
  });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
    OnLButtonUpAt(e.GetX(), e.GetY());
    e.Skip();
  });
  Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
    OnLButtonDblClkAt(e.GetX(), e.GetY());
    e.Skip();
  });
  Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    unsigned keys = (e.LeftIsDown() ? 1u : 0u) | (e.ShiftDown() ? 4u : 0u) |
                    (e.ControlDown() ? 8u : 0u);
    OnMouseMoveAt(e.GetX(), e.GetY(), keys);
    e.Skip();
  });
  Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
    unsigned keys = (e.ShiftDown() ? 4u : 0u) | (e.ControlDown() ? 8u : 0u);
    int delta = e.GetWheelRotation();
    OnMouseWheelAt(e.GetX(), e.GetY(), delta, keys);
    e.Skip();
  });
  Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) {
    OnRButtonDownAt(e.GetX(), e.GetY());
    e.Skip();
  });

  auto command = [this](int id, void (CTarvexView::*handler)()) {
    Bind(wxEVT_MENU, [this, handler](wxCommandEvent&) { (this->*handler)(); }, WxId(id));
    Bind(wxEVT_UPDATE_UI, &CTarvexView::OnUpdateZoom, this, WxId(id));
  };
  command(ID_ZOOM_X_IN, &CTarvexView::OnXAxisZoomOut);
  command(ID_ZOOM_X_OUT, &CTarvexView::OnXAxisZoomIn);
  command(ID_ZOOM_SELECTION, &CTarvexView::OnXAxisSelectedZoomOut);
  command(ID_ZOOM_FULL, &CTarvexView::OnXAxixZoomReturn);
  command(ID_ZOOM_Y_OUT, &CTarvexView::OnYAxisZoomOut);
  command(ID_ZOOM_Y_IN, &CTarvexView::OnYAxisZoomIn);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnFileSaveAs(); }, WxId(ID_FILE_SAVE_AS));
  // "光标定位" stays disabled while a curve view is active.
  Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(false); }, WxId(ID_CURSOR_LOCATE));
  BindPlayback();
  BindEventCommands();
  BindOctave();
}

void CTarvexView::OnUpdateZoom(wxUpdateUIEvent& event) {
  event.Enable(!m_state.Kind().documentInput);
}

void CTarvexView::SetStatus(int pane, const std::string& text) {
  GetMainFrameServices().SetStatusText(pane, text);
}

void CTarvexView::UpdateGrid() {
  // Mouse moves and paints ask for the grid many times before a frame: it is rebuilt once, in
  // the grid stage of the pass of follow-ups, with the view's state at that time.
  CMainFrame* main = wxGetApp().GetMainFrame();
  if (!main) return;
  if (!main->GridFillAsked(this)) ++m_gridRebuilds;
  main->UpdatePropertyGridContent(this);
}

void CTarvexView::OnInitialUpdate() {
  VIEW_GUARD("OnInitialUpdate error", {
    m_dbViewFlag = 0;
    OnUpdate();
    m_mainFrame = wxGetApp().GetMainFrame();
    ShowStatusPanes();
  });
}

void CTarvexView::OnUpdate() {
  VIEW_GUARD("OnUpdate", {
    if (CChildFrame* frame = GetParentFrame(); frame && m_pDocument) frame->UpdateFrameTitle();
    RedrawPic();
  });
}

BandRect CTarvexView::ClientBand() const {
  wxSize size = GetClientSize();
  if (size.y < 5) return BandRect{0, 0, 1228, 697};
  return BandRect{0, 0, size.x, size.y};
}

const tarvex::canvas::Canvas* CTarvexView::GetDisplayPicture() const {
  if (m_state.ShowsDocData()) return m_docPicture.get();
  if (m_displayBitmap) return m_displayBitmap.get();
  return m_curveBitmap.get();
}

void CTarvexView::ShowPicture() {
  Refresh(false);
}

void CTarvexView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  VIEW_GUARD("OnPaint", {
    // Sized since its picture was made (behind another tab, or before the pass followed the
    // size): its columns and picture are made for the size now.
    if (m_state.Kind().Curves() && m_fittedSize != GetClientSize()) FitToSize();
    if (m_state.Kind().Curves()) {
      if (!m_displayBitmap && !m_curveBitmap) DrawShownCurves();
    } else if (m_state.ShowsDocData() && m_pDocument) {
      BandRect r = ClientBand();
      if (!m_docPicture || m_docPicture->Width() != r.right || m_docPicture->Height() != r.bottom) {
        m_docPicture = std::make_unique<tarvex::canvas::Canvas>(r.right, r.bottom);
        m_docPictureWhole = false;
        DrawPic(*m_docPicture, m_pDocument, 0, 0, r.right, r.bottom);
        m_docPictureWhole = true;
      }
    }
    const tarvex::canvas::Canvas* picture = GetDisplayPicture();
    if (picture && picture->IsValid()) {
      m_windowPicture.Paint(dc, *picture, GetUpdateRegion());
    } else {
      dc.SetBackground(*wxWHITE_BRUSH);
      dc.Clear();
    }
  });
}

void CTarvexView::OnSize(wxSizeEvent& event) {
  event.Skip();
  // The sizes of one frame's layout are followed once, for the last of them.
  m_fitFollow.Mark();
}

void CTarvexView::FollowSize() {
  if (IsBeingDeleted()) return;
  // A view that is not shown (a tab behind another) draws nothing: its curves are fitted to
  // the size when it is painted next (a document picture is drawn for its size when painted).
  if (!IsShownOnScreen() && m_state.Kind().Curves()) return;
  if (m_state.Kind().Curves() && m_fittedSize == GetClientSize()) return;
  VIEW_GUARD("OnSize", FitToSize());
}

void CTarvexView::FittedNow() {
  m_fittedSize = GetClientSize();
  m_fitFollow.Unmark();
}

bool CTarvexView::WaitsForFit() const {
  return m_fitFollow.Marked() || (m_state.Kind().Curves() && m_fittedSize != GetClientSize());
}

void CTarvexView::DrawShownCurves() {
  if (m_state.Kind().levels)
    DrawAllCurves();
  else if (m_state.Kind().waveforms)
    DrawWaveView();
}

void CTarvexView::FitToSize() {
  FittedNow();
  {
    const BandRect r = ClientBand();
    if (m_state.Kind().waveforms) {
      m_state.FitShown(r, m_sideBySide);
      DrawWaveView();
    } else if (m_state.Kind().levels) {
      m_state.FitShown(r, m_sideBySide);
      DrawAllCurves();
    } else if (m_state.ShowsDocData()) {
      m_docPicture.reset();
      Refresh(false);
    }
  }
}

void CTarvexView::OnContextMenu(wxContextMenuEvent& event) {
  wxPoint p = event.GetPosition();
  p = p == wxDefaultPosition ? wxPoint(0, 0) : ScreenToClient(p);
  wxMenu popup;
  if (BuildContextMenu(p.x, p.y, popup)) PopupMenu(&popup, p);
}

bool CTarvexView::BuildContextMenu(int x, int y, wxMenu& popup) {
  const int menu = ContextMenuAt(x, y);
  if (menu == 0) return false;
  if (menu == 4063) {
    AppendEventMenus(popup);
  } else {
    AppendOctaveMenu(popup);
  }
  return true;
}

int CTarvexView::ContextMenuAt(int x, int y) const {
  (void)x;
  if (m_state.Kind().levels) {
    if (!m_state.HasRecordings()) return 4063;
    int n = 0;
    for (int i = 0; i < 8; ++i)
      if (m_state.LogCopies()[i].StoreCount() > 0 && (m_state.Settings().m_curveColour[i] >> 24) != 0) ++n;
    int w = (m_state.HasRecordings() ? 1 : 0) + (m_state.HasSecondChannels() ? 1 : 0);
    wxSize size = GetClientSize();
    int boundary = 30 + n * (size.y - 65) / std::max(1, n + w);
    return y > boundary ? 4095 : 4063;
  }
  if (m_state.Kind().waveforms) {
    if (m_state.GetFirstChannelRate() > 10000) return 4095;
    return 0;
  }
  return 0;
}

