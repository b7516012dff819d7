#pragma once
// The method dialog of the noise analysis ("分析类型选择"): an editable drop-down with
// "精密法" (0) and "简易法" (1); OK keeps the selected index (-1 when text was typed).
#include <wx/combobox.h>
#include <wx/dialog.h>

class CChangType : public wxDialog {
 public:
  enum { IDD = 181, IDC_COMBO = 1013 };

  explicit CChangType(wxWindow* parent = nullptr);

  // The chosen index after OK.
  int Type() const { return m_type; }

  wxComboBox* GetCombo() const { return m_combo; }
  // What OK does (public for the tests): keep the selection and close with OK.
  void OnOK(wxCommandEvent& event);

 private:
  void OnInitDialog(wxInitDialogEvent& event);

  int m_type = 1;
  wxComboBox* m_combo = nullptr;
};

// Installs the document's dialogs as the services the core uses (call once at start-up).
void InstallDocumentDialogs();
