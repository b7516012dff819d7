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

  // The two choices shown, and after OK the ones given: open the recordings with the log,
  // and ask no more.
  void SetChoices(bool open, bool dontShow) {
    m_open = open;
    m_dontShow = dontShow;
  }
  bool Open() const { return m_open; }
  bool DontShow() const { return m_dontShow; }

 private:
  bool m_open = false;
  bool m_dontShow = false;
  wxCheckBox* m_openCheck;
  wxCheckBox* m_dontShowCheck;
};
