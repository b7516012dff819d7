#pragma once
// The airport maintenance form's rules and flows: the list of airports, the name and
// description of the current one, add / modify / delete / cancel / save, the switch of airport
// and the modified flag, over the store's AirportTable.
#include <string>

#include "airportstore/AirportTable.h"
#include "airportviews/FormSupport.h"

// What the presenter needs of the window. List positions are entry indexes of the table's
// list: the window never sorts.
class IAirportForm {
 public:
  virtual ~IAirportForm() = default;
  virtual int ListCount() const = 0;
  virtual void InsertListItem(int pos, const std::string& text) = 0;
  virtual void DeleteListItem(int pos) = 0;
  virtual int ListSelection() const = 0;  // -1: none
  virtual void SetListSelection(int pos) = 0;
  // The form's own fill of the two edits (not the user's typing).
  virtual void ShowFields(const std::string& name, const std::string& describe) = 0;
  virtual std::string NameText() const = 0;
  virtual std::string DescribeText() const = 0;
  virtual void EnableButtons(const formsupport::MaintenanceButtons& buttons) = 0;
  virtual void EnableEdits(bool on) = 0;
  virtual void FocusName() = 0;
};

class AirportPresenter {
 public:
  // The longest name and description (characters as Utf16Length counts them): the save
  // refuses longer ones and the edits take no more.
  static constexpr std::size_t kNameLength = 20;
  static constexpr std::size_t kDescribeLength = 500;

  AirportPresenter(IAirportForm& form, AirportTable& table) : form_(form), table_(table) {}

  void OnInitialUpdate();
  void OnBnClickedBtnAdd();
  void OnBnClickedBtnModify();
  void OnBnClickedBtnCancel();
  void OnBnClickedBtnDelete();
  void OnBnClickedBtnSave();
  void OnLbnSelchangeLstAirport();
  void OnChangeEdtAirportname();
  void OnChangeEdtDesc();

  // The checks of the save; shows the first refusal.
  bool ValidateInput();
  formsupport::FormState State() const { return state_; }

 private:
  void ShowCurrent();
  void SaveEditsToCurrent();
  void SetState(formsupport::FormState state);
  void OnUserChange();

  IAirportForm& form_;
  AirportTable& table_;
  formsupport::FillGuard fill_;
  formsupport::FormState state_ = formsupport::Browse;
};
