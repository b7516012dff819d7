#pragma once
// The monitoring-point form's rules and flows: the list of points, the fields of the current
// one, the airport combo, the five maintenance buttons, and the map page that shows the
// airport and the point and gives the coordinates the user picks.
#include <string>
#include <vector>

#include "airportstore/AirportTable.h"
#include "airportviews/FormSupport.h"

class SiteModel;

// The texts of the form's fields.
struct MonitorPointFields {
  std::string name, loction, airport, longitude, latitude, mainchannel, subchannel;
  bool operator==(const MonitorPointFields&) const = default;
};

class IMonitorPointForm {
 public:
  virtual ~IMonitorPointForm() = default;
  virtual int ListCount() const = 0;
  virtual void InsertListItem(int pos, const std::string& text) = 0;
  virtual void DeleteListItem(int pos) = 0;
  virtual int ListSelection() const = 0;
  virtual void SetListSelection(int pos) = 0;
  virtual void ClearAirports() = 0;
  virtual void AppendAirport(const std::string& name) = 0;
  // The text of the airport entry now selected in the combo.
  virtual std::string SelectedAirport() const = 0;
  // The form's own fill of the fields (not the user's typing).
  virtual void ShowFields(const MonitorPointFields& fields) = 0;
  virtual MonitorPointFields ReadFields() const = 0;
  virtual void EnableButtons(const formsupport::MaintenanceButtons& buttons) = 0;
  virtual void EnableEdits(bool on) = 0;
  virtual void FocusName() = 0;
};

// The map page as the form uses it.
class IMapPage {
 public:
  virtual ~IMapPage() = default;
  // The browser has finished loading the page.
  virtual bool LoadComplete() const = 0;
  // Calls a script function of the page; false when the call failed.
  virtual bool CallScript(const std::string& name, const std::vector<std::string>& args = {},
                          std::string* result = nullptr) = 0;
  // Hands the page the program's client object (SaveCppObject).
  virtual void HandClientObject() = 0;
  // The last location the page called back with: longitude, latitude.
  virtual void GetLocation(std::string& longitude, std::string& latitude) const = 0;
  // The readiness timer (300 ms).
  virtual void StartTimer() = 0;
  virtual void StopTimer() = 0;
};

class MonitorPointPresenter {
 public:
  // Edit limits in characters (the name's and the location's as the save counts them, which
  // refuses longer ones). A longitude or latitude with 4 decimals, west or south, fits.
  static constexpr std::size_t kNameLength = 20;
  static constexpr std::size_t kLocationLength = 100;
  static constexpr std::size_t kLongitudeChars = 9;  // "-180.0000"
  static constexpr std::size_t kLatitudeChars = 8;   // "-90.0000"
  static constexpr std::size_t kRouteChars = 50;

  // The airports come from the site model's dictionary, read from the store when the form
  // opens and whenever the airports change (the airport form's own table object is left
  // alone).
  MonitorPointPresenter(IMonitorPointForm& form, IMapPage& map, MonitorPointManager& points,
                        SiteModel& site)
      : form_(form), map_(map), points_(points), site_(site) {}

  void OnInitialUpdate();
  void OnTimer(int id);
  void OnBnClickedBtnAdd();
  void OnBnClickedBtnModify();
  void OnBnClickedBtnCancel();
  void OnBnClickedBtnDelete();
  void OnBnClickedBtnSave();
  void OnSelchangeLstAirport();
  void OnCbnSelchangeCbAirport();
  void OnModify();
  // The page's callback message: 0 a picked location, 1 a point to add.
  void OnMapLocation(int wParam);
  // The store's airports changed: the combo lists them, the shown text stays.
  void OnStoreChanged(unsigned changes);

  bool ValidateInput();
  // The page is not ready (IsWebLoag gave no true value, or the call failed).
  bool IsMapNotReady();
  formsupport::FormState State() const { return state_; }

 private:
  // Fills the form with fields (as the form's own fill) and keeps them as the texts given.
  void Show(const MonitorPointFields& fields);
  // The fields as the user has them: the form's text where the user changed it, else the text
  // given (the form may show less of it than it was given).
  MonitorPointFields Read() const;
  void ShowCurrent();
  void SaveEditsToCurrent();
  void FillAirportCombo();
  void SetState(formsupport::FormState state);
  void SetModifiedByUser();
  void MarkStoredPoint();

  IMonitorPointForm& form_;
  IMapPage& map_;
  MonitorPointManager& points_;
  SiteModel& site_;
  MonitorPointFields texts_;  // the field texts as last shown or read
  MonitorPointFields shown_;  // what the form read right after the last fill
  formsupport::FillGuard fill_;
  formsupport::FormState state_ = formsupport::Browse;
};
