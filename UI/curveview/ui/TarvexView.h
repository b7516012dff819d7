#pragma once
// The level-time curve view: the level logs of an instrument (up to eight level channels),
// WAV recordings (each with one or two channels), or the sample records of the document. What
// it shows (the loaded records, their display copies, events and settings) is its
// CurveViewState (curveview/CurveViewState.h); the window draws that state
// into a picture of its client size on a canvas, puts one overlay (selection, cursor, event
// highlight) onto a copy of that picture, and paints the copy into the window.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "curveview/CurveEdits.h"
#include "curveview/CurveStatistics.h"
#include "curveview/CurveViewState.h"
#include "curveview/MarkedRange.h"
#include "curveview/NoiseViewData.h"
#include "curveview/NoiseZipData.h"
#include "curveview/ui/CurveRead.h"
#include "curveview/ui/CurveViewRules.h"
#include "curveview/ui/TarvexViewSettings.h"
#include "document/NoiseData.h"
#include "import/SavedLog.h"
#include "platform/canvas/Canvas.h"
#include "platform/gui/CanvasPaint.h"
#include "platform/sync/SideBySidePool.h"
#include "shell/View.h"

#include <wx/weakref.h>

class CMainFrame;
class FlashLogDownloadRunner;
class IPlaybackView;
class WavePlayback;
class wxMenu;
class wxTimer;
class EventTip;

class CTarvexView : public CView {
 public:
  CTarvexView();
  ~CTarvexView() override;

  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;
  void OnInitialUpdate() override;
  // The picture shows the data, its events (each marked by its period's background level and
  // read out with its figures) and the settings they are drawn with: a change of the
  // statistics alone leaves it as it is.
  void FollowChange(DocChange what) override {
    if (Touches(what, kDataEventsOrFigures | DocChange::Background)) OnUpdate();
  }
  void OnUpdate();
  // The name of the log or recording shown (or of a log still coming from an instrument into
  // an empty view); empty (the document's title) while the view shows the document's data.
  std::string Caption() const override;

  // ---- Data intake ----
  // The settings a new view starts with (the user's settings file read over the defaults):
  // what a file read for a view still to be made is read against.
  static CurveSettings StartSettings();
  // What an open read aside (curveview/ui/CurveRead.h), taken whole: nothing of what the view
  // showed before stays, and the view draws it. A read that refused its file never gets here.
  void TakeRead(CurveRead read);
  // Save As of the view: its recording or its level channels.
  void OnFileSaveAs();
  // What the saved-log functions take of the view.
  SavedLogView GetSavedLogView();
  // A log read whole from the instrument's flash (path its path on the instrument's disk),
  // shown as one read from its disk.
  bool ShowFlashLogData(const std::string& path, std::array<NoiseData, 8> channels, int instrument);
  // A log that the instrument's disk could not give: read from the instrument's flash.
  void ReadInstrumentFile(const std::string& path, int index);

  // ---- Releasing ----
  // Closes the recordings whose files another program changed since they were opened (their
  // overview workers stopped first), names them in one message and draws what is left. True
  // when one was closed. Asked before each step that reads the recordings anew (zoom, wheel,
  // clicks on the plot) and before a save.
  bool CloseChangedRecordings();
  void FreeLogData();
  void FreeWaveData();
  void FreeEventData();

  // ---- Drawing ----
  void DrawAllCurves();
  void DrawWaveView();
  // The curves of the kind shown (the levels, or the recordings on their own); nothing for
  // another kind.
  void DrawShownCurves();
  void SetEventChannel(int slot);
  void DrawSelectRect();
  void DrawCursorOverlay(int snap);
  void DrawEventHighlight(int slot, int eventNo);
  void DrawPic(tarvex::canvas::Canvas& dc, CTarvexDoc* doc, int left, int top, int right,
               int bottom);
  void RedrawPic();
  void CommitDisplayBitmap();
  // The picture the window shows now (null before the first drawing).
  const tarvex::canvas::Canvas* GetDisplayPicture() const;
  // Sized or given its overviews while it was not shown: its columns and picture are made for
  // its size at its next paint.
  // Whether its picture waits to be made for the view's size (shown, or when it is shown).
  bool WaitsForFit() const;

