#pragma once
// One event sample by sample: the chart on the left half, the sample list on the right half.
// It leaves the document's detail-view list when it is destroyed.
#include <wx/listctrl.h>

#include <optional>

#include "platform/canvas/Canvas.h"
#include "platform/gui/CanvasPaint.h"
#include "shell/View.h"

class CEventDetailView : public CView {
 public:
  ~CEventDetailView() override;
  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;
  void OnInitialUpdate() override;

  void UpdataList();
  void OnMenuExportBitmap();
  void OnMenuExportTxt();
  void OnMenuExportExcel();
  // The chart as the view shows it (half the client width, the client height).
  tarvex::canvas::Canvas RenderChart();

  wxListCtrl* GetList() const { return m_list; }
  // The event the view shows (-1 none yet), and the chart cursor's sample.
  int EventIndex() const { return m_eventIndex; }
  void SetEventIndex(int event) { m_eventIndex = event; }
  int Cursor() const { return m_cursor; }

 protected:
  void FollowChange(DocChange what) override;

 private:
  int m_eventIndex = -1;
  int m_cursor = 0;
  void OnSelectionChanged();
  void OnPaint(wxPaintEvent& event);
  void PlaceControls();

  wxListCtrl* m_list = nullptr;
  // The chart as last drawn, with the event, cursor and size it was drawn for: the paints that
  // a layout brings (several in a row) show it again instead of drawing and converting it each
  // time. Dropped when the document changes. Painted as it is, with no conversion to a bitmap of
  // the toolkit's.
  std::optional<tarvex::canvas::Canvas> m_picture;
  // The window's picture: a paint copies only the area to be painted into it.
  tarvex::gui::WindowPicture m_windowPicture;
  int m_pictureEvent = -1, m_pictureCursor = -1;
};
