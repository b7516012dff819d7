/*
 * Lays out a row of choices and buttons, a card list and a report viewer, and forwards their
 * events to the presenter, which works back on them through the form methods. CreateView has to
 * succeed before OnInitialUpdate, because it creates the presenter that OnInitialUpdate uses
 * unchecked. The presenter gets its report engine from a callback that also puts the new viewer
 * into the viewer control. Most controls are placed by m_layout, but the viewer is sized by OnSize
 * from the rectangle kept in m_viewerDesign.
 */
#include "airportviews/ui/ReportView.h"
#include "platform/gui/FileDialogs.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/filedlg.h>
#include <wx/stattext.h>

#include "airportviews/ui/CardView.h"
#include "foundation/FileUtil.h"
#include "platform/report/ui/ReportViewerCtrl.h"

namespace {

// The form's design size in dialog units.
constexpr formsupport::Size kDesign{620, 380};

}  // namespace

CReportView::CReportView() : CAirportFormView("CReportView", "日报表", kDesign) {}

// The presenter is told first, while the controls it may still reach exist, and the viewer is
// released after that. Both pointers are null when CreateView failed early, hence the checks.
CReportView::~CReportView() {
  if (m_presenter) m_presenter->OnDestroy();
  if (m_viewer) m_viewer->ReleaseViewer();
}

bool CReportView::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!CAirportFormView::CreateView(frame, doc)) return false;
  auto label = [this](int id, const char* text) {
    return new wxStaticText(this, id, wxString::FromUTF8(text));
  };
  auto button = [this](int id, const char* text) {
    return new wxButton(this, id, wxString::FromUTF8(text));
  };
  wxStaticText* airportLabel = label(1088, "机场名称：");
  // A read-only box takes no typed text, so AirportText gives one of the entries or an empty text.
  // The same holds for the monitoring point box below.
  m_cbAirport = new wxComboBox(this, kIdAirport, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               0, nullptr, wxCB_READONLY | wxCB_DROPDOWN);
  wxStaticText* pointLabel = label(1090, "测点名称：");
  m_cbMonitorPoint = new wxComboBox(this, kIdMonitorPoint, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, 0, nullptr, wxCB_READONLY | wxCB_DROPDOWN);
  wxStaticText* dateLabel = label(1089, "日期：");
  m_date = new wxDatePickerCtrl(this, kIdDate, wxDefaultDateTime, wxDefaultPosition,
                                wxDefaultSize, wxDP_DROPDOWN | wxDP_SHOWCENTURY);
  m_btnCreate = button(kIdCreate, "生成报表");
  m_btnDelete = button(kIdDelete, "删除");
  m_btnSave = button(kIdSave, "保存");
  m_btnExport = button(kIdExport, "导出");
  m_listReport = new CardView(this, kIdReportList);
  m_viewer = new tarvex::report::ReportViewerCtrl(this, kIdViewer);
  m_viewer->SetPdfDefaultName("日报表");
  m_viewer->SetErrorReporter([](const std::string& text) { ShowMessageBox(msgkind::Error, text); });

  // Row of choices and buttons: their left edges follow the width in proportion.
  const struct {
    // Position and size are in design units and go unchanged to m_layout.Add.
    wxWindow* window;
    int x, y, w, h;
  } row[] = {
      {airportLabel, 7, 11, 40, 10},    {m_cbAirport, 48, 7, 90, 20},
      {pointLabel, 145, 11, 40, 10},    {m_cbMonitorPoint, 186, 7, 90, 20},
      {dateLabel, 283, 11, 25, 10},     {m_date, 309, 7, 80, 20},
      {m_btnCreate, 396, 7, 48, 20},    {m_btnDelete, 448, 7, 48, 20},
      {m_btnSave, 500, 7, 48, 20},      {m_btnExport, 552, 7, 48, 20},
  };
  for (const auto& c : row)
    m_layout.Add(c.window, c.x, c.y, c.w, c.h, {formsupport::Follow::Slide, formsupport::Follow::Stay});
  m_layout.Add(m_listReport, 7, 32, 124, 341, {formsupport::Follow::Stay, formsupport::Follow::Stretch});
  // Kept in pixels as the reference for OnSize. In dialog units the right edge is 136 + 443 = 579
  // and the bottom edge 32 + 341 = 373.
  m_viewerDesign = formsupport::DialogUnitsToPixels(136, 32, 443, 341);
  // The 50 extra pixels in the width are added again in OnSize; the two places have to agree, or
  // the viewer would jump at the first resize.
  m_viewer->SetSize(m_viewerDesign.left, m_viewerDesign.top, m_viewerDesign.Width() + 50,
                    m_viewerDesign.Height());

  m_presenter = std::make_unique<ReportPresenter>(
      *this,
      [this] {
        // Each call makes a fresh report and viewer. The viewer is shared between the control and
        // the returned engine, so it lives as long as either holds it.
        auto report = std::make_shared<tarvex::report::Report>();
        auto viewer = std::make_shared<tarvex::report::ReportViewer>();
        m_viewer->SetViewer(viewer);
        return ReportEngine{report, viewer};
      },
      GetExeDirectory() + "report/tarvex.grf");
  // Set after the presenter has been created, because the callback uses m_presenter without a
  // check; the button and list handlers below do the same.
  m_viewer->SetPdfSavedReporter([this](const std::string&) { m_presenter->OnReportPdfSaved(); });

  m_btnCreate->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter->OnBnClickedBtnCreaterepory(); });
  m_btnDelete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter->OnBnClickedBtnDelete(); });
  m_btnSave->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter->OnBnClickedBtnSave(); });
  m_btnExport->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter->OnBnClickedBtnExport(); });
  m_cbAirport->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { m_presenter->OnCbnSelchangeCbAirport(); });
  m_listReport->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { m_presenter->OnNMClickLstReport(); });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    // Lets the other size handlers see the event too; without it the handling would end here.
    e.Skip();
    Guard("OnSize", [&] { OnSize(); });
  });
  return true;
}

