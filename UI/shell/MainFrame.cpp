// The main frame: construction, command bars, panes, status bar and themes.
#include "shell/MainFrame.h"

#include <wx/artprov.h>
#include <wx/msgdlg.h>
#include <wx/propgrid/propgrid.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/wupdlock.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "document/DocServices.h"
#include "foundation/StringTable.h"
#include "import/ui/DialogRead3470E.h"
#include "import/ui/InstrumentPane.h"
#include "platform/os/Paths.h"
#include "platform/os/Profile.h"
#include "gridcontent/CurveGrid.h"
#include "foundation/AppMessages.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"
#include "shell/ModalWindows.h"
#include "shell/NextFrame.h"
#include "shell/MySetupGrid.h"
#include "shell/ShellMenus.h"
#include "shell/TextUndo.h"
#include "shell/TarvexApp.h"
#include "shell/View.h"
#include "shell/ViewRegistry.h"
#include "foundation/ExceptionText.h"

namespace {

// Noise analysis of a document that holds no data.
constexpr const char* kNoDataToAnalyse = "没有可分析的数据：文档中还没有读入测量数据，请先打开数据文件";

// The status bar. A pane's new text is painted with the window's next paint, as any other
// change of a window is: the toolkit's own bar paints at once, which on GTK paints every
// window of the frame with a change pending (a view just opened, its tabs) inside the step
// that wrote the text.
class StatusBar : public wxStatusBar {
 public:
  using wxStatusBar::wxStatusBar;

 protected:
  void DoUpdateStatusText(int number) override {
    wxRect rect;
    if (GetFieldRect(number, rect)) RefreshRect(rect);
  }
};

std::string PathOf(AppWParam w) {
  const auto* p = reinterpret_cast<const std::string*>(w);
  return p ? *p : std::string();
}

constexpr int kStatusWidths[] = {250, 150, 80, 80, 100, -1};
constexpr int kStatusPaneCount = 6;

// A fixed-width status pane grows to show its whole text: the widths above were made for a
// narrower font than this desktop's. The bar draws a tab as blanks.
void FitStatusPane(wxStatusBar* bar, int pane) {
  const int width = bar->GetStatusWidth(pane);
  if (width <= 0) return;  // the stretching pane
  wxString shown = bar->GetStatusText(pane);
  shown.Replace("\t", "      ");
  const int needed = bar->GetTextExtent(shown).x + 2 * bar->GetBorderX() + 8;
  if (needed <= width) return;
  std::vector<int> widths(std::size_t(bar->GetFieldsCount()));
  for (int i = 0; i < bar->GetFieldsCount(); ++i) widths[std::size_t(i)] = bar->GetStatusWidth(i);
  widths[std::size_t(pane)] = needed;
  bar->SetStatusWidths(bar->GetFieldsCount(), widths.data());
}

constexpr const char* kOpenModeSection = "Open Mode(打开方式)";
constexpr const char* kShowDialogKey = "Show Dilaog(显示对话框)";
constexpr const char* kLogOpenModeKey = "Log Open Mode(Log打开方式)";

wxString Str(unsigned id) { return wxString::FromUTF8(LoadStr(id)); }

const char* PaneName(int pane) {
  return pane == CMainFrame::kPaneInstruments ? "pane100" : "pane101";
}

// The period of the status countdown timer.
constexpr int kStatusTimerPeriodMs = 1000;

// A toolbar of the frame. The pane manager's toolbar paints itself at once whenever it is
// sized (its size handler asks for the paint and then forces it): one forced paint per bar at
// every layout of the frame, while the UI thread waits for the X server. Here a size only asks
// for the paint, which the frame's next drawing does with everything else.
class FrameToolBar : public wxAuiToolBar {
 public:
  using wxAuiToolBar::wxAuiToolBar;
  void Update() override {}
};

// The tabbed client window. The toolkit's notebook paints a tab bar at once whenever a caption
// is set (the paint waits for the X server); here a caption is written into the notebook's
// own list and into its tab bar's, and the bar is drawn with the window's next frame.
class TabsClient : public wxAuiMDIClientWindow {
 public:
  explicit TabsClient(wxAuiMDIParentFrame* parent) : wxAuiMDIClientWindow(parent) {}

