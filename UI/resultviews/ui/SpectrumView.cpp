#include "resultviews/ui/SpectrumView.h"

#include <wx/dcclient.h>

#include "document/DocServices.h"
#include "foundation/StringTable.h"
#include "platform/gui/CanvasPaint.h"
#include "platform/os/Paths.h"
#include "resultviews/ui/ResultViewUi.h"
#include "foundation/AppMessages.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"
#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"
#include "foundation/ExceptionText.h"

namespace cv = tarvex::canvas;

namespace {

std::filesystem::path IniPath() { return tarvex::os::SettingsFile("init.ini"); }

// worker -> the view: a waterfall picture drawn (posted; payload WaterfallDrawn).
constexpr unsigned kWaterfallDrawn = 7120;

struct WaterfallDrawn {
  std::uint64_t generation;
  cv::Canvas picture;
};

constexpr int kCopyGraph = 5070;
constexpr int kCopyData = 5071;
constexpr int kZoomSelection = 5042;
constexpr int kZoomBack = 5043;

SpectrumGridValues GridValuesOf(const spectrum::SpectrumState& s) {
  SpectrumGridValues v;
  const spectrum::SpectrumState::Look look = s.GetLook();
  v.kind = s.Result().kind;
  v.background = look.background;
  v.yAxis = look.yAxis;
  v.xAxis = look.xAxis;
  v.equivalent = look.value;
  v.maximum = look.maximum;
  v.minimum = look.minimum;
  v.text = look.font;
  v.showEquivalent = look.showEquivalent;
  v.showMaximum = look.showMax;
  v.showMinimum = look.showMin;
  return v;
}

void TakeGridValues(const SpectrumGridValues& v, spectrum::SpectrumState& s) {
  s.SetLook({v.background, v.yAxis, v.xAxis, v.equivalent, v.maximum, v.minimum, v.text, v.showEquivalent,
             v.showMaximum, v.showMinimum});
}

}  // namespace

SpectrumView::~SpectrumView() {
  m_worker.reset();  // a picture being drawn is given up; one posted already finds no window
  try {
    m_state.WriteColours(IniPath());
  } catch (...) {
  }
}

void SpectrumView::BuildGridContent(GridContent& content) {
  if (m_state.Result().kind == 0) return;  // nothing received (or refused)
  BuildSpectrumContent(GridValuesOf(m_state), content);
}

GridEditResult SpectrumView::ApplyGridEdit(const GridEdit& edit) {
  SpectrumGridValues values = GridValuesOf(m_state);
  GridEditResult result = ApplySpectrumEdit(values, edit);
  if (result.matched) {
    TakeGridValues(values, m_state);
    Redraw();
  }
  return result;
}

bool SpectrumView::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!CView::CreateView(frame, doc)) return false;
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  m_target.Attach(this);
  BindAppMessageEvent(this, kWaterfallDrawn, [this](AppMessageEvent& e) {
    OnWaterfallDrawn(e);
    return AppResult(1);
  });
  BindAppMessage(this, WM_OCT_RESULT, [this](AppWParam, AppLParam l) {
    return OnOctResult(reinterpret_cast<const OctResult*>(l));
  });
  Bind(wxEVT_PAINT, &SpectrumView::OnPaint, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    const wxSize c = GetClientSize();
    m_state.ResetWaterfall(c.x, c.y);
    // The waterfall's rows are drawn when the window is painted: once for the size it settles
    // at, not for every size it passes on the way. Meanwhile the last picture stays.
    if (m_state.Result().kind == 3) Refresh(false);
    else if (m_state.Result().kind != 0) Redraw();
  });
  Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    const wxSize c = GetClientSize();
    if (m_state.Result().kind == 3) {
      // The read-out goes over the kept picture: the rows are not drawn again.
      if (m_state.WaterfallReadout(e.GetX(), e.GetY())) Redraw();
      return;
    }
    const float cutLeft = m_state.CutLeft(), cutRight = m_state.CutRight();
    const float selStart = m_state.SelStart(), selEnd = m_state.SelEnd();
    const int shape = m_state.MouseMove(e.GetX(), e.GetY(), e.LeftIsDown(), c.x, c.y);
    SetCursor(shape ? wxCursor(shape == 4028 ? wxCURSOR_HAND : wxCURSOR_SIZEWE) : wxNullCursor);
    if (cutLeft != m_state.CutLeft() || cutRight != m_state.CutRight()) {
      Redraw();
    } else if (selStart != m_state.SelStart() || selEnd != m_state.SelEnd()) {
      UpdateOverlay();
    }
  });
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    const wxSize c = GetClientSize();
    m_state.LeftDown(e.GetX(), e.GetY(), c.x, c.y);
    if (m_state.Result().kind == 2)
      m_state.TimeReadout(e.GetX(), e.GetY(), c.x, c.y, [this](int p, const std::string& t) { SetStatus(p, t); });
    Redraw();
  });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { m_state.LeftUp(); });
  Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
    const wxSize c = GetClientSize();
    m_state.DoubleClick(e.GetX(), e.GetY(), c.x, c.y);
    Redraw();
  });
  Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
    const wxSize c = GetClientSize();
    m_state.Wheel(e.GetX(), e.GetWheelRotation(), c.x, c.y);
    Redraw();
  });
  Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
    static const std::pair<int, const char*> kItems[] = {
        {kCopyGraph, "复制图形"}, {kCopyData, "复制数据"}, {kZoomSelection, "选中区域放大"}, {kZoomBack, "返回"}};
    std::vector<std::pair<int, std::string>> items;
    for (int id : m_state.MenuCommands())
      for (const auto& item : kItems)
        if (item.first == id) items.emplace_back(id, item.second);
    if (!items.empty()) resultui::PopupCommands(this, items);
  });
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnCopyGraph(); }, WxId(kCopyGraph));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnCopyData(); }, WxId(kCopyData));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    m_state.ZoomToSelection(GetClientSize().x);
    Redraw();
  }, WxId(kZoomSelection));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    m_state.ResetZoom();
    Redraw();
  }, WxId(kZoomBack));
  return true;
}

