#include "platform/report/ui/ReportViewerCtrl.h"
#include "platform/gui/FileDialogs.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/print.h>
#include <wx/sizer.h>

#include <cmath>
#include <vector>

namespace tarvex::report {

namespace {

constexpr double kScreenScale = 96.0 / 72.0;  // pixels per point on screen
constexpr double kPrintScale = 150.0 / 72.0;  // pixels per point of a printed page
constexpr int kGap = 12;                      // around and between pages, pixels
constexpr int kMenuPrint = wxID_HIGHEST + 701;
constexpr int kMenuPdf = wxID_HIGHEST + 702;

wxBitmap ToBitmap(const canvas::Canvas& page) {
  wxImage image(page.Width(), page.Height(), false);
  page.CopyRgbAlpha({image.GetData(), std::size_t(page.Width()) * page.Height() * 3});
  return wxBitmap(image);
}

// Pages at printer resolution, each scaled onto the paper.
class ReportPrintout : public wxPrintout {
 public:
  explicit ReportPrintout(const ReportPages& pages)
      : wxPrintout(wxString::FromUTF8("报表")), m_pages(pages) {}

  bool HasPage(int page) override { return page >= 1 && page <= Count(); }
  void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
    *minPage = 1;
    *maxPage = Count();
    *from = 1;
    *to = Count();
  }
  bool OnPrintPage(int page) override {
    wxDC* dc = GetDC();
    if (!dc || !HasPage(page)) return false;
    const canvas::Canvas picture = RenderReportPage(m_pages, std::size_t(page - 1), kPrintScale);
    FitThisSizeToPaper(wxSize(picture.Width(), picture.Height()));
    dc->DrawBitmap(ToBitmap(picture), 0, 0);
    return true;
  }

 private:
  int Count() const { return int(m_pages.pages.size()); }
  const ReportPages& m_pages;
};

}  // namespace

// The scrolled area that shows the pages.
class ReportViewerCtrl::PageArea : public wxScrolledWindow {
 public:
  explicit PageArea(ReportViewerCtrl* owner)
      : wxScrolledWindow(owner, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                         wxHSCROLL | wxVSCROLL | wxBORDER_SUNKEN),
        m_owner(owner) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetScrollRate(10, 10);
    Bind(wxEVT_PAINT, &PageArea::OnPaint, this);
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
      wxMenu menu;
      menu.Append(kMenuPrint, wxString::FromUTF8("打印..."));
      menu.Append(kMenuPdf, wxString::FromUTF8("保存为PDF..."));
      const bool any = !m_owner->Pages().pages.empty();
      menu.Enable(kMenuPrint, any);
      menu.Enable(kMenuPdf, any);
      PopupMenu(&menu);
    });
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_owner->OnPrint(); }, kMenuPrint);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_owner->OnSavePdf(); }, kMenuPdf);
  }

  void Reload() {
    m_bitmaps.assign(m_owner->Pages().pages.size(), wxBitmap());
    const ReportPages& pages = m_owner->Pages();
    m_pageWidth = int(std::lround(pages.width * kScreenScale));
    m_pageHeight = int(std::lround(pages.height * kScreenScale));
    const int count = int(pages.pages.size());
    SetVirtualSize(m_pageWidth + 2 * kGap, count * (m_pageHeight + kGap) + kGap);
    Refresh();
  }

 private:
  void OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    DoPrepareDC(dc);
    dc.SetBackground(wxBrush(wxColour(128, 128, 128)));
    dc.Clear();
    const ReportPages& pages = m_owner->Pages();
    int viewX = 0, viewY = 0;
    GetViewStart(&viewX, &viewY);
    int unitX = 1, unitY = 1;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    const int top = viewY * unitY;
    const int bottom = top + GetClientSize().GetHeight();
    const int x = std::max(kGap, (GetClientSize().GetWidth() - m_pageWidth) / 2);
    for (std::size_t i = 0; i < pages.pages.size(); ++i) {
      const int y = kGap + int(i) * (m_pageHeight + kGap);
      if (y > bottom || y + m_pageHeight < top) continue;
      if (!m_bitmaps[i].IsOk()) m_bitmaps[i] = ToBitmap(RenderReportPage(pages, i, kScreenScale));
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(wxColour(64, 64, 64)));
      dc.DrawRectangle(x + 3, y + 3, m_pageWidth, m_pageHeight);
      dc.DrawBitmap(m_bitmaps[i], x, y);
    }
  }

  ReportViewerCtrl* m_owner;
  std::vector<wxBitmap> m_bitmaps;
  int m_pageWidth = 0;
  int m_pageHeight = 0;
};

