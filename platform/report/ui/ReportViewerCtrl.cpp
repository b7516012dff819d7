/*
 * Shows the pages of a viewer's report in a scrolled area and sends the same pages to a PDF file
 * or the printer. A change in the viewer calls Reload, which lays the report out anew into
 * m_pages; painting, saving and printing all read that one copy. PageArea turns a page into a
 * bitmap when it first comes into view, while GTK's print operation has DrawPrintedPage draw it as
 * vectors. The viewer's callback points back at this control, so it is taken off before the
 * control or the viewer link goes away.
 */
#include "platform/report/ui/ReportViewerCtrl.h"
#include "platform/gui/FileDialogs.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvex::report {

namespace {

// An A4 landscape page of 842 by 595 points becomes 1123 by 794 pixels.
constexpr double kScreenScale = 96.0 / 72.0;  // pixels per point on screen
constexpr int kGap = 12;                      // around and between pages, pixels
// Counted from wxID_HIGHEST to stay clear of the library's own ids.
constexpr int kMenuPrint = wxID_HIGHEST + 701;
constexpr int kMenuPdf = wxID_HIGHEST + 702;

wxBitmap ToBitmap(const canvas::Canvas& page) {
  wxImage image(page.Width(), page.Height(), false);
  // Three bytes per pixel; the cast comes first so that the product is worked out in size_t and
  // not in int.
  page.CopyRgbAlpha({image.GetData(), std::size_t(page.Width()) * page.Height() * 3});
  return wxBitmap(image);
}

// The print settings that the user chose last time (printer, copies), kept for the next print.
GtkPrintSettings*& LastPrintSettings() {
  // Shared by all the viewer controls of the process. It is null until a print from the dialog has
  // gone through, and then owns one reference.
  static GtkPrintSettings* settings = nullptr;
  return settings;
}

// The page setup of the report: its orientation, on the standard paper of its size when there
// is one (within a millimetre), else on paper of its own size.
GtkPageSetup* ReportPageSetup(const ReportPages& pages) {
  // GTK lists paper sizes upright, so the short side is compared with the width, and the
  // orientation is set apart from the paper.
  const bool landscape = pages.width > pages.height;
  const double shortSide = std::min(pages.width, pages.height);
  const double longSide = std::max(pages.width, pages.height);
  GtkPaperSize* paper = nullptr;
  GList* sizes = gtk_paper_size_get_paper_sizes(FALSE);
  // Runs on after a match because each entry has to be freed; the match is kept as a copy for that
  // reason.
  for (GList* p = sizes; p; p = p->next) {
    auto* size = static_cast<GtkPaperSize*>(p->data);
    if (!paper && std::abs(gtk_paper_size_get_width(size, GTK_UNIT_POINTS) - shortSide) < 3 &&
        std::abs(gtk_paper_size_get_height(size, GTK_UNIT_POINTS) - longSide) < 3)
      paper = gtk_paper_size_copy(size);
    gtk_paper_size_free(size);
  }
  g_list_free(sizes);
  if (!paper)
    paper = gtk_paper_size_new_custom("tarvex-report", "报表", shortSide, longSide, GTK_UNIT_POINTS);
  // The caller owns the returned setup and has to unref it. The setup keeps its own copy of the
  // paper, which is why that is freed below.
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_paper_size_and_default_margins(setup, paper);
  gtk_page_setup_set_orientation(setup, landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE
                                                  : GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_paper_size_free(paper);
  return setup;
}

// One page onto the printer's page, in points, scaled to fit the paper and centred on it: the
// same vector drawing as the PDF file, text as text.
void DrawPrintedPage(GtkPrintOperation*, GtkPrintContext* context, gint page, gpointer data) {
  const ReportPages& pages = *static_cast<const ReportPages*>(data);
  // Guards the index and the two divisions below against an empty layout.
  if (page < 0 || std::size_t(page) >= pages.pages.size() || pages.width <= 0 || pages.height <= 0)
    return;
  cairo_t* cr = gtk_print_context_get_cairo_context(context);
  const double width = gtk_print_context_get_width(context);
  const double height = gtk_print_context_get_height(context);
  // The smaller ratio keeps the whole page on the paper: 800 by 600 on 400 by 400 gives min(0.5,
  // 0.67) = 0.5, then offsets of 0 and (400 - 300) / 2 = 50.
  const double scale = std::min(width / pages.width, height / pages.height);
  cairo_save(cr);
  // The shift comes before the scaling, so the offsets are in paper points and are not scaled
  // themselves.
  cairo_translate(cr, (width - pages.width * scale) / 2, (height - pages.height * scale) / 2);
  cairo_scale(cr, scale, scale);
  DrawReportPage(cr, pages, std::size_t(page));
  cairo_restore(cr);
}

}  // namespace

// The scrolled area that shows the pages.
class ReportViewerCtrl::PageArea : public wxScrolledWindow {
 public:
  explicit PageArea(ReportViewerCtrl* owner)
      : wxScrolledWindow(owner, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                         wxHSCROLL | wxVSCROLL | wxBORDER_SUNKEN),
        m_owner(owner) {
    // wxAutoBufferedPaintDC requires this style; OnPaint then has to fill the background itself.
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
    // PopupMenu sends the chosen command to this window, so the handlers are bound here.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_owner->OnPrint(); }, kMenuPrint);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_owner->OnSavePdf(); }, kMenuPdf);
  }