  // The notebook's own pane manager forces the whole notebook to paint at once each time the
  // notebook is sized (a layout of the frame sizes it, frozen or not): a wait for the X server
  // and a paint of the window's whole area per layout. The paint it asks for is done with
  // the window's next frame instead.
  void Update() override {}

  bool SetCaption(wxWindow* page, const wxString& caption) {
    const int index = GetPageIndex(page);
    if (index == wxNOT_FOUND) return false;
    m_tabs.GetPage(std::size_t(index)).caption = caption;
    wxAuiTabCtrl* bar = nullptr;
    int shown = 0;
    if (FindTab(page, &bar, &shown) && bar) {
      bar->GetPage(std::size_t(shown)).caption = caption;
      bar->Refresh();
    }
    return true;
  }
};

}  // namespace

wxAuiMDIClientWindow* CMainFrame::OnCreateClient() {
  m_pClientWindow = new TabsClient(this);
  return m_pClientWindow;
}

bool CMainFrame::SetTabCaption(wxWindow* page, const wxString& caption) {
  auto* tabs = dynamic_cast<TabsClient*>(GetClientWindow());
  return tabs && tabs->SetCaption(page, caption);
}

CMainFrame::CMainFrame() {
  // The private temporary folder (in place of the fixed folder of the original program): made
  // now, removed with everything in it when the frame goes.
  try {
    m_tempFolder = tarvex::os::TempFolder();
  } catch (const std::exception&) {
    m_tempFolder.clear();  // nothing is reported
  }

  ReadOpenModes(tarvex::os::SettingsFile("init.ini"), m_skipDialog, m_openWav);
  // The documents announce their changes to this frame's owner of the views.
  SetDocViewOwner(&m_viewOwner);
}

void CMainFrame::ReadOpenModes(const std::filesystem::path& ini, int& skipDialog, int& openWav) {
  // Compared case-sensitively: only "true" asks, only "false" leaves the recordings closed.
  std::string show =
      tarvex::os::GetPrivateProfileString(kOpenModeSection, kShowDialogKey, "true", 256, ini);
  std::string logMode =
      tarvex::os::GetPrivateProfileString(kOpenModeSection, kLogOpenModeKey, "false", 256, ini);
  skipDialog = show == "true" ? 0 : 1;
  openWav = logMode == "false" ? 0 : 1;
}

const char* CMainFrame::ToolIconName(int command) {
  switch (command) {
    case ID_PLAY: return "media-playback-start";
    case ID_STOP: return "media-playback-stop";
    case ID_PLAY_NEXT: return "media-skip-forward";
    case ID_PAUSE: return "media-playback-pause";
    case ID_LOOP: return "media-playlist-repeat";
    case ID_VOLUME: return "audio-volume-medium";
    case ID_ZOOM_X_IN:
    case ID_ZOOM_Y_IN: return "zoom-in";
    case ID_ZOOM_X_OUT:
    case ID_ZOOM_Y_OUT: return "zoom-out";
    case ID_ZOOM_SELECTION: return "zoom-fit-best";
    case ID_ZOOM_FULL: return "zoom-original";
    case ID_APP_ABOUT: return "help-about";
    default: return "";
  }
}

wxBitmap CMainFrame::ToolIcon(int command) {
  const std::string name = ToolIconName(command);
  if (name.empty()) return wxBitmap();
  // Themes that keep only the symbolic form of an icon have it under its "-symbolic" name.
  for (const std::string& id : {name, name + "-symbolic"}) {
    wxBitmap bitmap = wxArtProvider::GetBitmap(wxString::FromUTF8(id), wxART_TOOLBAR, wxSize(16, 16));
    if (bitmap.IsOk()) return bitmap;
  }
  return wxBitmap();
}

std::string CMainFrame::FormatSampleRate(int rate) {
  char text[64];
  if (rate < 1000)
    std::snprintf(text, sizeof text, "fs=%dHz", rate);
  else
    std::snprintf(text, sizeof text, "fs=%dkHz", rate / 1000);
  return text;
}

CMainFrame::~CMainFrame() {
  // The documents and the views left are no longer the owner's to follow.
  if (&GetDocViewOwner() == &m_viewOwner) SetDocViewOwner(nullptr);
  wxGetApp().OnMainFrameDestroyed(this);
  m_timer.Stop();
  StopPaneManager();
  TextUndoStop();
  if (!m_tempFolder.empty()) tarvex::os::RemoveTempFolder();
}

