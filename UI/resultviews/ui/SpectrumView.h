#pragma once
// The spectrum view: one octave-analysis result (band spectrum, a band's time history or a
// waterfall) in its own child window. The state and the pictures are the toolkit-free
// spectrum::SpectrumState; this window forwards its mouse, size and command events to it and
// blits its pictures.
#include <memory>
#include <optional>

#include "platform/canvas/Canvas.h"
#include "platform/gui/AppMessage.h"
#include "gridcontent/GridSource.h"
#include "gridcontent/SpectrumGrid.h"
#include "resultviews/SpectrumPicture.h"
#include "resultviews/WaterfallWorker.h"
#include "shell/View.h"

class SpectrumView : public CView, public IGridSource {
 public:
  ~SpectrumView() override;
  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;
  void OnInitialUpdate() override;
  void OnActivateView(bool activate) override;

  // Message 5067: takes a copy of the result.
  AppResult OnOctResult(const OctResult* result);
  // Redraw kinds 1, 2 and 3 (the property grid calls the first two after an edit).
  void DrawSpectrum() { Redraw(); }
  void DrawTimeDomain() { Redraw(); }
  void DrawWaterfall() { Redraw(); }

  // The view-properties grid: the colours of the kind and which bars are shown.
  void BuildGridContent(GridContent& content) override;
  GridEditResult ApplyGridEdit(const GridEdit& edit) override;

  void OnCopyGraph();
  void OnCopyData();
  // The last complete picture (none before the first drawing).
  const tarvex::canvas::Canvas* GetPicture() const { return m_picture ? &*m_picture : nullptr; }
  // The picture the window shows now: the overlay when there is one.
  const tarvex::canvas::Canvas* GetShownPicture() const {
    return m_overlay ? &*m_overlay : GetPicture();
  }

  // A waterfall whose picture for the current data and size is still being drawn (the window
  // shows the previous picture, or a white ground, meanwhile).
  bool IsDrawingWaterfall() const { return m_state.Result().kind == 3 && !m_state.HasWaterfallImage(); }

  const spectrum::SpectrumState& State() const { return m_state; }
  // How many results the view has been sent.
  int ResultCount() const { return m_resultCount; }

 private:
  spectrum::SpectrumState m_state;
  int m_resultCount = 0;
  // Draws the picture of the state (and its overlay) and shows it.
  void Redraw();
  void DrawPicture();
  // Drops the picture: the next paint draws it.
  void Invalidate();
  void UpdateOverlay();
  void OnPaint(wxPaintEvent& event);
  void SetStatus(int pane, const std::string& text);
  void SetCaption();

  // Hands the waterfall's rows to the worker that draws them, unless it has them already.
  void StartWaterfall();
  void OnWaterfallDrawn(AppMessageEvent& event);

  std::optional<tarvex::canvas::Canvas> m_picture;
  std::optional<tarvex::canvas::Canvas> m_overlay;
  // The waterfall's rows are drawn off the UI thread; the picture comes back as a posted
  // message to this window's handle.
  AppMessageTarget m_target;
  std::unique_ptr<spectrum::WaterfallWorker> m_worker;
  std::uint64_t m_requestedGeneration = 0;
};