  void Reload() {
    // Gives each page an empty bitmap, which drops the old pictures and leaves the drawing to
    // OnPaint. The count must match the pages, because OnPaint uses one index for both.
    m_bitmaps.assign(m_owner->Pages().pages.size(), wxBitmap());
    const ReportPages& pages = m_owner->Pages();
    m_pageWidth = int(std::lround(pages.width * kScreenScale));
    m_pageHeight = int(std::lround(pages.height * kScreenScale));
    const int count = int(pages.pages.size());
    // One gap above each page and one below the last: two pages of 794 pixels need 2 * 806 + 12 =
    // 1624.
    SetVirtualSize(m_pageWidth + 2 * kGap, count * (m_pageHeight + kGap) + kGap);
    Refresh();
  }

 private:
  void OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // Moves the origin by the scroll position, so the drawing below uses coordinates of the whole
    // page strip.
    DoPrepareDC(dc);
    dc.SetBackground(wxBrush(wxColour(128, 128, 128)));
    dc.Clear();
    const ReportPages& pages = m_owner->Pages();
    int viewX = 0, viewY = 0;
    GetViewStart(&viewX, &viewY);
    int unitX = 1, unitY = 1;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    // GetViewStart counts in scroll units, so they are turned into pixels to compare with page
    // positions.
    const int top = viewY * unitY;
    const int bottom = top + GetClientSize().GetHeight();
    // Centres the page in a wide window, 100 pixels in for a 1123-pixel page in 1323, and falls
    // back to the gap when the window is narrower.
    const int x = std::max(kGap, (GetClientSize().GetWidth() - m_pageWidth) / 2);
    for (std::size_t i = 0; i < pages.pages.size(); ++i) {
      const int y = kGap + int(i) * (m_pageHeight + kGap);
      if (y > bottom || y + m_pageHeight < top) continue;
      // Rendered on first sight and kept until the next Reload, so a long report costs nothing for
      // pages not scrolled to.
      if (!m_bitmaps[i].IsOk()) m_bitmaps[i] = ToBitmap(RenderReportPage(pages, i, kScreenScale));
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(wxColour(64, 64, 64)));
      // The shadow is drawn first; the page then covers all but a 3-pixel strip on the right and
      // at the bottom.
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
  // There are no pages yet; Reload enables the buttons once there are.
  m_print->Disable();
  m_pdf->Disable();
}

ReportViewerCtrl::~ReportViewerCtrl() { ReleaseViewer(); }

void ReportViewerCtrl::SetViewer(std::shared_ptr<ReportViewer> viewer) {
  // Must come first, or the old viewer would keep a callback into this control. A null viewer is
  // allowed and leaves an empty area.
  ReleaseViewer();
  m_viewer = std::move(viewer);
  if (m_viewer) m_viewer->SetChangedCallback([this] { Reload(); });
  Reload();
}

void ReportViewerCtrl::ReleaseViewer() {
  if (m_viewer) m_viewer->SetChangedCallback({});
  m_viewer.reset();
}

// Without a shown report the layout is empty, which clears the area and disables both buttons. The
// area comes last because it reads m_pages.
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

// An empty exportPdf opens the print dialog; otherwise the pages go to that file without one.
// False with `error` untouched means that nothing was printed for a reason other than a failure,
// such as a cancelled dialog.
bool ReportViewerCtrl::Print(const std::string& exportPdf, std::string& error) {
  if (m_pages.pages.empty()) return false;
  GtkPrintOperation* operation = gtk_print_operation_new();
  gtk_print_operation_set_job_name(operation, "报表");
  gtk_print_operation_set_n_pages(operation, int(m_pages.pages.size()));
  gtk_print_operation_set_unit(operation, GTK_UNIT_POINTS);
  // Measures from the paper's corner and not from the printer's margins, as the laid-out pages
  // bring their own.
  gtk_print_operation_set_use_full_page(operation, TRUE);
  GtkPageSetup* setup = ReportPageSetup(m_pages);
  gtk_print_operation_set_default_page_setup(operation, setup);
  g_object_unref(setup);
  if (LastPrintSettings()) gtk_print_operation_set_print_settings(operation, LastPrintSettings());
  // The handler gets the pages in place, not a copy, so m_pages must outlive the run below.
  g_signal_connect(operation, "draw-page", G_CALLBACK(DrawPrintedPage), &m_pages);
  GtkPrintOperationAction action = GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG;
  if (!exportPdf.empty()) {
    gtk_print_operation_set_export_filename(operation, exportPdf.c_str());
    action = GTK_PRINT_OPERATION_ACTION_EXPORT;
  }
  GtkWidget* widget = static_cast<GtkWidget*>(GetHandle());
  GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  GError* failure = nullptr;
  const GtkPrintOperationResult result = gtk_print_operation_run(
      operation, action, top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, &failure);
  // An export leaves the remembered settings alone. The operation only lends its settings, so a
  // reference is taken before the operation is released.
  if (result == GTK_PRINT_OPERATION_RESULT_APPLY && exportPdf.empty()) {
    if (LastPrintSettings()) g_object_unref(LastPrintSettings());
    LastPrintSettings() = GTK_PRINT_SETTINGS(
        g_object_ref(gtk_print_operation_get_print_settings(operation)));
  }
  if (result == GTK_PRINT_OPERATION_RESULT_ERROR)
    error = std::string("打印失败") + (failure ? std::string("：") + failure->message : "");
  if (failure) g_error_free(failure);
  g_object_unref(operation);
  return result == GTK_PRINT_OPERATION_RESULT_APPLY;
}

void ReportViewerCtrl::OnSavePdf() {
  if (m_pages.pages.empty()) return;
  std::string path;
  // A set m_askPdfPath stands in for the file dialog and gets the default name without the ".pdf"
  // ending. An empty path from either means that the user gave up.
  if (m_askPdfPath) {
    path = m_askPdfPath(m_pdfDefaultName);
  } else {
    path = tarvex::gui::ChooseSavePath({this, "保存为PDF", m_pdfDefaultName + ".pdf",
                                        "PDF 文件(*.pdf)|*.pdf", "pdf", "", ""})
               .value_or(std::string());
  }
  if (path.empty()) return;
  std::string error;
  if (!SavePdf(path, error)) {
    if (m_reportError) m_reportError(error);
    else wxMessageBox(wxString::FromUTF8(error), wxString::FromUTF8("操作提示"), wxOK | wxICON_ERROR);
  } else if (m_reportPdfSaved) {
    m_reportPdfSaved(path);
  }
}

void ReportViewerCtrl::OnPrint() {
  if (m_pages.pages.empty()) return;
  std::string error;
  // A cancelled print leaves `error` empty and shows no message.
  if (!Print(m_printExportFile, error) && !error.empty()) {
    if (m_reportError) m_reportError(error);
    else wxMessageBox(wxString::FromUTF8(error), wxString::FromUTF8("操作提示"), wxOK | wxICON_ERROR);
  }
}

}  // namespace tarvex::report
