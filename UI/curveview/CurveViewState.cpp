#include "curveview/CurveViewState.h"

#include "foundation/StringTable.h"

bool CurveViewState::ShowsLogOf(const std::string& path) const {
  return m_viewMode == CurveContent::kLogs && m_logPath == path;
}

bool CurveViewState::ShowsRecordingOf(const std::string& path) const {
  return m_viewMode == CurveContent::kRecording && m_wavFiles.size() == 1 && m_wavFiles.front() == path;
}

std::string CurveViewState::ShownFile() const {
  return m_wavFiles.empty() ? m_logPath : m_wavFiles.front();
}

int CurveViewState::LevelChannelCount() const {
  int levels = 0;
  for (const NoiseViewData& slot : m_logView) levels += slot.StoreCount() > 0 ? 1 : 0;
  return levels;
}

int CurveViewState::FindChannelByFileName(const std::string& fileName) const {
  for (size_t i = 0; i < m_wavFiles.size(); ++i) {
    if (m_wavFiles[i] != fileName) continue;
    if (i < m_viewLeft.size() && i < m_wavLeft.size() &&
        m_viewLeft[i].StoreCount() != m_wavLeft[i].m_sampleCount)
      return int(i);
    return -1;
  }
  return -1;
}

bool CurveViewState::ShowsRelativeTime() const {
  // The document's data is drawn at its samples' clock times.
  if (ShowsDocData()) return false;
  if (m_xAxisMode != 0) return true;
  // A cut in the levels counts only while the levels are shown (a recording opened into the
  // view is drawn at its own times, whatever the slots still hold).
  if (m_viewMode != CurveContent::kLogs) return false;
  for (const NoiseViewData& copy : m_logView)
    if (copy.m_data.m_sampleCount > 0 && copy.m_timeAxisMode == 1) return true;
  return false;
}

std::string CurveViewState::TimeAxisText() const { return LoadStr(ShowsRelativeTime() ? 4088 : 4087); }

void CurveViewState::FreeLogData() {
  // The channels go with their edit logs, and the copies forget what was done to them: the
  // next log opens whole, with its own times.
  for (int i = 0; i < 8; ++i) {
    m_logData[i].ClearSamples();
    m_logView[i].ReleaseSamples();
    m_logView[i].m_timeAxisMode = 0;
    m_logView[i].m_showEvents = 0;
  }
  FreeEventData();
}

void CurveViewState::FreeWaveData() {
  for (NoiseData& d : m_wavLeft) d.ClearSamples();
  for (NoiseData& d : m_wavRight) d.ClearSamples();
  for (NoiseViewData& v : m_viewLeft) v.ReleaseSamples();
  for (NoiseViewData& v : m_viewRight) v.ReleaseSamples();
  m_viewLeft.clear();
  m_viewRight.clear();
  m_wavLeft.clear();
  m_wavRight.clear();
  m_wavFiles.clear();
}

void CurveViewState::FreeEventData() {
  m_events.m_starts.clear();
  m_events.m_ends.clear();
  m_events.m_marks.clear();
}
