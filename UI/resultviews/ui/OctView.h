#pragma once
// The band levels of one sample as bars, or of one event's samples as receding spectra, with a
// mouse readout. Two keys tell what it shows; it leaves the document's list when destroyed.
#include <optional>

#include "platform/canvas/Canvas.h"
#include "resultviews/OctPicture.h"
#include "shell/View.h"

class COctView : public CView, public IOctView {
 public:
  ~COctView() override;
  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;
  void OnInitialUpdate() override;
  int GetKey1() const override { return m_keyA; }
  int GetKey2() const override { return m_keyB; }
  void DestroyFrame() override { CView::DestroyFrame(); }
  void OnDocumentChange(DocChange what) override { CView::OnDocumentChange(what); }

  void OnCopyGraph();
  void OnCopyData();
  // The grid shown or hidden: the whole picture is drawn again.
  void OnToggleGrid();
  // The picture as the view draws it (without the readout).
  tarvex::canvas::Canvas RenderPicture();
  const octview::Layout& GetLayout() const { return m_layout; }
  bool IsGridShown() const { return m_grid; }

  // What the view shows: an event (three-dimensional picture) or a sample (two-dimensional).
  void SetKeys(int event, int sample) {
    m_keyA = event;
    m_keyB = sample;
  }

 protected:
  void FollowChange(DocChange what) override;

 private:
  int m_keyA = -1;
  int m_keyB = -1;
  octview::Keys Keys() const { return {m_keyA, m_keyB}; }
  void SetCaption();
  void OnPaint(wxPaintEvent& event);

  octview::Layout m_layout;
  octview::Axis m_axis;
  std::optional<tarvex::canvas::Canvas> m_overlay;
  bool m_grid = true;
};
