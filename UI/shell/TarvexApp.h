#pragma once
#include <wx/app.h>

// The application object. For now it shows the empty main window; the real shell builds on it.
class CTarvexApp : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;
};

wxDECLARE_APP(CTarvexApp);
