/*
 * Runs the dialog that deletes one airport's unlinked flights in a period. The picked times become
 * text, are compared as parsed times, and the same text goes to the flight manager once the user
 * confirms. The result stays in the presenter for the caller to read after closing.
 */
#include "airportviews/FlightBatchDeletePresenter.h"

#include <cstdio>

#include "airportstore/FlightInfoManager.h"
#include "airportstore/SiteModel.h"
#include "foundation/DateTime.h"

using namespace formsupport;

namespace {
const std::string kClass = "CFlightBatchDeleteDlg::";
}

std::string FlightBatchDeletePresenter::PeriodText(const PickedTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

void FlightBatchDeletePresenter::OnInitDialog() {
  Guard(kClass + "OnInitDialog", [&] {
    form_.ClearAirports();
    for (const CodeItem& a : site_.AirportsFromStore()) form_.AppendAirport(a.displayName);
    if (form_.AirportCount() > 0) form_.SelectAirport(0);
    form_.SetPickersToNow();
  });
}

void FlightBatchDeletePresenter::OnBnClickedBtnDelete() {
  Guard(kClass + "OnBnClickedBtnDelete", [&] {
    // Stored before the checks, so a name alone does not mean that anything was deleted; m_deleted
    // tells that.
    m_airportName = form_.SelectedAirport();
    if (m_airportName.empty()) {
      ShowMessageBox(msgkind::Warning, "请选择机场名！");
      return;
    }
    const std::string start = PeriodText(form_.Start());
    const std::string end = PeriodText(form_.End());
    DateTime s, e;
    s.Parse(start, "-", " ", ":");
    e.Parse(end, "-", " ", ":");
    // Equal times are refused too. The dialog stays open after this warning, so the period can be
    // corrected.
    if (e.GetTime() <= s.GetTime()) {
      ShowMessageBox(msgkind::Warning, "结束时间必须大于开始时间！");
      return;
    }
    if (ShowMessageBox(msgkind::Question, "确定要删除未关联航班数据吗？") != mb::IDOK) return;
    if (flights_.DeleteUnlinkedInRange(m_airportName, start, end)) {
      m_deleted = true;
      ShowInfoMessage("航班批量删除成功！");
    } else {
      ShowInfoMessage("航班批量删除失败！");
    }
    // Reached after a successful or a failed deletion.
    form_.EndDialog();
  });
}
