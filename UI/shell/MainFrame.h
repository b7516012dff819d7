#pragma once
// The program's one top-level window: a tabbed MDI frame with the menu bar, the toolbars, the
// status bar and the two docking panes (instruments, view properties). It opens views for the
// active document and forwards the program's messages to them.
#include <wx/aui/aui.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/AppMessage.h"
#include "gridcontent/GridContent.h"
#include "shell/DocViewOwner.h"
#include "shell/FollowUps.h"
#include "shell/HandedOverFile.h"
#include "shell/ShellDoc.h"

class CChildFrame;
class CFileDisplayView;
class CMySetupGrid;
class CView;
class wxSlider;

class CMainFrame : public wxAuiMDIParentFrame, private IResultViewOpener {
 public:
  static constexpr int kStatusTimerId = 8001;
  static constexpr int kStatusCountdownSeconds = 20;
  static constexpr int kPaneInstruments = 100;
  static constexpr int kPaneProperties = 101;

  CMainFrame();
  ~CMainFrame() override;

  // Creates the window and builds its bars and panes (the frame's OnCreate). False when a step
  // that must succeed fails; the window is then destroyed, never left half built.
  bool LoadFrame();
  // The period of the status countdown's tick (one second unless changed here).
  void SetStatusTimerPeriod(int ms);

  // ---- Panes, status bar, themes ---------------------------------------------------------
  // The panes are wanted as layout (a PANE_LAYOUT_* value; another is ignored). The frame
  // keeps the latest wish and lays itself out once for all the wishes made before the pass of
  // follow-ups, in its last stage: several views that each ask (an open, an activation) cost
  // one layout, the last one's.
  void RequestPaneLayout(int layout);
  // The waiting wish is carried out now (nothing when none waits): for a caller that must
  // see the final layout before it goes on (a view that is drawn at its final size). Without
  // mayFocus the focus stays where it is.
  void ApplyPaneLayout(bool mayFocus = true);
  // How many wishes were carried out (each one a layout of the panes at most).
  int PaneLayoutsApplied() const { return m_paneLayoutsApplied; }
  AppResult OnSetStatusbarInfo(AppWParam pane, AppLParam text);
  void ClearStatusPanes();
  void onTimer(int timerId);
  void OnTheme(int command);
  void OnSkinChanged();
  void SetTheme(int theme);
  std::string GetStylesFolder() const;
  void OnProperty();
  int SetVolumnControlShow(int volume);
  static void GetCenterFreNum(int interval, const std::vector<std::string>& names, int& count);
  // The open modes of instrument logs from the "Open Mode(打开方式)" section of ini.
  static void ReadOpenModes(const std::filesystem::path& ini, int& skipDialog, int& openWav);
  // The status text of a sampling rate: "fs=%dHz" below 1000, else "fs=%dkHz" (whole kHz).
  static std::string FormatSampleRate(int rate);
  // File Save and File Save As of the active document (the document writes the file).
  void OnFileSave(bool askForName);
  // File Open: the file dialog, then OpenMeasurementFile.
  void OnFileOpen();
  // Opens a log or a recording in a curve view of the active document (after the instrument
  // dialog for a recording); any other file is read into the active document (a new one when
  // there is none), which refuses with a message what it cannot read. False only when there
  // is no document to read into.
  // held: what the file is known to hold (a file the desktop handed over), which takes the
  // place of its name; Other: the name tells.
  bool OpenMeasurementFile(const std::string& path,
                           tarvex::shell::HeldContent held = tarvex::shell::HeldContent::Other);
  static const char* const kOpenFilter;
  // Whether File Save may write doc without asking: it has no file yet, or its file is one that
  // this program wrote.
  bool CanSaveInPlace(const CTarvexDoc* doc) const;
  // The view-properties grid is filled for view in the grid stage of the pass of follow-ups;
  // null means the active view (the active child frame's view then), so the grid shows current
  // values again after a document change. The asks made before the pass are one fill, for the
  // last one's view.
  void UpdatePropertyGridContent(CView* view);
  // Whether a fill for view (null: the active view) waits for the pass.
  bool GridFillAsked(CView* view) const;
  // The same at once: for a caller that must see what the fill does to the frame (the grid's
  // pane widens to fit it) before it goes on. The fill asked for before is this one.
  void UpdatePropertyGridContentNow(CView* view);
  // UpdatePropertyGridContent for the active view.
  void UpdatePropertyGridContentLater() { UpdatePropertyGridContent(nullptr); }
  // How many times the grid was filled.
  int GridFills() const { return m_gridFills; }
  // Empties the grid and forgets its view (the view is going).
  void ClearPropertyGrid();
  // Applies an edit made in the grid to the view it was filled for. Returns 0.
  AppResult OnGridNotify(int code, const GridEdit& edit);
  CView* GetGridView() const { return m_gridView; }
  CMySetupGrid* GetGridPane() const { return m_gridPane; }

