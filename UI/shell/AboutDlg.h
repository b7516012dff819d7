#pragma once
// The about box (dialog 100 "关于Tarvex数据分析软件").
#include <wx/dialog.h>

class CAboutDlg : public wxDialog {
 public:
  explicit CAboutDlg(wxWindow* parent);
};