bool CMainFrame::LoadFrame() {
  // The window's size, within the screen's work area: on a smaller screen the docking panes at
  // the right edge would otherwise lie outside it.
  const wxRect work = wxGetClientDisplayRect();
  wxSize size(1468, 749);
  if (work.width > 0 && work.height > 0) size.DecTo(work.GetSize());
  if (!Create(nullptr, wxID_ANY, Str(128), wxDefaultPosition, size, wxDEFAULT_FRAME_STYLE))
    return false;
  m_target.Attach(this);
  bool created = false;
  auto report = [](const std::string& text) {
    wxMessageBox(wxString::FromUTF8(text), Str(57344), wxOK | wxICON_ERROR);
  };
  try {
    created = OnCreate();
  } catch (const std::exception& e) {
    report("error: CMainFrame::OnCreate()\n" + ExceptionText(e));
  } catch (...) {
    report("error: CMainFrame::OnCreate()");
  }
  if (!created) {
    // A frame that failed half way is not kept.
    m_target.Detach();
    m_timer.Stop();
    StopPaneManager();
    Destroy();
    return false;
  }
  return true;
}

bool CMainFrame::OnCreate() {
  // The program's own icon where the desktop's icon theme has it (installed), else a generic one.
  wxIcon icon = wxArtProvider::GetIcon("org.tarvex.Tarvex", wxART_FRAME_ICON);
  SetIcon(icon.IsOk() ? icon : wxArtProvider::GetIcon(wxART_EXECUTABLE_FILE, wxART_FRAME_ICON));

  // Status bar: six pop-out panes.
  auto* status = new StatusBar(this, WxId(59393), wxSTB_DEFAULT_STYLE & ~wxSTB_SIZEGRIP);
  status->SetFieldsCount(kStatusPaneCount);
  SetStatusBar(status);
  int styles[kStatusPaneCount];
  for (int& s : styles) s = wxSB_RAISED;
  status->SetStatusWidths(kStatusPaneCount, kStatusWidths);
  status->SetStatusStyles(kStatusPaneCount, styles);
  status->SetStatusText(Str(57345), 0);
  SetStatusBarPane(0);  // menu prompts go to pane 0

  // Menu bar 128; the tabbed client brings no window menu of its own.
  SetWindowMenu(nullptr);
  SetMenuBar(CreateMenuBar(128));
  SetAcceleratorTable(CreateAcceleratorTable128());
  TextUndoStart();
  // The table's text-editing keys edit a focused text field (the property grid's, say) before
  // the table turns them into commands on the curve.
  Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
    if (!ApplyEditKeyToFocusedText(e)) e.Skip();
  });

  // The manager of a tabbed parent frame takes its client window as the centre pane itself
  // (named "mdiclient").
  m_mgr.SetManagedWindow(this);

  // Toolbar "标准" at the top.
  m_standardBar = new FrameToolBar(this, WxId(128), wxDefaultPosition, wxDefaultSize,
                                   wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_HORIZONTAL);
  // A tool's picture: the desktop theme's icon for its action where it has one, else art of
  // the toolkit's own; its tooltip is the command's text.
  auto addTool = [](wxAuiToolBar* bar, int command, const wxArtID& art, const wxString& tip) {
    wxBitmap bitmap = ToolIcon(command);
    if (!bitmap.IsOk()) bitmap = wxArtProvider::GetBitmap(art, wxART_TOOLBAR, wxSize(16, 16));
    bar->AddTool(WxId(command), tip, bitmap, tip);
  };
  addTool(m_standardBar, ID_FILE_NEW, wxART_NEW, wxString::FromUTF8("新建"));
  addTool(m_standardBar, ID_FILE_OPEN, wxART_FILE_OPEN, wxString::FromUTF8("打开"));
  addTool(m_standardBar, ID_FILE_SAVE_AS, wxART_FILE_SAVE_AS, wxString::FromUTF8("另存为"));
  m_standardBar->AddSeparator();
  addTool(m_standardBar, ID_READ_MAKER_DB, wxART_HARDDISK, wxString::FromUTF8("读取数据库"));
  addTool(m_standardBar, ID_NOISE_ANALYSIS, wxART_FIND, wxString::FromUTF8("噪声分析"));
  addTool(m_standardBar, ID_LEQ_ANALYSIS, wxART_REPORT_VIEW, wxString::FromUTF8("等效声级分析"));
  addTool(m_standardBar, ID_DB31470, wxART_LIST_VIEW, wxString::FromUTF8("DB31/470"));
  addTool(m_standardBar, ID_CURSOR_LOCATE, wxART_GO_FORWARD, wxString::FromUTF8("光标定位"));
  addTool(m_standardBar, ID_APP_ABOUT, wxART_INFORMATION, wxString::FromUTF8("关于"));
  m_standardBar->Realize();
  m_mgr.AddPane(m_standardBar, wxAuiPaneInfo()
                                   .Name("toolbar128")
                                   .Caption(Str(4000))
                                   .ToolbarPane()
                                   .Top()
                                   .Row(0));

  // Docking panes 100 (instruments) and 101 (view properties), right side. Their windows are
  // the instrument pane (id 5006) and the property grid (id 5026).
  auto* instruments = new CPanePropertyGrid(this, WxId(5006), this, m_tempFolder);
  instruments->CreateTaskPanel();
  m_instrumentPane = instruments;
  m_gridPane = new CMySetupGrid(this, WxId(5026));
  m_gridPane->m_onEdit = [this](int code, const GridEdit& edit) { OnGridNotify(code, edit); };
  m_gridPane->m_onWidthNeeded = [this](int width) { FitGridPaneWidth(width); };
  m_mgr.AddPane(m_instrumentPane, wxAuiPaneInfo()
                                      .Name(PaneName(kPaneInstruments))
                                      .Caption(Str(4006))
                                      .Right()
                                      .BestSize(200, 220)
                                      .MinSize(120, 100)
                                      .CloseButton(true));
  m_mgr.AddPane(m_gridPane, wxAuiPaneInfo()
                            .Name(PaneName(kPaneProperties))
                            .Caption(Str(4017))
                            .Right()
                            .BestSize(200, 220)
                            .MinSize(120, 100)
                            .CloseButton(true));
  SetTheme(1);

  // Zoom toolbar "放缩控制" at the bottom, with zoom to the selection and back to the full view.
  m_zoomBar = new FrameToolBar(this, WxId(4030), wxDefaultPosition, wxDefaultSize,
                               wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_HORIZONTAL);
  addTool(m_zoomBar, ID_ZOOM_X_IN, wxART_GO_FORWARD, Str(5040));
  addTool(m_zoomBar, ID_ZOOM_X_OUT, wxART_GO_BACK, Str(5041));
  m_zoomBar->AddSeparator();
  addTool(m_zoomBar, ID_ZOOM_Y_OUT, wxART_GO_DOWN, Str(5044));
  addTool(m_zoomBar, ID_ZOOM_Y_IN, wxART_GO_UP, Str(5045));
  m_zoomBar->AddSeparator();
  addTool(m_zoomBar, ID_ZOOM_SELECTION, wxART_PLUS, Str(5042));
  addTool(m_zoomBar, ID_ZOOM_FULL, wxART_MINUS, Str(5043));
  m_zoomBar->Realize();
  m_mgr.AddPane(m_zoomBar, wxAuiPaneInfo()
                               .Name("toolbar4030")
                               .Caption(Str(4031))
                               .ToolbarPane()
                               .Bottom()
                               .Row(0)
                               .Position(0));

  // Playback toolbar 4029: play, stop, next, pause, loop, volume, then the volume slider.
  m_playBar = new FrameToolBar(this, WxId(4029), wxDefaultPosition, wxDefaultSize,
                               wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_HORIZONTAL);
  addTool(m_playBar, ID_PLAY, wxART_GO_FORWARD, Str(5028));
  addTool(m_playBar, ID_STOP, wxART_CROSS_MARK, Str(5029));
  addTool(m_playBar, ID_PLAY_NEXT, wxART_GO_TO_PARENT, Str(5030));
  addTool(m_playBar, ID_PAUSE, wxART_GO_DOWN, Str(5031));
  addTool(m_playBar, ID_LOOP, wxART_REDO, Str(5032));
  addTool(m_playBar, ID_VOLUME, wxART_TIP, Str(7003));
  m_volumeSlider = new wxSlider(m_playBar, wxID_ANY, 50, 0, 100, wxDefaultPosition,
                                wxSize(100, -1));
  m_playBar->AddControl(m_volumeSlider);
  m_playBar->Realize();
  m_volumeSlider->Hide();
  m_mgr.AddPane(m_playBar, wxAuiPaneInfo()
                               .Name("toolbar4029")
                               .Caption(Str(4029))
                               .ToolbarPane()
                               .Bottom()
                               .Row(0)
                               .Position(1));

  BindMessages();
  BindCommands();
  instruments->EnumerateInstruments();

  // The layout before any view was activated: instruments shown, properties closed, no zoom bar.
  ArrangePanes(PANE_LAYOUT_INSTRUMENTS);

  // A close that nobody put off (a view's handler, bound later, runs first and may) takes the
  // window off the screen before its views and panes go: they are then destroyed without
  // the tab bar and the panes being laid out and drawn again after each one.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    Hide();
    e.Skip();
  });
  m_timer.SetOwner(this, kStatusTimerId);
  Bind(wxEVT_TIMER, [this](wxTimerEvent& e) { onTimer(e.GetId()); }, kStatusTimerId);
  m_timer.Start(kStatusTimerPeriodMs);
  return true;
}