  // ---- Zoom and navigation ----
  void OnXAxisZoomOut();          // 5040: less time
  void OnXAxisZoomIn();           // 5041: more time
  void OnXAxisSelectedZoomOut();  // 5042
  void OnXAxixZoomReturn();       // 5043
  void OnYAxisZoomOut();          // 5044
  void OnYAxisZoomIn();           // 5045
  void OnMouseWheelAt(int x, int y, int delta, unsigned keys);
  void SetGrafBegin();

  // ---- Mouse ----
  void OnLButtonDownAt(int x, int y, unsigned keys);
  void OnLButtonUpAt(int x, int y);
  void OnLButtonDblClkAt(int x, int y);
  void OnMouseMoveAt(int x, int y, unsigned keys);
  void OnRButtonDownAt(int x, int y);
  // The right-click menu of the document-data picture at a client point (the items its
  // document and the event under the point call for); false when there is none.
  bool BuildDocMenu(int x, int y, wxMenu& menu);
  // The menu's event commands; false for a command that is not one of them.
  bool OnDocMenuCommand(int id);
  // The context menu the view opens at a client point (4063 or 4095); false when none.
  bool BuildContextMenu(int x, int y, wxMenu& popup);
  // The number of the context menu the view opens at a client point: 4063, 4095 or 0.
  int ContextMenuAt(int x, int y) const;
  int GetEventPos(int x, int y) const;
  void MouseOverCtrl(int x, int y);
  void HideEventTip();

  // ---- Events, data edits, statistics and copies ----
  void OnEventRecognize();        // 5050
  void OnCancelEventRecognize();  // 5051
  void OnAddEventMenu();          // 32847
  void OnAddEventMenuTime();      // 32848
  // The add-event release of document-data mode at client x: true when the dialog was shown.
  bool AddEventFromDrag(int x);
  void OnSetSelectedData();       // 5056
  void OnDeleteSelectedData();    // 5057
  void OnUndoEdit();              // 5058
  void OnRestoreOriginal();       // 5059
  void OnSetUnselectedData();     // 5060
  void OnDeleteUnselectedData();  // 5061
  void OnCalculateEvent();        // 5064
  void OnCalculateAllData();      // 5065
  void OnCalculateIntervals();    // 7006
  void OnCopyPicture();           // 5075
  void OnCopySelectedData();      // 5076
  void OnCopySelectedEvents();    // 5078

  // The band rectangle of the whole client area (the minimum drawing size applied).
  BandRect ClientBand() const;
  // The pool for the side-by-side column builds of its copies (the views' pool).
  tarvex::sync::SideBySidePool& SideBySide() { return m_sideBySide; }

  // What the view shows: the state it draws and its input changes (the data, settings,
  // events and play position). Everyone outside the view reads and edits it here.
  CurveViewState& State() { return m_state; }
  // Which of the document's records the picture shows, started over after each read the
  // document took.
  const DocDisplay& DocRange() {
    FollowDoc();
    return m_state.DocRange();
  }
  // The grid's 放大倍数: the picture at the given magnification of the document's records.
  void SetDocLineStep(int magnification);
  const CurveViewState& State() const { return m_state; }
  // The status text of the sample rate shown: the first recording's while the view shows its
  // recordings or logs with them, empty otherwise (the document's data has no recording).
  std::string RecordingRateText() const;
  // Status panes 2 (the time labels) and 3 (the rate) from what the view shows; the view
  // writes them itself whenever it draws its state while it is the active view.
  void WriteStatusPanes();
  // The event and sample the last context menu was opened on (-1 for none).
  int MenuEvent() const { return m_menuEvent; }
  int MenuSample() const { return m_menuSample; }
  // A selection rectangle is being dragged.
  bool RubberBand() const { return m_rubberBand; }
  // What the event tooltip shows; empty while it is hidden.
  const std::string& TipText() const { return m_tipText; }
  // Property-grid rebuilds this view asked for.
  int GridRebuilds() const { return m_gridRebuilds; }
  // How many times the document's data picture has been drawn again for what it shows.
  int DocPictureRedraws() const { return m_docPictureDraws; }
  // How many curve pictures the view has begun (each drawn whole for the size of its time).
  int PicturesBegun() const { return m_picturesBegun; }

