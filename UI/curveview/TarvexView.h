#pragma once
// The level-time curve view. For now it only keeps what the application shell reads of it
// (display mode, log path, recordings, time-axis mode, channel rates) and takes the open
// requests; loading, drawing and the rest of the view come with the curve view itself.
#include <string>
#include <vector>

#include "platform/gui/AppMessage.h"
#include "shell/AppMessages.h"
#include "shell/View.h"

class CTarvexView : public CView {
 public:
  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override {
    if (!CView::CreateView(frame, doc)) return false;
    auto path = [](AppLParam l) {
      const auto* p = reinterpret_cast<const std::string*>(l);
      return p ? *p : std::string();
    };
    auto openLog = [this, path](AppWParam w, AppLParam l) {
      m_sourceDevice = int(w);
      m_logOpenedAsSavedLog = false;
      m_logPath = path(l);
      m_viewMode = 2;
      return AppResult(1);
    };
    auto openWav = [this, path](AppWParam w, AppLParam l) {
      m_sourceDevice = int(w);
      m_wavPaths = {path(l)};
      m_viewMode = 3;
      return AppResult(1);
    };
    BindAppMessage(this, WM_OPEN_LOG_FILE, openLog);
    BindAppMessage(this, WM_OPEN_SAVED_LOG, [this, openLog](AppWParam w, AppLParam l) {
      openLog(w, l);
      m_logOpenedAsSavedLog = true;  // the saved-log format is tried first
      return AppResult(1);
    });
    BindAppMessage(this, WM_OPEN_WAV_FILE, openWav);
    BindAppMessage(this, WM_OPEN_WAV_FILE_ALT, openWav);
    BindAppMessage(this, WM_OPEN_DOC_DATA, [this](AppWParam, AppLParam) {
      m_viewMode = 5;
      return AppResult(1);
    });
    BindAppMessage(this, WM_OPEN_DOC_DATA_ALT, [this](AppWParam, AppLParam) {
      m_viewMode = 6;
      return AppResult(1);
    });
    return true;
  }

  int GetChannelCount() const { return int(m_channelRates.size()); }
  int GetFirstChannelRate() const { return m_channelRates.empty() ? 0 : m_channelRates.front(); }

  int m_viewMode = 0;       // 2 instrument log, 3 WAV recordings, 5/6 document data, 0 none
  int m_xAxisMode = 0;      // 0 absolute time, else relative time
  int m_sourceDevice = -1;  // -1 a file on disk, else the instrument index
  std::string m_logPath;
  std::vector<std::string> m_wavPaths;
  std::vector<int> m_channelRates;  // samples per second of each loaded channel
  bool m_logOpenedAsSavedLog = false;  // the last log request came as WM_OPEN_SAVED_LOG
};