void CMainFrame::SetStatusTimerPeriod(int ms) {
  if (ms > 0 && m_timer.IsRunning()) m_timer.Start(ms);
}

void CMainFrame::BindMessages() {
  BindAppMessage(this, WM_SKIN_CHANGED, [this](AppWParam w, AppLParam) {
    RequestPaneLayout(int(w));
    return AppResult(1);
  });
  BindAppMessage(this, WM_SET_STATUS_TEXT, [this](AppWParam w, AppLParam l) {
    return OnSetStatusbarInfo(w, l);
  });
  // The messages that open or feed a view of a view library.
  for (unsigned m : viewregistry::OpenedMessages())
    BindAppMessage(this, m, [this, m](AppWParam w, AppLParam l) {
      return viewregistry::OpenForMessage(*this, m, w, l);
    });
  BindAppMessage(this, WM_OPEN_INSTRUMENT_WINDOW, [this](AppWParam w, AppLParam l) {
    return OpenInstrumentWindow(WM_OPEN_INSTRUMENT_WINDOW, w, l);
  });
  BindAppMessage(this, WM_READ_INSTRUMENT_FILE, [this](AppWParam w, AppLParam l) {
    auto* pane = static_cast<CPanePropertyGrid*>(m_instrumentPane);
    return pane ? pane->OnReadInstrumentFile(PathOf(w), int(l)) : AppResult(1);
  });
  BindAppMessageEvent(this, WM_ACTIVATE_INSTANCE, [this](AppMessageEvent& e) {
    auto* args = e.GetPayloadAs<std::vector<std::string>>();
    ActivateInstance(args ? *args : std::vector<std::string>());
    return AppResult(1);
  });
}

