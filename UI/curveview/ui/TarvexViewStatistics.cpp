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

void CTarvexView::SendStatisticsRows(int slot, const std::vector<StatisticsRow>& rows) {
  CMainFrame* main = wxGetApp().GetMainFrame();
  if (!main) return;
  StatisticsSettings settings;
  settings.threshold = ThresholdLevel(m_state.Settings().m_thresholdChoice);
  settings.criterion = static_cast<float>(m_state.Settings().m_criterionLevel);
  settings.exchangeRate = static_cast<float>(m_state.Settings().m_exchangeRate);
  const std::string key = StatisticsListKey(m_state.LogPath(), m_state.LogCopies()[std::size_t(slot)]);
  bool first = true;
  for (const StatisticsRow& row : rows) {
    StatisticsRecord record = m_state.SlotStatistics(slot, row.first, row.count, settings);
    record.start = row.start;
    // Sent, not posted: the list has taken the row before the record goes.
    SendAppMessage(main, first ? WM_NEW_STATISTICS_LIST : WM_ADD_STATISTICS_ROW,
                   reinterpret_cast<AppWParam>(&key), reinterpret_cast<AppLParam>(&record));
    first = false;
  }
}

void CTarvexView::OnCalculateEvent() {
  viewguard::Run("OnCalculateEvent", [&] {
    for (int slot = 0; slot < 8; ++slot) {
      const NoiseViewData& copy = m_state.LogCopies()[std::size_t(slot)];
      if (copy.ShowEvents() != 1) continue;
      SendStatisticsRows(slot, EventStatisticsRows(copy, m_state.Events()));
      return;
    }
  });
}

void CTarvexView::OnCalculateAllData() {
  viewguard::Run("OnCalculateAllData", [&] {
    HideEventTip();
    if (m_state.Settings().m_statChannel < 1 || m_state.Settings().m_statChannel > 8) return;
    const int slot = m_state.Settings().m_statChannel - 1;
    const NoiseViewData& copy = m_state.LogCopies()[std::size_t(slot)];
    if (copy.Data().m_sampleCount <= 0) return;
    SendStatisticsRows(slot, AllDataStatisticsRows(copy));
  });
}

void CTarvexView::OnCalculateIntervals() {
  viewguard::Run("OnCalculateIntervals", [&] {
    if (m_state.Settings().m_statChannel < 1 || m_state.Settings().m_statChannel > 8) return;
    const int slot = m_state.Settings().m_statChannel - 1;
    const NoiseViewData& copy = m_state.LogCopies()[std::size_t(slot)];
    if (copy.Data().m_sampleCount <= 0) return;
    SendStatisticsRows(slot, IntervalStatisticsRows(copy, m_state.Settings().m_statInterval));
  });
}
