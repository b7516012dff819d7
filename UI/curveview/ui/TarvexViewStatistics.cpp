// The curve view's statistics commands: the marked events, the whole statistics channel, and
// equal intervals of the visible window. Each row goes to the main window, which hands it to
// the statistics list of the row's key.

#include "curveview/CurveStatistics.h"
#include "curveview/ui/TarvexView.h"

#include "foundation/AppMessages.h"
#include "platform/gui/AppMessage.h"
#include "curveview/ui/ViewGuard.h"
#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"

void CTarvexView::SendStatisticsRows(NoiseViewData& copy, const std::vector<StatisticsRow>& rows) {
  CMainFrame* main = wxGetApp().GetMainFrame();
  if (!main) return;
  StatisticsSettings settings;
  settings.threshold = ThresholdLevel(m_state.Settings().m_thresholdChoice);
  settings.criterion = static_cast<float>(m_state.Settings().m_criterionLevel);
  settings.exchangeRate = static_cast<float>(m_state.Settings().m_exchangeRate);
  const std::string key = StatisticsListKey(m_state.LogPath(), copy);
  bool first = true;
  for (const StatisticsRow& row : rows) {
    StatisticsRecord record;
    record.start = row.start;
    ComputeStatistics(copy, row.first, row.count, settings, record);
    // Sent, not posted: the list has taken the row before the record goes.
    SendAppMessage(main, first ? WM_NEW_STATISTICS_LIST : WM_ADD_STATISTICS_ROW,
                   reinterpret_cast<AppWParam>(&key), reinterpret_cast<AppLParam>(&record));
    first = false;
  }
}

void CTarvexView::OnCalculateEvent() {
  viewguard::Run("OnCalculateEvent", [&] {
    for (NoiseViewData& copy : m_state.LogCopies()) {
      if (copy.ShowEvents() != 1) continue;
      SendStatisticsRows(copy, EventStatisticsRows(copy, m_state.Events()));
      return;
    }
  });
}

void CTarvexView::OnCalculateAllData() {
  viewguard::Run("OnCalculateAllData", [&] {
    HideEventTip();
    if (m_state.Settings().m_statChannel < 1 || m_state.Settings().m_statChannel > 8) return;
    NoiseViewData& copy = m_state.LogCopies()[std::size_t(m_state.Settings().m_statChannel - 1)];
    if (copy.Data().m_sampleCount <= 0) return;
    SendStatisticsRows(copy, AllDataStatisticsRows(copy));
  });
}

void CTarvexView::OnCalculateIntervals() {
  viewguard::Run("OnCalculateIntervals", [&] {
    if (m_state.Settings().m_statChannel < 1 || m_state.Settings().m_statChannel > 8) return;
    NoiseViewData& copy = m_state.LogCopies()[std::size_t(m_state.Settings().m_statChannel - 1)];
    if (copy.Data().m_sampleCount <= 0) return;
    SendStatisticsRows(copy, IntervalStatisticsRows(copy, m_state.Settings().m_statInterval));
  });
}