ReportViewerCtrl::ReportViewerCtrl(wxWindow* parent, wxWindowID id) : wxPanel(parent, id) {
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  m_print = new wxButton(this, wxID_ANY, wxString::FromUTF8("打印..."));
  m_pdf = new wxButton(this, wxID_ANY, wxString::FromUTF8("保存为PDF..."));
  buttons->Add(m_print, 0, wxALL, 2);
  buttons->Add(m_pdf, 0, wxALL, 2);
  m_area = new PageArea(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(buttons, 0);
  sizer->Add(m_area, 1, wxEXPAND);
  SetSizer(sizer);
  m_print->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrint(); });
  m_pdf->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSavePdf(); });
  m_print->Disable();
  m_pdf->Disable();
}

ReportViewerCtrl::~ReportViewerCtrl() { ReleaseViewer(); }

void ReportViewerCtrl::SetViewer(std::shared_ptr<ReportViewer> viewer) {
  ReleaseViewer();
  m_viewer = std::move(viewer);
  if (m_viewer) m_viewer->SetChangedCallback([this] { Reload(); });
  Reload();
}

void ReportViewerCtrl::ReleaseViewer() {
  if (m_viewer) m_viewer->SetChangedCallback({});
  m_viewer.reset();
}

void ReportViewerCtrl::Reload() {
  const Report* report = m_viewer ? m_viewer->ShownReport() : nullptr;
  m_pages = report ? LayoutReport(*report) : ReportPages();
  m_print->Enable(!m_pages.pages.empty());
  m_pdf->Enable(!m_pages.pages.empty());
  m_area->Reload();
}

bool ReportViewerCtrl::SavePdf(const std::string& path, std::string& error) const {
  if (m_pages.pages.empty()) {
    error = "没有可保存的报表";
    return false;
  }
  return SaveReportPdf(m_pages, path, error);
}

bool ReportViewerCtrl::Print() {
  if (m_pages.pages.empty()) return false;
  wxPrinter printer;
  ReportPrintout printout(m_pages);
  return printer.Print(this, &printout, true);
}

void ReportViewerCtrl::OnSavePdf() {
  if (m_pages.pages.empty()) return;
  std::string path;
  if (m_askPdfPath) {
    path = m_askPdfPath(m_pdfDefaultName);
  } else {
    wxFileDialog dialog(this, wxString::FromUTF8("保存为PDF"), wxEmptyString,
                        wxString::FromUTF8(m_pdfDefaultName + ".pdf"),
                        wxString::FromUTF8("PDF 文件(*.pdf)|*.pdf"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (tarvex::gui::ShowFileDialog(dialog) == wxID_OK) path = dialog.GetPath().utf8_string();
  }
  if (path.empty()) return;
  std::string error;
  if (!SavePdf(path, error)) {
    if (m_reportError) m_reportError(error);
    else wxMessageBox(wxString::FromUTF8(error), wxString::FromUTF8("操作提示"), wxOK | wxICON_ERROR);
  }
}

void ReportViewerCtrl::OnPrint() {
  if (m_pages.pages.empty()) return;
  if (!Print() && wxPrinter::GetLastError() == wxPRINTER_ERROR) {
    const std::string error = "打印失败";
    if (m_reportError) m_reportError(error);
    else wxMessageBox(wxString::FromUTF8(error), wxString::FromUTF8("操作提示"), wxOK | wxICON_ERROR);
  }
}

}  // namespace tarvex::report
