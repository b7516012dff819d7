/*
 * Builds the window's controls anew in DoModal and then acts as the form that m_presenter works
 * on. DoModal lets the presenter fill the controls before the modal loop starts, and in that loop
 * a click on the browse button goes to the presenter. The presenter reaches back through the form
 * methods: ChooseFile for a path, RunWaiting to run work behind a wait window, and SetFields for
 * the texts. The three control pointers are null until DoModal has created them.
 */
#include "airportviews/ui/ImportFlightDlg.h"
#include "platform/gui/FileDialogs.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/stattext.h>


#include "airportviews/FormSupport.h"
#include "airportviews/ui/AirportForm.h"
#include "platform/gui/ModalWork.h"
#include "shell/WaitMessage.h"

CImportFlightDlg::CImportFlightDlg(wxWindow* parent) : m_parent(parent) {}

// Gives -1 when the window cannot be created, otherwise what ShowModal returns.
int CImportFlightDlg::DoModal() {
  CFormLayout layout(formsupport::Size{309, 151});
  if (!Create(m_parent, wxID_ANY, wxString::FromUTF8("航班导入"), wxDefaultPosition,
              wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX))
    return -1;
  layout.Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("机场：")), 7, 25, 25, 8);
  m_airport = new wxComboBox(this, 1039);
  layout.Add(m_airport, 58, 23, 172, 14);
  layout.Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("航班文件：")), 7, 45, 41, 8);
  m_file = new wxTextCtrl(this, 1042, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  layout.Add(m_file, 58, 43, 172, 14);
  auto* browse = new wxButton(this, 1043, wxString::FromUTF8("文件选择"));
  layout.Add(browse, 237, 43, 50, 14);
  browse->SetDefault();
  browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnBnClickedBtnBrowse(); });
  m_result = new wxTextCtrl(this, 1044, wxString(), wxDefaultPosition, wxDefaultSize,
                            wxTE_READONLY | wxTE_MULTILINE);
  layout.Add(m_result, 7, 70, 295, 73);
  formui::CloseOnEscape(this);
  // Must follow the creation of the three controls: SetAirportNames, SetFields and the text
  // getters use their pointers without a null check.
  m_presenter.OnInitDialog();
  layout.FitDialog(this);  // once the airport box holds its entries
  CentreOnScreen();
  return ShowModal();
}

void CImportFlightDlg::SetAirportNames(const std::vector<std::string>& names) {
  m_airport->Clear();
  for (const std::string& n : names) m_airport->Append(wxString::FromUTF8(n));
}

// ChangeValue sets a text without sending a text event, as SetValue would.
void CImportFlightDlg::SetFields(const std::string& fileText, const std::string& airportText,
                                 const std::string& resultText) {
  m_file->ChangeValue(wxString::FromUTF8(fileText));
  m_airport->ChangeValue(wxString::FromUTF8(airportText));
  m_result->ChangeValue(wxString::FromUTF8(resultText));
}

// Writes path and returns true when a file was picked; after a cancel the caller's string keeps
// its old value.
bool CImportFlightDlg::ChooseFile(std::string& path) {
  // Workbooks whatever the case of their extension ("UPPER.XLSX"): the chooser's patterns
  // tell case.
  wxFileDialog dialog(nullptr, wxString::FromUTF8("打开"), wxString(), wxString(),
                      "Open File (*xls; *.xlsx)|*.[xX][lL][sS];*.[xX][lL][sS][xX]", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (tarvex::gui::ShowFileDialog(dialog) != wxID_OK) return false;
  path = dialog.GetPath().utf8_string();
  return true;
}

void CImportFlightDlg::RunWaiting(const std::function<void()>& work) {
  // The import has no point to stop at: a wait closed early (the program ending) still waits
  // for it, handling events meanwhile.
  CWaitMessage wait(nullptr);
  // The callbacks hold a reference to the local wait, so they must not be kept beyond this call.
  tarvex::gui::RunModalWork({
      .work = work,
      .showModal = [&wait] { wait.DoModal(); },
      .workEnded = [&wait] { wait.SetDone(); },
      .closedEarly = nullptr,  // nothing to ask of the import: it runs to its end
      .quietWait = std::chrono::milliseconds(0),
  });
}
