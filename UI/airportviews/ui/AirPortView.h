#pragma once
// The airport maintenance view: the list of airports on the left, the name and description of
// the current one on the right, and the five maintenance buttons.
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>

#include "airportviews/AirportPresenter.h"
#include "airportviews/ui/AirportForm.h"

class CAirPortView : public CAirportFormView<ViewSlot::Airport>, public IAirportForm {
 public:
  CAirPortView() : CAirportFormView("CAirPortView", "机场维护", {797, 373}) {}

  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;
  void OnInitialUpdate() override;

  // IAirportForm
  int ListCount() const override;
  void InsertListItem(int pos, const std::string& text) override;
  void DeleteListItem(int pos) override;
  int ListSelection() const override;
  void SetListSelection(int pos) override;
  void ShowFields(const std::string& name, const std::string& describe) override;
  std::string NameText() const override;
  std::string DescribeText() const override;
  void EnableButtons(const formsupport::MaintenanceButtons& buttons) override;
  void EnableEdits(bool on) override;
  void FocusName() override;

 private:
  std::unique_ptr<AirportPresenter> m_presenter;
  wxListBox* m_list = nullptr;
  wxTextCtrl* m_name = nullptr;
  wxTextCtrl* m_describe = nullptr;
  MaintenanceButtonRow m_buttons;
};
