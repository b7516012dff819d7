#pragma once
// The instrument dialogs of File Open ("仪器选择"): radio buttons of instrument models, the
// choice kept by the dialog (Choice). The button preselected follows the settings value DeviceName, and
// a click writes the button's model to DeviceName at once.
#include <string>
#include <vector>

#include <wx/dialog.h>

class wxRadioButton;

class CTypeSelectBase : public wxDialog {
 public:
  struct Button {
    int id;
    const char* text;
    int choice;      // the choice the button stands for; -1: the button changes nothing
  };
  CTypeSelectBase(wxWindow* parent, int dialogId, std::vector<Button> buttons, int okId,
                  int cancelId, int preselectedId);
  // The choice of the button last clicked (or preselected).
  int Choice() const { return m_choice; }

 private:
  int m_choice = 0;
  std::vector<Button> m_buttons;
};

// ".txt" data files: "NX3470E" choice 0, "NX3140+" choice 1.
class CCTypeSelect : public CTypeSelectBase {
 public:
  enum { IDD = 32861 };
  explicit CCTypeSelect(wxWindow* parent);
};

// ".wav" recordings: "NV4700" choice 0, "NX3140+" choice 1, "NX3580" no effect.
class CCTypeSelect1 : public CTypeSelectBase {
 public:
  enum { IDD = 4131 };
  explicit CCTypeSelect1(wxWindow* parent);
};

// ".NX" files that are no run log: the choice is the file-type code (21, 24, 27).
class CCTypeSelect2 : public CTypeSelectBase {
 public:
  enum { IDD = 188 };
  explicit CCTypeSelect2(wxWindow* parent);
};
