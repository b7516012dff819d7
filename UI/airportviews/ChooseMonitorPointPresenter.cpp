/*
 * Lets the user pick an airport and a monitoring point, then runs the matching and opens its
 * result. The choice is kept in the correlation manager, which outlives the handlers here, so it
 * can be selected again when the dialog is initialised. The point list depends on the selected
 * airport and is refilled whenever that changes. The detail view is reached through an installed
 * function, so this code does not depend on that view.
 */
#include "airportviews/ChooseMonitorPointPresenter.h"

#include <vector>

#include "airportstore/CorrelationManager.h"
#include "airportstore/FlightEvents.h"
#include "airportstore/SiteModel.h"

using namespace formsupport;

namespace {
const std::string kClass = "ChooseMonitorPointDlg::";

ShowFlightEventDetailFn& DetailOpener() {
  // A local static is built on first use, so the function can be installed even during the static
  // initialisation of another source file.
  static ShowFlightEventDetailFn fn;
  return fn;
}
}  // namespace

void SetShowFlightEventDetail(ShowFlightEventDetailFn fn) { DetailOpener() = std::move(fn); }

void ShowFlightEventDetail(const std::string& sid, const std::string& failureText) {
  // Without an installed function the call does nothing.
  if (DetailOpener()) DetailOpener()(sid, failureText);
}

void ChooseMonitorPointPresenter::FillAirportCombo() {
  form_.ClearAirports();
  for (const CodeItem& a : site_.AirportsFromStore()) form_.AppendAirport(a.displayName);
  if (form_.AirportCount() > 0) form_.SelectAirport(0);
}

void ChooseMonitorPointPresenter::FillMonitorPointCombo() {
  // Cleared before the early return, so no points of a previous airport remain when none is
  // selected.
  form_.ClearPoints();
  std::string airport = form_.SelectedAirport();
  if (form_.AirportCount() == 0 || airport.empty()) return;
  for (const CodeItem& p : site_.LoadMonitorPoints(site_.NameToCode(0, airport)))
    form_.AppendPoint(p.displayName);
  if (form_.PointCount() > 0) form_.SelectPoint(0);
}

void ChooseMonitorPointPresenter::SaveChoice() {
  manager_.airportName = form_.SelectedAirport();
  manager_.monitorPointName = form_.SelectedPoint();
}

void ChooseMonitorPointPresenter::OnInitDialog() {
  Guard(kClass + "OnInitDialog", [&] {
    FillAirportCombo();
    // The remembered airport must be selected before the points are filled, otherwise the list
    // would belong to the first airport and the remembered point might not be in it.
    if (!manager_.airportName.empty()) form_.SelectAirportNamed(manager_.airportName);
    FillMonitorPointCombo();
    if (!manager_.monitorPointName.empty()) form_.SelectPointNamed(manager_.monitorPointName);
  });
}

void ChooseMonitorPointPresenter::OnCbnSelchangeCbAirport() {
  Guard(kClass + "OnCbnSelchangeCbAirport", [&] { FillMonitorPointCombo(); }, msgkind::Warning);
}

void ChooseMonitorPointPresenter::OnBnClickedBtnSave() {
  Guard(kClass + "OnBnClickedBtnSave", [&] {
    // Stored before the checks, which read it from the manager; a refused save therefore still
    // remembers the choice.
    SaveChoice();
    if (manager_.airportName.empty()) {
      ShowMessageBox(msgkind::Warning, "请选择机场名！");
      return;
    }
    if (manager_.monitorPointName.empty()) {
      ShowMessageBox(msgkind::Warning, "请选择监控点名！");
      return;
    }
    if (!manager_.HasFlightsOnDay()) {
      ShowMessageBox(msgkind::Warning, "请先导入航班信息！");
      return;
    }
    std::vector<FlightEventRow> existing;
    SelectUnreportedFlightEvents(existing, site_.NameToCode(1, manager_.monitorPointName),
                                 manager_.startTime, manager_.endTime);
    // Existing unreported events of this point and period only lead to a question; any answer but
    // OK leaves the dialog open and nothing is run.
    if (!existing.empty() &&
        ShowMessageBox(msgkind::Question, "飞行事件已存在，确定要保存飞行事件吗？") != mb::IDOK)
      return;
    manager_.Run();
    ShowMessageBox(msgkind::Information, "航班保存成功");
    // Has to follow the run, whose source id it passes on.
    ShowFlightEventDetail(manager_.source.sid, "数据异常，请重新操作");
    form_.EndDialog();
  });
}