  // Octave analysis (menu 4095): runners of the spectrum, a band's time history and the
  // waterfall at 1/X octave, and the menu's popups.
  void RunOctSpectrum(int fraction);
  void RunOctTimeDomain(int fraction);
  void RunOctWaterfall(int fraction);
  void AppendOctaveMenu(wxMenu& menu);

  // Playback (commands 5028-5032, 7003, timer 5200).
  void OnVolume();
  void EndPlayback();
  WavePlayback* Playback() { return m_playback.get(); }


 private:
  // The document's picture range follows the document's last read (before the view's zoom,
  // scroll and fit change it).
  void FollowDoc();
  CurveViewState m_state;
  int m_editGroup = 0;  // the last edit group given out (only grows)
  std::unique_ptr<tarvex::canvas::Canvas> m_curveBitmap;    // all curves
  std::unique_ptr<tarvex::canvas::Canvas> m_displayBitmap;  // curves plus one overlay
  // A display picture not in use, kept so that the next one of its size needs no allocation.
  std::unique_ptr<tarvex::canvas::Canvas> m_spareBitmap;
  // What the window shows, in the form its display takes (painted from the pictures above).
  tarvex::gui::WindowPicture m_windowPicture;
  int m_marginLeft = 30;
  int m_marginTop = 10;
  int m_marginRight = 10;
  int m_marginBottom = 30;
  // The mouse: a selection being dragged, the add-event range, the context menu's target.
  bool m_rubberBand = false;
  int m_selectDone = 0;
  int m_addEventMode = 0;
  wxPoint m_mousePos{0, 0};
  wxPoint m_selAnchor{0, 0};
  wxPoint m_selPoint{0, 0};
  int m_menuEvent = -1;
  int m_menuSample = -1;
  int m_dbViewFlag = 0;
  std::int64_t m_addEventStart = 0;
  std::int64_t m_addEventEnd = 0;
  CMainFrame* m_mainFrame = nullptr;
  int m_gridRebuilds = 0;
  int m_docPictureDraws = 0;
  int m_picturesBegun = 0;
  std::string m_tipText;

  class PlaybackHost;
  void BindPlayback();
  std::unique_ptr<IPlaybackView> m_playbackHost;
  std::unique_ptr<WavePlayback> m_playback;
  std::unique_ptr<wxTimer> m_playTimer;

  void BindHandlers();
  // The commands of events, edits, statistics and copies, and their part of menu 4063.
  void BindEventCommands();
  void AppendEventMenus(wxMenu& popup);
  // Runs one data edit the way every handler runs: a failure shows its text and puts the data
  // back as it was before the command. The curves are redrawn in any case.
  void RunEdit(const char* name, const std::function<bool(CurveEditor&)>& command);
  // The statistics rows of level slot `slot`, each computed and sent to the main window.
  void SendStatisticsRows(int slot, const std::vector<StatisticsRow>& rows);
  void BindOctave();
  void RunOct(int kind, int fraction);
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  // Rebuilds the columns of the curves for the window's size and draws them again.
  void FitToSize();
  void OnContextMenu(wxContextMenuEvent& event);
  void OnUpdateZoom(wxUpdateUIEvent& event);