void SpectrumView::OnInitialUpdate() { resultui::FillFrame(this); }

void SpectrumView::SetStatus(int pane, const std::string& text) {
  // The panes belong to the active view: a picture drawn in a tab behind another (a resize, a
  // result arriving) leaves them to that one.
  CMainFrame* main = wxGetApp().GetMainFrame();
  if (!main || main->GetActiveChildFrame() != GetParentFrame()) return;
  GetMainFrameServices().SetStatusText(pane, text);
}

void SpectrumView::OnActivateView(bool activate) {
  // Gaining the activation, the view writes its panes again (the frame has cleared them).
  if (activate && m_state.Result().kind != 0) Redraw();
}

void SpectrumView::SetCaption() {
  if (CChildFrame* frame = GetParentFrame()) {
    frame->SetCaptionText(m_state.Title());
    frame->SetTitle(wxString::FromUTF8(frame->CaptionText()));
    frame->UpdateFrameTitle();
  }
}

AppResult SpectrumView::OnOctResult(const OctResult* result) {
  if (!result) return 1;
  ++m_resultCount;
  try {
    const wxSize c = GetClientSize();
    m_state.ResetWaterfall(c.x, c.y);
    const bool ok = m_state.Receive(*result, IniPath());
    SetCaption();
    if (!ok) {
      m_picture.reset();
      m_overlay.reset();
      resultui::Message(this, LoadStr(4106));
    } else if (m_state.Result().kind == 3) {
      Invalidate();
    } else {
      Redraw();
    }
    if (CMainFrame* main = wxGetApp().GetMainFrame()) main->UpdatePropertyGridContent(this);
  } catch (const std::exception& e) {
    resultui::ReportError(this, "OnOctResult: " + ExceptionText(e));
  }
  return 1;
}

void SpectrumView::Redraw() {
  DrawPicture();
  Refresh(false);
}

void SpectrumView::Invalidate() {
  m_picture.reset();
  m_overlay.reset();
  Refresh(false);
}

void SpectrumView::StartWaterfall() {
  if (m_requestedGeneration == m_state.WaterfallGeneration()) return;
  if (!m_worker) {
    const AppHandle handle = m_target.GetHandle();
    m_worker = std::make_unique<spectrum::WaterfallWorker>([handle](std::uint64_t generation, cv::Canvas picture) {
      PostAppMessage(handle, kWaterfallDrawn, 0, 0,
                     std::make_shared<WaterfallDrawn>(WaterfallDrawn{generation, std::move(picture)}));
    });
  }
  m_requestedGeneration = m_state.WaterfallGeneration();
  m_worker->Draw(m_state.MakeWaterfallJob());
}

void SpectrumView::OnWaterfallDrawn(AppMessageEvent& event) {
  auto* drawn = event.GetPayloadAs<WaterfallDrawn>();
  // A picture of a size or of data the view no longer has is dropped.
  if (!drawn || !m_state.TakeWaterfallImage(drawn->generation, std::move(drawn->picture))) return;
  Redraw();
}

void SpectrumView::DrawPicture() {
  if (m_state.Result().kind == 0) return;
  if (m_state.Result().kind == 3 && !m_state.HasWaterfallImage()) {
    // The rows are drawn off the UI thread; the window keeps what it shows until they are.
    StartWaterfall();
    return;
  }
  try {
    const wxSize c = GetClientSize();
    m_picture = m_state.Draw(std::max(c.x, 1), std::max(c.y, 1),
                             [this](int p, const std::string& t) { SetStatus(p, t); });
    m_overlay.reset();
    m_overlay = m_state.Overlay(*m_picture, c.x, c.y);
  } catch (const std::exception& e) {
    resultui::ReportError(this, "OnPaint: " + ExceptionText(e));
  }
}

void SpectrumView::UpdateOverlay() {
  m_overlay.reset();
  if (m_picture) {
    const wxSize c = GetClientSize();
    m_overlay = m_state.Overlay(*m_picture, c.x, c.y);
  }
  Refresh(false);
}

void SpectrumView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  if (m_state.Result().kind == 3 && !m_state.HasWaterfallImage()) StartWaterfall();  // for the size now
  else if (m_state.Result().kind != 0 && !m_picture) DrawPicture();
  const cv::Canvas* shown = GetShownPicture();
  if (m_state.Result().kind == 0 || !shown) {
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    return;
  }
  if (shown->Width() < GetClientSize().x || shown->Height() < GetClientSize().y) {
    // The last picture of a smaller size, while the new one is drawn: white around it.
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
  }
  tarvex::gui::PaintCanvas(dc, *shown);
}

void SpectrumView::OnCopyGraph() {
  // A waterfall not painted since its last change is drawn first; one whose rows are still
  // being drawn gives what the window shows.
  if (!m_picture) DrawPicture();
  if (!m_picture) {
    resultui::Message(this, LoadStr(4120));
    return;
  }
  resultui::PutPicture(*m_picture);
}

void SpectrumView::OnCopyData() {
  if (m_state.Result().kind == 0) return;
  resultui::PutText(m_state.CopyText());
}
