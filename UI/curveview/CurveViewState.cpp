#include "curveview/CurveViewState.h"

#include <algorithm>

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
  if (m_settings.m_xAxisMode != 0) return true;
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

void CurveViewState::SetVolume(int volume) { m_settings.m_volume = std::clamp(volume, 0, 100); }

bool CurveViewState::ChooseRecording(int index) {
  if (index < 0 || size_t(index) >= m_wavLeft.size()) return false;
  m_currentWav = index;
  return true;
}

int CurveViewState::ChosenRecordingOffsetMs() const {
  return size_t(m_currentWav) < m_viewLeft.size() ? m_viewLeft[size_t(m_currentWav)].m_waveOffsetMs : 0;
}

bool CurveViewState::ShiftChosenRecording(int ms) {
  const size_t i = size_t(m_currentWav);
  if (i >= m_viewLeft.size()) return false;
  NoiseViewData& left = m_viewLeft[i];
  const int old = left.m_waveOffsetMs;
  left.m_waveOffsetMs = std::clamp(ms, -1000, 1000);
  left.m_data.m_offset += float(left.m_waveOffsetMs - old) / 1000.0f;
  if (i < m_viewRight.size()) m_viewRight[i].m_data.m_offset = left.m_data.m_offset;
  return true;
}

void CurveViewState::SetSensitivity(int channel, int n) {
  for (NoiseData& d : channel == 0 ? m_wavLeft : m_wavRight) d.WavSensitivity() = n > 0 ? n : 1;
}

void CurveViewState::SetWaveGain(int n, const BandRect& rect) {
  const int m = n > 0 ? n : 100;
  for (size_t i = 0; i < m_wavLeft.size(); ++i) {
    m_wavLeft[i].WaveMagnification() = m;
    if (i >= m_viewLeft.size()) continue;
    NoiseViewData& view = m_viewLeft[i];
    view.m_data.WaveMagnification() = m;
    if (view.StoreCount() <= 0) continue;
    int count = 0;
    view.GetVisibleSampleCount(rect, count);
    if (count < 800000000)
      view.BuildColumnData(rect, 0);
    else if (i < m_zipLeft.size() && m_zipLeft[i].IsOpen())
      m_zipLeft[i].CopyOverviewWindow(rect, view);
  }
}

std::string CurveViewState::CheckInvariants() const {
  const size_t n = m_wavLeft.size();
  auto noneOrEach = [](size_t count, size_t of) { return count == 0 || count == of; };
  if (n > 0 && m_wavFiles.size() != n) return "the recordings and their files differ in number";
  if (!noneOrEach(m_wavRight.size(), n)) return "a second channel without its recording";
  if (!noneOrEach(m_zipLeft.size(), n)) return "the first channels' overviews differ in number";
  if (m_zipRight.size() > m_wavRight.size()) return "an overview without its second channel";
  if (!noneOrEach(m_viewLeft.size(), n)) return "the first channels' copies differ in number";
  if (!noneOrEach(m_viewRight.size(), m_wavRight.size())) return "the second channels' copies differ in number";
  if (m_viewRight.size() > m_viewLeft.size()) return "a second channel copied without its first";
  if (n == 0 ? m_currentWav != 0 : (m_currentWav < 0 || size_t(m_currentWav) >= n))
    return "the chosen recording is not one of those open";
  return std::string();
}

void CurveViewState::FreeWaveData() {
  for (NoiseData& d : m_wavLeft) d.ClearSamples();
  for (NoiseData& d : m_wavRight) d.ClearSamples();
  for (NoiseViewData& v : m_viewLeft) v.ReleaseSamples();
  for (NoiseViewData& v : m_viewRight) v.ReleaseSamples();
  m_viewLeft.clear();
  m_viewRight.clear();
  // The overview files go with their recordings: each is closed and removed here, not when
  // the next recording's overview happens to take its place.
  m_zipLeft.clear();
  m_zipRight.clear();
  m_wavLeft.clear();
  m_wavRight.clear();
  m_wavFiles.clear();
  m_currentWav = 0;
}

void CurveViewState::FreeEventData() {
  m_events.m_starts.clear();
  m_events.m_ends.clear();
  m_events.m_marks.clear();
}