  // ---- Views and messages ------------------------------------------------------------------
  // The owner of the documents' views: the openers register the views they open with it.
  CDocViewOwner& ViewOwner() { return m_viewOwner; }
  const CDocViewOwner& ViewOwner() const { return m_viewOwner; }
  // The views of the view libraries open through their openers (shell/ViewRegistry.h).
  AppResult OpenInstrumentWindow(unsigned message, AppWParam wParam, AppLParam lParam);
  void FindFileListView(CFileDisplayView*& freeView, CFileDisplayView*& matchingView,
                        AppWParam wParam, int instrument);

  // The document's requests (its main-frame services), passed to the views' openers.
  void ShowEventDetailView(int n);
  void ShowOctView(int a, int b);
  void OnLogOpenMode();
  void OnReadme();
  void OnHelpFile();

  // ---- Frames ----------------------------------------------------------------------------
  CChildFrame* GetActiveChildFrame() const;
  CTarvexDoc* GetActiveDocument() const;
  // The active child's document; with no active child, File New runs first.
  CTarvexDoc* FindActiveDocument();
  void ActivateChild(CChildFrame* frame);
  void UpdateFrameTitle();
  // Sets the caption of page's tab. The tab is drawn with the window's next frame, never at
  // once; false when page is no tab of the frame.
  bool SetTabCaption(wxWindow* page, const wxString& caption);
  // A first instance's answer to a second start: come to the front, open what it was given.
  void ActivateInstance(const std::vector<std::string>& args);
  // A new frame of template templateNumber for doc, updated and made the active one.
  CChildFrame* CreateViewFrame(int templateNumber, CTarvexDoc* doc);
  void ShowPane(int pane, bool show, bool focus = true);
  void ShowZoomToolbar(bool show);
  wxAuiPaneInfo& Pane(int pane);

  AppHandle GetAppHandle() const { return m_target.GetHandle(); }
  const std::filesystem::path& GetTempFolder() const { return m_tempFolder; }
  int GetStatusCountdown() const { return m_statusCountdown; }
  bool IsPaneShown(int pane) const;
  bool IsZoomToolbarShown() const;
  wxAuiManager& GetPaneManager() { return m_mgr; }
  wxAuiToolBar* GetPlayBar() const { return m_playBar; }
  wxAuiToolBar* GetZoomBar() const { return m_zoomBar; }
  wxAuiToolBar* GetStandardBar() const { return m_standardBar; }
  // The desktop theme's icon name for a toolbar command ("" when it has none) and the icon
  // itself (invalid when the theme lacks it).
  static const char* ToolIconName(int command);
  static wxBitmap ToolIcon(int command);
  wxSlider* GetVolumeSlider() const { return m_volumeSlider; }
  int GetActivateInstanceCount() const { return m_activateCount; }