  // The settings of the drawers.
  CurveViewSettings DrawSettings() const;
  // Makes the curve picture of the client size (or the minimum size) and clears it.
  tarvex::canvas::Canvas& NewCurveBitmap(BandRect& rect);
  // Recreates the display picture as a copy of the curve picture.
  tarvex::canvas::Canvas* NewDisplayBitmap();
  // Shows the display picture (or the curve picture) in the window.
  void ShowPicture();

  // The log open-mode question and the matching recordings of a log.
  // The overviews of a long recording are built on workers, started before its first picture
  // (drawn from part of its samples): they read the exact full-width columns first, which the
  // copies take over on the UI thread (ShowOverviewColumns, the picture drawn again), and then
  // the overviews, taken over when they are done.
  void StartBackgroundOverviews();
  // The exact columns the workers read taken by the copies that still show their first
  // picture of the whole span, and the picture drawn again.
  void ShowOverviewColumns();
  // Takes the overviews over now (an unfinished one is built here, behind the progress
  // display) and redraws the recording's picture when `redraw`, it is shown and it changed.
  void FinishOverviews(bool redraw);
  // The recording's picture drawn again, or when the view is next shown if it is behind
  // another tab.
  void RedrawWave();
  // Stops the overview workers and forgets their work (the recording is being let go).
  void StopOverviews();
  // The takes of TakeRead, one a kind of read.
  void TakeLogRead(CurveLogRead read);
  void TakeRecordingRead(CurveRecordingRead read);
  void TakeFetchRead(const CurveFetchRead& read);
  // The document's sample records (mode kDocData or kDocDataAlt), in place of everything the
  // view showed before.
  void ShowDocData(CurveContent mode);
  // Before the state takes what an open read: the view comes to the front, its overview
  // workers stop and its pictures go. After it: the frame's title follows.
  void BeforeTake();
  void AfterTake();
  void ReportFailure(const char* name, const std::exception* e);
  void SetStatus(int pane, const std::string& text);
  // WriteStatusPanes while this view is the active one.
  void ShowStatusPanes();
  // The first pane's message of a read (a recording's, a log's) goes once the active view no
  // longer shows what that read gave (after the document's data or a close took its place).
  void FollowReadMessage();
  void UpdateGrid();
  // Before a newly opened file's first picture: the main frame's panes and the property grid
  // take what the view shows now (the grid's pane widens to fit it), so that the picture is
  // drawn once, at the size they leave the view.
  void ArrangeFrameBeforePicture(int paneLayout);

  std::unique_ptr<tarvex::canvas::Canvas> m_docPicture;  // document-data picture
  bool m_docPictureWhole = false;  // m_docPicture's last drawing in RedrawPic ran to its end
  std::unique_ptr<FlashLogDownloadRunner> m_flashLogRunner;  // a log read from an instrument's flash
  // The threads that the view's redraw steps share out their copies' column builds to: the
  // application's pool for the views, started before any view opens.
  tarvex::sync::SideBySidePool& m_sideBySide;
  BackgroundOverviews m_overviews;  // keyed by channel (0 left, 1 right)
  int m_overviewRun = 0;            // a worker's notice of an older run is void
  EventTip* m_tip = nullptr;  // made on first use; a child window of the view
  // The state's changes are followed in the pass of follow-ups; the curves are drawn again then
  // when one of them changed the picture.
  void FollowStateChange();
  bool m_pictureChanged = false;
  FollowUp m_stateFollow{FollowStage::ViewsFollow, [this] { FollowStateChange(); }};
  // The size the columns and the picture were made for (none: they wait for the next paint, as
  // a view given its exact picture while behind another tab does). A view that is sized fits
  // them to its size in the pass of follow-ups, or in its paint when that comes first; a view
  // behind another tab in its next paint.
  wxSize m_fittedSize;
  void FollowSize();
  // The columns and the picture were made for the size the view has now.
  void FittedNow();
  FollowUp m_fitFollow{FollowStage::ViewsFollow, [this] { FollowSize(); }};
};

