#include "curveview/ui/TarvexViewFlash.h"

#include <algorithm>
#include <utility>

#include "curveview/ui/TarvexView.h"
#include "document/DocServices.h"
#include "foundation/StringTable.h"
#include "import/ui/InstrumentPane.h"
#include "foundation/AppMessages.h"

FlashLogDownloadRunner::FlashLogDownloadRunner(CTarvexView& view)
    : m_view(view), m_target(this), m_reader(m_channels.data()) {
  auto bind = [this](unsigned message, int (CFlashDownload::*handler)(const HidReply&)) {
    BindAppMessageEvent(this, message, [this, handler](AppMessageEvent& e) {
      const HidReply* reply = AppHidReplyOwner::ReplyOf(e);
      if (!reply || !m_download) return AppResult(1);
      return AppResult(((*m_download).*handler)(*reply));
    });
  };
  bind(WM_HID_DIRECTORY_REPLY, &CFlashDownload::OnInstrumentDirectory);
  bind(WM_HID_PAGE_REPLY, &CFlashDownload::OnInstrumentPage);
  BindAppMessageEvent(this, WM_HID_INFO_REPLY, [this](AppMessageEvent& e) {
    const HidReply* reply = AppHidReplyOwner::ReplyOf(e);
    if (!reply || !m_download) return AppResult(1);
    AppResult r = m_download->OnInstrumentInfo(*reply);
    // The progress window opens once the pages are being asked for; 取消 ends the download.
    if (m_download->IsRunning() && !m_progress.IsOpen())
      m_progress.Open(&m_view, LoadStr(4167), LoadStr(4167), [this] {
        if (m_download) m_download->Cancel();
      });
    return r;
  });
}

FlashLogDownloadRunner::~FlashLogDownloadRunner() = default;

bool FlashLogDownloadRunner::Start(const std::string& path, int index) {
  CPanePropertyGrid* pane = CPanePropertyGrid::Get();
  if (!pane || (IsRunning() && !Abandoned())) {
    DocMessageBox(LoadStr(4166), mb::ICONWARNING);
    return false;
  }
  if (!m_download) {
    auto owner = std::make_shared<AppHidReplyOwner>(m_target.GetHandle());
    m_download = std::make_unique<CFlashDownload>(pane->GetTable(), owner, *this, std::filesystem::path());
  }
  m_progress.Close();
  m_index = index;
  m_path = path;
  m_lastPercent = 0;
  m_badHeader = false;
  // Each download reads into channels of its own.
  for (NoiseData& channel : m_channels) channel = NoiseData();
  // What an earlier download reports while it is ended here is not for the view.
  ++m_generation;
  const bool started = m_download->Start(path, index, CFlashDownload::Kind::Log);
  m_runGeneration = m_generation;
  return started;
}

void FlashLogDownloadRunner::Stop() {
  // A running download ends at its next reply; neither it nor a result still on its way to
  // the view touches the view any more.
  ++m_generation;
  m_progress.Close();
}

bool FlashLogDownloadRunner::OnLogPage(const std::uint8_t* page, int length, bool header, bool laterPage) {
  if (Abandoned()) return false;
  if (header) {
    m_badHeader = !m_reader.ParseFlashRecordHeader(page, length);
    return !m_badHeader;
  }
  const bool more = m_reader.ParseFlashLogPage(page, length, laterPage);
  const int percent = m_reader.Percent();
  if (percent > m_lastPercent) {
    m_lastPercent = percent;
    m_progress.Update(percent);
  }
  return more;
}

bool FlashLogDownloadRunner::IsDownloadCancelled() { return Abandoned() || m_progress.WasCancelled(); }

void FlashLogDownloadRunner::OnLogComplete() {
  if (Abandoned()) return;
  if (m_reader.Refused()) {
    // A log that would not fit in memory is not shown at all.
    const std::string message = m_reader.RefusalMessage();
    OnDownloadFailed();
    CallAfter([message, run = m_runGeneration, this] {
      if (run == m_generation) DocMessageBox(message);
    });
    return;
  }
  m_progress.Close();
  // Shown after the reply's handler has returned (the view may ask the open-mode question).
  CallAfter([this, run = m_runGeneration] {
    if (run != m_generation) return;
    m_view.ShowFlashLogData(m_path, std::exchange(m_channels, std::array<NoiseData, 8>{}), m_index);
  });
}

void FlashLogDownloadRunner::OnDownloadFailed() {
  if (Abandoned()) return;
  m_progress.Close();
  // Nothing of a broken-off log is kept.
  for (NoiseData& channel : m_channels) channel = NoiseData();
  const bool badHeader = m_badHeader;
  CallAfter([this, badHeader, run = m_runGeneration] {
    if (run != m_generation) return;
    // Nothing of a broken-off log is shown; the view shows what it showed.
    if (badHeader) DocMessageBox(LoadStr(4026));
  });
}