void CMainFrame::BindCommands() {
  auto on = [this](int command, auto handler) {
    Bind(wxEVT_MENU, [handler](wxCommandEvent&) { handler(); }, WxId(command));
  };
  on(ID_APP_EXIT, [this] { Close(); });
  on(ID_VIEW_STATUS_BAR, [this] {
    if (wxStatusBar* bar = GetStatusBar()) {
      bar->Show(!bar->IsShown());
      SendSizeEvent();
    }
  });
  Bind(wxEVT_UPDATE_UI,
       [this](wxUpdateUIEvent& e) { e.Check(GetStatusBar() && GetStatusBar()->IsShown()); },
       WxId(ID_VIEW_STATUS_BAR));
  on(ID_PROPERTY_PANE, [this] { OnProperty(); });
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(IsPaneShown(kPaneInstruments)); },
       WxId(ID_PROPERTY_PANE));
  for (int theme = ID_THEME1; theme <= ID_THEME4; ++theme)
    on(theme, [this, theme] { OnTheme(theme); });
  // DB31/470 evaluates the active document's events and shows the evaluation.
  on(ID_DB31470, [this] {
    if (CTarvexDoc* doc = GetActiveDocument())
      if (doc->OnDb31470()) m_viewOwner.OpenWithChange(*doc, ViewSlot::Db31470);
  });
  Bind(wxEVT_UPDATE_UI,
       [this](wxUpdateUIEvent& e) {
         CTarvexDoc* doc = GetActiveDocument();
         e.Enable(doc && doc->GetSampleCount() > 0 && !doc->Events().empty());
       },
       WxId(ID_DB31470));
  on(ID_WINDOW_NEW, [this] {
    CChildFrame* active = GetActiveChildFrame();
    if (!active || !active->GetDocument()) return;
    CreateViewFrame(kFileListTemplate, active->GetDocument());
  });
  on(ID_WINDOW_TILE_HORZ, [this] { Tile(wxHORIZONTAL); });
  on(ID_FILE_CLOSE, [this] {
    if (CTarvexDoc* doc = GetActiveDocument()) wxGetApp().CloseDocument(doc);
  });
  // The tab's own close (its close button does the same): the document goes with its last tab.
  on(ID_CLOSE_TAB, [this] {
    if (CChildFrame* active = GetActiveChildFrame()) active->Close();
  });
  on(ID_LOG_OPEN_MODE, [this] { OnLogOpenMode(); });
  on(ID_FILE_OPEN, [this] { OnFileOpen(); });
  on(ID_FILE_SAVE, [this] { OnFileSave(false); });
  // Save As writes what a curve view shows; the view answers it itself. Reaching the frame,
  // the active window is no curve view and nothing happens.
  on(ID_FILE_SAVE_AS, [] {});
  // The document's noise analysis and equivalent-level statistics, on the active document.
  // A document that holds no data has nothing to analyse: the command says so and opens no
  // list (it stays enabled, so that the menu, the toolbar and the key all tell why).
  on(ID_NOISE_ANALYSIS, [this] {
    CTarvexDoc* doc = GetActiveDocument();
    if (!doc) return;
    if (doc->GetSampleCount() == 0) {
      DocMessageBox(kNoDataToAnalyse);
      return;
    }
    doc->OnCalculateEvent1();
  });
  on(ID_LEQ_ANALYSIS, [this] {
    // The statistics are applied in the command's step; their view opens in the pass after it.
    if (CTarvexDoc* doc = GetActiveDocument(); doc && doc->OnCalculateLeq())
      m_viewOwner.OpenWithChange(*doc, ViewSlot::Leq);
  });
  on(ID_READ_MAKER_DB, [this] {
    // What was read is document data: the document's curve view shows it (a view that showed
    // a log or a recording of this document turns to it; from a file list one opens).
    if (CTarvexDoc* doc = GetActiveDocument(); doc && RunReadInstrumentDb(*doc, this)) {
      const std::string point = doc->DbPoint();
      SendAppMessage(this, WM_OPEN_DOC_DATA, -1, reinterpret_cast<AppLParam>(&point));
    }
  });
  // File Save writes only over a file that this program wrote (or asks for a name).
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(CanSaveInPlace(GetActiveDocument())); },
       WxId(ID_FILE_SAVE));
  for (int command : {ID_FILE_SAVE_AS, ID_FILE_CLOSE, ID_WINDOW_NEW,
                      ID_NOISE_ANALYSIS, ID_LEQ_ANALYSIS, ID_READ_MAKER_DB})
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(GetActiveDocument() != nullptr); },
         WxId(command));
  // Commands of the document and of the views that no window of this build handles: disabled,
  // as commands without a handler are. A view that handles one enables it first.
  // Cascade has no counterpart in the tabbed client: disabled rather than doing nothing.
  for (int command : {ID_CURSOR_LOCATE, ID_WINDOW_CASCADE})
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(false); }, WxId(command));
  on(ID_README, [this] { OnReadme(); });
  on(ID_HELP_FILE, [this] { OnHelpFile(); });
  // The commands that open a view or a view library's dialog.
  for (int command : viewregistry::OpenedCommands())
    on(command, [this, command] { viewregistry::RunCommand(*this, command); });
  Bind(wxEVT_DROP_FILES, [](wxDropFilesEvent& e) {
    for (int i = 0; i < e.GetNumberOfFiles(); ++i)
      wxGetApp().OpenDocumentFile(e.GetFiles()[i].utf8_string());
  });
}

