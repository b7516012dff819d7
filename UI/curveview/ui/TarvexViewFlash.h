#pragma once
// The curve view's download of an instrument log from the instrument's flash memory, for a
// log that the instrument's disk cannot give: the record header and the row pages are read
// into eight channels held here under a progress window
// ("正在读取外部flash中log文件..."), and the log is shown when its pages are all read. A download
// that the user breaks off, or that the link ends early, shows nothing of it.
#include <wx/event.h>

#include <array>
#include <memory>
#include <string>

#include "document/NoiseData.h"
#include "import/FlashDownload.h"
#include "import/FlashLog.h"
#include "import/ui/FlashProgress.h"
#include "platform/gui/AppMessage.h"

class CTarvexView;

class FlashLogDownloadRunner : public wxEvtHandler, public IFlashDownloadClient {
 public:
  explicit FlashLogDownloadRunner(CTarvexView& view);
  ~FlashLogDownloadRunner() override;

  // Starts reading the log at path (its path on the instrument's disk) from instrument index.
  // False when nothing was started.
  bool Start(const std::string& path, int index);
  // Abandons a running download: it ends at its next reply and nothing is shown of it.
  void Stop();
  bool IsRunning() const { return m_download && m_download->IsRunning(); }

  void OnDownloadComplete(const std::string&, bool) override {}  // a log makes no file
  bool OnLogPage(const std::uint8_t* page, int length, bool header, bool laterPage) override;
  void OnLogComplete() override;
  void OnDownloadFailed() override;
  bool IsDownloadCancelled() override;

 private:
  CTarvexView& m_view;
  AppMessageTarget m_target;
  std::unique_ptr<CFlashDownload> m_download;
  // The log being read, handed to the view whole once its pages are all read.
  std::array<NoiseData, 8> m_channels;
  FlashLogReader m_reader;
  FlashProgress m_progress;
  int m_index = -1;
  std::string m_path;  // the log's path on the instrument's disk
  int m_lastPercent = 0;
  bool m_badHeader = false;
  // Start and Stop count up; a run whose number is not the current one is abandoned.
  unsigned m_generation = 0;
  unsigned m_runGeneration = 0;
  bool Abandoned() const { return m_runGeneration != m_generation; }
};
