#pragma once
// Dialog 4130 "LOG文件打开方式": whether the recordings that match an instrument log are opened
// with it (1004 "打开"), and whether the question is asked again (1005 "不再显示"). The caller
// presets both flags and reads them back; OK stores the checks, Cancel keeps the presets.
#include <wx/dialog.h>

class wxCheckBox;

class DialogLogOpenMode : public wxDialog {
 public:
  explicit DialogLogOpenMode(wxWindow* parent);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

  bool m_open = false;
  bool m_dontShow = false;

 private:
  wxCheckBox* m_openCheck;
  wxCheckBox* m_dontShowCheck;
};