wxAuiPaneInfo& CMainFrame::Pane(int pane) { return m_mgr.GetPane(PaneName(pane)); }

bool CMainFrame::IsNamedPaneShown(const char* name) const {
  wxAuiPaneInfo& info = const_cast<wxAuiManager&>(m_mgr).GetPane(name);
  return info.IsOk() && info.IsShown();
}

bool CMainFrame::IsPaneShown(int pane) const { return IsNamedPaneShown(PaneName(pane)); }

bool CMainFrame::IsZoomToolbarShown() const { return IsNamedPaneShown("toolbar4030"); }

namespace {
// Sets a pane's shown state; true when that changed it.
bool SetPaneShown(wxAuiPaneInfo& info, bool show) {
  if (!info.IsOk() || info.IsShown() == show) return false;
  info.Show(show);
  return true;
}
}  // namespace

void CMainFrame::StopPaneManager() { m_mgr.UnInit(); }

// Frozen, so that the windows the pane manager sizes are drawn once, at their new sizes, with the
// window's next frame. A thaw has the property grid select its selected item again with force,
// which makes that item's editor anew, and an editor with a button (a colour's) has the toolkit
// size the window once more. That size is the pane manager's own handler's, which lays out
// unfrozen: the thaw ends there. (The frame's sizes were once handled frozen too: each size then
// thawed, made the editor anew and brought the next size, without end.) A layout asked for
// while one is under way (from its thaw) is not frozen again, for the same reason.
void CMainFrame::LayOutPanes() {
  const bool first = m_layoutsUnderWay == 0;
  ++m_layoutsUnderWay;
  {
    wxWindowUpdateLocker frozen;
    if (first) frozen.Lock(this);
    m_mgr.Update();
  }
  --m_layoutsUnderWay;
}

