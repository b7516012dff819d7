#pragma once
// The flight import dialog (dialog 199 "航班导入"): an airport, a schedule workbook chosen
// with the file dialog, and the import run at once behind the wait dialog, with its report.
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "airportviews/ImportFlightPresenter.h"

class CImportFlightDlg : public wxDialog, public IImportFlightForm {
 public:
  explicit CImportFlightDlg(wxWindow* parent);
  int DoModal();

  // IImportFlightForm
  void SetAirportNames(const std::vector<std::string>& names) override;
  std::string AirportText() override { return m_airport->GetValue().utf8_string(); }
  std::string FileText() override { return m_file->GetValue().utf8_string(); }
  void SetFields(const std::string& fileText, const std::string& airportText,
                 const std::string& resultText) override;
  bool ChooseFile(std::string& path) override;
  void RunWaiting(const std::function<void()>& work) override;

 private:
  wxWindow* m_parent;
  wxComboBox* m_airport = nullptr;
  wxTextCtrl* m_file = nullptr;
  wxTextCtrl* m_result = nullptr;
  ImportFlightPresenter m_presenter{*this};
};