  // Open modes of instrument logs (init.ini "Open Mode(打开方式)"), the program's for every
  // curve view: the open-mode dialog is not shown, and the matching WAV recordings open with
  // a log.
  bool SkipsLogOpenDialog() const { return m_skipDialog != 0; }
  bool OpensLogRecordings() const { return m_openWav != 0; }
  // What the user chose in the open-mode dialog.
  void ChooseLogOpenMode(bool openRecordings, bool skipDialog) {
    m_openWav = openRecordings ? 1 : 0;
    m_skipDialog = skipDialog ? 1 : 0;
  }

 protected:
  // Builds the bars and panes; an exception or false fails LoadFrame.
  virtual bool OnCreate();
  // The tabbed client: the toolkit's own, but a caption set on it is drawn with the next frame.
  wxAuiMDIClientWindow* OnCreateClient() override;

 private:
  // The owner's openings: the result view of slot for doc (the active document).
  CTarvexDoc* ActiveDocument() const override { return GetActiveDocument(); }
  void OpenResultView(CTarvexDoc& doc, ViewSlot slot) override;
  void GridContentChanged() override { UpdatePropertyGridContent(nullptr); }
  // Fills the grid for view (null: the active view); for the view it was asked for last, in the
  // grid stage of the pass (the active view when that one went since).
  void FillPropertyGrid(CView* view);
  void FillAskedPropertyGrid();
  // Lays the panes out for the latest wish; in the pass, the focus moves only when no dialog or
  // menu opened since the wish and the tab active then still is.
  void LayOutForWish(bool mayFocus);
  void FollowLayoutWish();

  int m_skipDialog = 0;  // 1: do not ask with the log open-mode dialog
  int m_openWav = 0;     // 1: also open the matching WAV recordings
  void BindMessages();
  void BindCommands();
  // Lays out the bars and panes again, the frame frozen through the layout.
  void LayOutPanes();
  // Lets the pane manager go.
  void StopPaneManager();
  // Shows and hides the panes and bars as layout has them and lays the frame out when that
  // changed them (the focus goes to the pane shown, unless the layout is a quiet one or
  // mayFocus is false).
  void ArrangePanes(int layout, bool mayFocus = true);
  // Sets the zoom and playback toolbars' shown state without laying out; true when changed.
  bool SetZoomToolbarShown(bool show);
  bool IsNamedPaneShown(const char* name) const;
  void ShowPrivateFile(const char* name);
  void ReportException(const char* handler);
  // Widens the dock of the view-properties pane to width (the pane's own), at most a third of
  // the frame, until the user has sized the dock.
  void FitGridPaneWidth(int width);

  wxAuiManager m_mgr;
  AppMessageTarget m_target;
  wxWindow* m_instrumentPane = nullptr;
  CMySetupGrid* m_gridPane = nullptr;
  GridRebuild m_gridRebuild;
  wxAuiToolBar* m_standardBar = nullptr;
  wxAuiToolBar* m_zoomBar = nullptr;
  wxAuiToolBar* m_playBar = nullptr;
  wxSlider* m_volumeSlider = nullptr;
  wxTimer m_timer;
  CView* m_gridView = nullptr;
  int m_gridDockWidth = 0;              // the grid's dock width as last set or seen (0: not yet)
  wxWeakRef<wxWindow> m_gridFillView;  // the view the next fill is for; null for the active view
  int m_gridFills = 0;
  int m_statusCountdown = 0;
  int m_activateCount = 0;
  int m_wantedPaneLayout = 0;          // the latest wish
  wxWeakRef<wxWindow> m_paneLayoutChild;  // the active tab when the latest wish came
  int m_paneLayoutsApplied = 0;
  int m_layoutsUnderWay = 0;  // LayOutPanes calls under way, their thaws included
  std::filesystem::path m_tempFolder;
  std::set<std::string> m_writtenFiles;  // files that File Save or Save As wrote
  // Declared last: the owner and the followers go first, while the frame is whole.
  CDocViewOwner m_viewOwner{this};
  FollowUp m_gridFollow{FollowStage::Grid, [this] { FillAskedPropertyGrid(); }};
  FollowUp m_layoutFollow{FollowStage::Layout, [this] { FollowLayoutWish(); }};
};