// The frame is laid out again only when a pane's state changed, once for all of them: a layout
// costs tens of milliseconds, and an open asks for the same layout several times.
void CMainFrame::ShowPane(int pane, bool show, bool focus) {
  wxAuiPaneInfo& info = Pane(pane);
  if (!info.IsOk()) return;
  if (SetPaneShown(info, show)) LayOutPanes();
  if (show && focus && info.window) info.window->SetFocus();
}

bool CMainFrame::SetZoomToolbarShown(bool show) {
  // The playback toolbar goes with the zoom toolbar: both serve the curve view.
  const bool zoom = SetPaneShown(m_mgr.GetPane("toolbar4030"), show);
  const bool play = SetPaneShown(m_mgr.GetPane("toolbar4029"), show);
  return zoom || play;
}

void CMainFrame::ShowZoomToolbar(bool show) {
  if (SetZoomToolbarShown(show)) LayOutPanes();
}

void CMainFrame::RequestPaneLayout(int layout) {
  switch (layout) {
    case PANE_LAYOUT_INSTRUMENTS:
    case PANE_LAYOUT_PROPERTIES:
    case PANE_LAYOUT_NONE:
    case PANE_LAYOUT_PROPERTIES_QUIET:
      break;
    default:
      return;
  }
  m_wantedPaneLayout = layout;
  m_paneLayoutChild = GetActiveChild();
  // In the pass's last stage, before the frame is drawn: no view is painted at the size of the
  // layout before.
  m_layoutFollow.Mark();
}

void CMainFrame::ApplyPaneLayout(bool mayFocus) {
  if (!m_layoutFollow.Marked()) return;
  m_layoutFollow.Unmark();
  LayOutForWish(mayFocus);
}

void CMainFrame::FollowLayoutWish() {
  LayOutForWish(!CModalWindows::AnyOpen() && GetActiveChild() == m_paneLayoutChild.get());
}

void CMainFrame::LayOutForWish(bool mayFocus) {
  // The pane manager lets go of the frame as the frame closes: nothing is left to lay out.
  if (!m_mgr.GetManagedWindow()) return;
  ArrangePanes(m_wantedPaneLayout, mayFocus);
}

