#pragma once
// The instrument pane: the instruments the program has seen, one clickable item each
// ("仪器编号:" and the number) in the group "仪器连接状态", with a connected or not-connected
// icon. It owns the instrument table, listens for hot-plug news, asks new instruments for their
// numbers, finds their disks, and runs the data-file download that the file list asks for.
#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/treectrl.h>

#include <filesystem>
#include <memory>

#include "import/FlashDownload.h"
#include "import/InstrumentTable.h"
#include "import/ui/FlashProgress.h"
#include "platform/gui/AppMessage.h"
#include "platform/hid/Hotplug.h"

// The toolkit's message of a device change, carried to the pane from the hot-plug thread.
constexpr unsigned WM_DEVICE_CHANGE = 0x0219;
// wParam of WM_DEVICE_CHANGE.
enum DeviceChangeKind : int { DEVICE_CHANGE_HID = 1, DEVICE_CHANGE_DISK = 2, DEVICE_CHANGE_MOUNTS = 3 };

// Replies of the instrument link, posted (or sent) to a window by its handle.
class AppHidReplyOwner : public IHidReplyOwner {
 public:
  explicit AppHidReplyOwner(AppHandle target) : m_target(target) {}
  void DeliverReply(unsigned message, std::shared_ptr<const HidReply> reply, bool wait) override;

  // The reply that a message DeliverReply sent or posted carries (null for none).
  static const HidReply* ReplyOf(const AppMessageEvent& e);

 private:
  AppHandle m_target;
};

class CPanePropertyGrid;
class ThreadFlashOperate;

// The task panel: one group, one item per instrument.
class CMyTaskPanel : public wxTreeCtrl {
 public:
  CMyTaskPanel(wxWindow* owner, wxWindowID id);
  wxWindow* m_owner;
};

class CPanePropertyGrid : public wxPanel, public IFlashDownloadClient {
 public:
  static constexpr int kFirstItemId = 7000;

  // mainFrame receives 5007 on a click; tempFolder takes downloaded copies.
  CPanePropertyGrid(wxWindow* parent, wxWindowID id, wxEvtHandler* mainFrame,
                    std::filesystem::path tempFolder);
  ~CPanePropertyGrid() override;

  // Docked in the main frame's pane manager, which forces a pane whose place changed to paint
  // at once after each layout (a wait for the X server first): the area it marked is painted
  // with the window's next frame instead.
  void Update() override {}

  // The one pane of the program (null before it exists and after it has gone).
  static CPanePropertyGrid* Get();

  bool CreateTaskPanel();
  void RefreshInstrument();
  void ScanInstrumentDrives();
  CInstrumentTable& GetTable() { return m_table; }
  CMyTaskPanel* GetTaskPanel() const { return m_panel; }
  // Rebuilds the table: after a plug or unplug, and once at start.
  void EnumerateInstruments();

  // The data-file download over the link (6011 to the main frame): path on the disk, index.
  AppResult OnReadInstrumentFile(const std::string& path, int index);
  // A recording the curve view could not read from the disk: fetched whole over the link,
  // then opened from the copy. False when nothing was started.
  bool ReadInstrumentRecording(const std::string& path, int index);

  // Shown item captions in order (for the tests' dumps).
  std::vector<std::string> GetItemCaptions() const;
  // The time-out of each link's reads (tests shorten it).
  void SetReadTimeout(int ms) { m_table.SetReadTimeout(ms); }

 private:
  void OnItemClicked(const wxTreeItemId& item);
  // Widens the pane in its dock so that the captions show whole.
  void FitCaptions();
  // The table index of an instrument's item; -1 for the group or no item.
  int ItemIndex(const wxTreeItemId& item) const;
  // Asks the main frame to list the instrument's disk (5007).
  void OpenInstrument(int index);
  AppResult OnInstrumentText(const HidReply& reply);
  AppResult OnDeviceChange(AppWParam kind);
  void OnDownloadComplete(const std::string& path, bool wholeFile) override;

  AppMessageTarget m_target;
  wxEvtHandler* m_mainFrame;
  CMyTaskPanel* m_panel = nullptr;
  wxImageList m_images;
  CInstrumentTable m_table;
  std::shared_ptr<AppHidReplyOwner> m_owner;
  std::unique_ptr<CFlashDownload> m_download;
  std::unique_ptr<class ThreadFlashOperate> m_recording;
  hid::HotplugMonitor m_hotplug;
  int m_fitWidth = 0;  // the widest that the captions have asked for
};

// A whole recording fetched from an instrument's flash for the curve view, with its progress
// window ("正在复制wav文件到" and the copy). When complete, the copy opens as a recording:
// WM_OPEN_WAV_FILE with wParam -1 to the main window.
class ThreadFlashOperate : public wxEvtHandler, public IFlashDownloadClient {
 public:
  ThreadFlashOperate(CInstrumentTable& table, wxWindow* mainFrame, std::filesystem::path folder);
  ~ThreadFlashOperate() override;
  bool Start(const std::string& path, int index);

  void OnDownloadComplete(const std::string& path, bool wholeFile) override;
  void OnDownloadProgress(int percent) override;
  bool IsDownloadCancelled() override;
  void OnDownloadFailed() override;

 private:
  AppMessageTarget m_target;
  wxWindow* m_mainFrame;
  std::unique_ptr<CFlashDownload> m_download;
  FlashProgress m_progress;
};