void CReportView::OnInitialUpdate() {
  m_presenter->OnInitialUpdate();
  // Listening starts after the first fill, so a change is reported to a presenter that has already
  // set up the form.
  m_storeChanges = store::ListenToStoreChanges(
      [this](unsigned changes) { m_presenter->OnStoreChanged(changes); });
}

// Returns null for an id that is not one of the four buttons.
wxButton* CReportView::GetButton(int id) const {
  switch (id) {
    case kIdCreate: return m_btnCreate;
    case kIdDelete: return m_btnDelete;
    case kIdSave: return m_btnSave;
    case kIdExport: return m_btnExport;
    default: return nullptr;
  }
}

// The left and top edges stay fixed while the right and bottom edges keep their share of the
// client area. With a design width of 800, a right edge at 600 and a left edge at 100, a client
// width of 1000 puts the right edge at 750 and makes the viewer 750 + 50 - 100 = 700 wide.
void CReportView::OnSize() {
  const wxSize client = GetClientSize();
  const formsupport::Size design = m_layout.DesignSize();
  // Without a design size there is no proportion to keep, and the divisions below would be by
  // zero.
  if (design.cx <= 0 || design.cy <= 0) return;
  const int right = int(float(client.GetWidth()) * (float(m_viewerDesign.right) / float(design.cx)));
  const int bottom =
      int(float(client.GetHeight()) * (float(m_viewerDesign.bottom) / float(design.cy)));
  // In a very small window the difference can turn negative, and wxWidgets reads a size of -1 as a
  // default and not as a length; the width and height therefore stop at 0.
  m_viewer->SetSize(m_viewerDesign.left, m_viewerDesign.top,
                    std::max(0, right + 50 - m_viewerDesign.left),
                    std::max(0, bottom - m_viewerDesign.top));
}

// ---- the presenter's side ----------------------------------------------------------------------

void CReportView::SetAirportNames(const std::vector<std::string>& names, int selected) {
  m_cbAirport->Clear();
  for (const auto& name : names) m_cbAirport->Append(wxString::FromUTF8(name));
  // A negative index leaves the box without a selection, as Clear left it.
  if (selected >= 0) m_cbAirport->SetSelection(selected);
  Relayout();
}

void CReportView::SetMonitorPointNames(const std::vector<std::string>& names, int selected) {
  m_cbMonitorPoint->Clear();
  for (const auto& name : names) m_cbMonitorPoint->Append(wxString::FromUTF8(name));
  if (selected >= 0) m_cbMonitorPoint->SetSelection(selected);
  Relayout();
}

std::string CReportView::AirportText() const { return formui::TextOf(m_cbAirport); }
std::string CReportView::MonitorPointText() const { return formui::TextOf(m_cbMonitorPoint); }

// Seconds since the start of 1970 in UTC, or 0 when the picker has no valid date.
std::int64_t CReportView::DateValue() const {
  const wxDateTime value = m_date->GetValue();
  return value.IsValid() ? std::int64_t(value.GetTicks()) : 0;
}

// Takes the same count of seconds that DateValue returns.
void CReportView::SetDateValue(std::int64_t time) {
  m_date->SetValue(wxDateTime(static_cast<time_t>(time)));
}

void CReportView::FocusAirport() { m_cbAirport->SetFocus(); }
void CReportView::DeleteAllReports() { m_listReport->DeleteAllItems(); }
void CReportView::AddReport(const std::string& text) { m_listReport->AddItem(text); }
void CReportView::SelectFirstReport() { m_listReport->SelectFirst(); }
int CReportView::ReportCount() const { return m_listReport->GetItemCount(); }
int CReportView::FirstSelectedReport() const { return m_listReport->GetNextSelected(); }

void CReportView::SetButtons(const ReportButtonStates& states) {
  // Creating a report is possible in every state, so the states carry flags for the other three
  // buttons and none is read for this one.
  m_btnCreate->Enable(true);
  m_btnDelete->Enable(states.remove);
  m_btnSave->Enable(states.save);
  m_btnExport->Enable(states.exportFile);
}

std::optional<std::string> CReportView::AskExportPath(const std::string& defaultName) {
  // The question before an existing file is replaced is the dialog's.
  return tarvex::gui::ChooseSavePath(
      {this, "将文件保存到", defaultName, "Excel Files(*.xlsx)|*.xlsx", "xlsx", "", ""});
}