void CMainFrame::ArrangePanes(int layout, bool mayFocus) {
  bool instruments = false, properties = false, zoom = false, focus = true;
  switch (layout) {
    case PANE_LAYOUT_INSTRUMENTS:
      instruments = true;
      break;
    case PANE_LAYOUT_PROPERTIES:
      properties = zoom = true;
      break;
    case PANE_LAYOUT_NONE:
      break;
    case PANE_LAYOUT_PROPERTIES_QUIET:
      properties = true;
      focus = false;
      break;
    default:
      return;
  }
  ++m_paneLayoutsApplied;
  bool changed = SetPaneShown(Pane(kPaneInstruments), instruments);
  changed = SetPaneShown(Pane(kPaneProperties), properties) || changed;
  changed = SetZoomToolbarShown(zoom) || changed;
  if (changed) LayOutPanes();
  // A grid filled while its pane was hidden was measured at no size of its own: it is fitted
  // again, and asks for its width, at the size the layout gave it.
  if (changed && properties && m_gridPane) m_gridPane->FitNames();
  wxAuiPaneInfo& shown = Pane(instruments ? kPaneInstruments : kPaneProperties);
  if ((instruments || properties) && focus && mayFocus && shown.IsOk() && shown.window) shown.window->SetFocus();
}

AppResult CMainFrame::OnSetStatusbarInfo(AppWParam pane, AppLParam text) {
  try {
    m_statusCountdown = kStatusCountdownSeconds;
    wxStatusBar* bar = GetStatusBar();
    const auto* str = reinterpret_cast<const std::string*>(text);
    if (bar && str && pane >= 0 && pane < bar->GetFieldsCount()) {
      bar->SetStatusText(wxString::FromUTF8(*str), int(pane));
      FitStatusPane(bar, int(pane));
    }
  } catch (...) {
    ReportException("error: CMainFrame::OnSetStatusbarInfo()");
  }
  return 1;
}

void CMainFrame::ClearStatusPanes() {
  wxStatusBar* bar = GetStatusBar();
  if (!bar) return;
  for (int i = 1; i < bar->GetFieldsCount(); ++i) bar->SetStatusText(wxString(), i);
}

void CMainFrame::onTimer(int timerId) {
  if (timerId != kStatusTimerId) return;
  try {
    if (m_statusCountdown > 0) {
      --m_statusCountdown;
      if (m_statusCountdown == 0 && GetStatusBar()) GetStatusBar()->SetStatusText(Str(57345), 0);
    }
  } catch (const std::exception& e) {
    ReportException(("CMainFrame::onTimer:" + ExceptionText(e)).c_str());
  } catch (...) {
    ReportException("error: CMainFrame::onTimer()");
  }
}

void CMainFrame::OnTheme(int) {
  // Skins have no counterpart here: a theme command only redraws the frame.
  OnSkinChanged();
}

void CMainFrame::OnSkinChanged() {
  Refresh(true);
  if (GetStatusBar()) GetStatusBar()->Refresh(true);
  LayOutPanes();
}

void CMainFrame::SetTheme(int) { Refresh(true); }

std::string CMainFrame::GetStylesFolder() const {
  return (tarvex::os::ProgramFolder() / "Styles").string() + "/";
}

void CMainFrame::OnProperty() {
  try {
    wxAuiPaneInfo& info = Pane(kPaneInstruments);
    if (info.IsOk() && !info.IsShown())
      ShowPane(kPaneInstruments, true);
    else
      ShowPane(kPaneInstruments, false);
  } catch (const std::exception& e) {
    ReportException(("OnProperty:" + ExceptionText(e)).c_str());
  } catch (...) {
    ReportException("error: CMainFrame::OnProperty()");
  }
}

int CMainFrame::SetVolumnControlShow(int volume) {
  try {
    if (!m_volumeSlider) return 0;
    // The bar's pane takes the bar's new size, so that the slider lies inside it when shown.
    auto relayout = [this] {
      m_playBar->Realize();
      m_mgr.GetPane(m_playBar).BestSize(m_playBar->GetBestSize()).MinSize(m_playBar->GetBestSize());
      LayOutPanes();
    };
    if (m_volumeSlider->IsShown()) {
      m_volumeSlider->Hide();
      relayout();
      return m_volumeSlider->GetValue();
    }
    m_volumeSlider->SetValue(volume);
    m_volumeSlider->Show();
    relayout();
    return -1;
  } catch (...) {
    ReportException("error: CMainFrame::SetVolumnControlShow()");
    return 0;
  }
}

void CMainFrame::GetCenterFreNum(int interval, const std::vector<std::string>& names, int& count) {
  count = CountOfferedBands(interval, names);
}

void CMainFrame::ReportException(const char* text) {
  wxMessageBox(wxString::FromUTF8(text), Str(57344), wxOK | wxICON_ERROR, this);
}
