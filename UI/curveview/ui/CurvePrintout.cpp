/*
 * Turns a canvas into a wxImage and prints or previews it as a single page. PrintCurvePicture
 * makes the printout, wxWidgets calls back OnPrintPage to scale and draw it, and the settings of a
 * successful print are stored in SharedPrintData for the next call.
 */
#include "curveview/ui/CurvePrintout.h"

#include <wx/dcmemory.h>
#include <wx/printdlg.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "platform/canvas/Canvas.h"

namespace {

// The printer settings of this run of the program: a choice made in one print dialog is the
// default of the next.
wxPrintData& SharedPrintData() {
  static wxPrintData data;
  return data;
}

wxImage ToImage(const tarvex::canvas::Canvas& picture) {
  const int w = picture.Width();
  const int h = picture.Height();
  // false skips clearing the pixels, as CopyRgbAlpha is handed the whole buffer, 3 bytes per
  // pixel.
  wxImage image(w, h, false);
  picture.CopyRgbAlpha(std::span<std::uint8_t>(image.GetData(), std::size_t(w) * h * 3));
  return image;
}

}  // namespace

CurvePrintout::CurvePrintout(const tarvex::canvas::Canvas& picture, const wxString& title)
    : wxPrintout(title), m_image(ToImage(picture)) {}

void CurvePrintout::GetPageInfo(int* minPage, int* maxPage, int* selFrom, int* selTo) {
  *minPage = *maxPage = *selFrom = *selTo = 1;
}

bool CurvePrintout::OnPrintPage(int page) {
  wxDC* dc = GetDC();
  if (page != 1 || !dc || !m_image.IsOk()) return false;
  const wxSize size(m_image.GetWidth(), m_image.GetHeight());
  // Scale to the printable part of the page (either orientation), proportions kept.
  FitThisSizeToPage(size);
  // Read only after the fit, which changes the scale and so the logical units. An area 1000 wide
  // and a picture 800 wide give a left margin of 100.
  const wxRect area = GetLogicalPageRect();
  const int x = area.x + std::max(0, (area.width - size.x) / 2);
  const int y = area.y + std::max(0, (area.height - size.y) / 2);
  m_placed = wxRect(wxPoint(x, y), size);
  dc->DrawBitmap(wxBitmap(m_image), x, y, false);
  return true;
}

bool PrintCurvePicture(wxWindow* parent, const tarvex::canvas::Canvas* picture, const wxString& title,
                       CurvePrintKind kind) {
  if (!picture || !picture->IsValid()) return false;
  wxPrintDialogData data(SharedPrintData());
  if (kind == CurvePrintKind::Preview) {
    // The preview takes ownership of both printouts, one to show and one to print from its window,
    // so deleting it frees them. Each holds its own pixels, so the canvas need not outlive the
    // preview.
    auto* preview = new wxPrintPreview(new CurvePrintout(*picture, title), new CurvePrintout(*picture, title), &data);
    if (!preview->IsOk()) {
      delete preview;
      return false;
    }
    wxWindow* top = wxGetTopLevelParent(parent);
    auto* frame = new wxPreviewFrame(preview, top, title, wxDefaultPosition, wxSize(900, 700));
    frame->Centre();
    frame->Initialize();
    frame->Show();
    return true;
  }
  wxPrinter printer(&data);
  CurvePrintout printout(*picture, title);
  const bool printed = printer.Print(parent, &printout, kind == CurvePrintKind::Dialog);
  // A cancelled or failed print leaves the stored settings alone.
  if (printed) SharedPrintData() = printer.GetPrintDialogData().GetPrintData();
  return printed;
}
