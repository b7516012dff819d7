#include "import/ui/InstrumentPane.h"

#include <wx/artprov.h>
#include <wx/aui/framemanager.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "document/DocServices.h"
#include "foundation/StringTable.h"
#include "foundation/AppMessages.h"

namespace {

CPanePropertyGrid* g_pane = nullptr;

struct ReplyPayload {
  std::shared_ptr<const HidReply> reply;
};

}  // namespace

const HidReply* AppHidReplyOwner::ReplyOf(const AppMessageEvent& e) {
  if (auto* p = e.GetPayloadAs<ReplyPayload>()) return p->reply.get();
  return reinterpret_cast<const HidReply*>(e.GetWParam());
}

void AppHidReplyOwner::DeliverReply(unsigned message, std::shared_ptr<const HidReply> reply,
                                    bool wait) {
  // wParam: the reply, lParam: its length. A sent reply lives for the send; a posted one
  // travels in the payload, so the receiver never reads freed memory.
  auto w = reinterpret_cast<AppWParam>(reply.get());
  auto l = AppLParam(reply->data.size());
  if (wait)
    SendAppMessage(m_target, message, w, l);
  else
    PostAppMessage(m_target, message, w, l, std::make_shared<ReplyPayload>(ReplyPayload{reply}));
}

CMyTaskPanel::CMyTaskPanel(wxWindow* owner, wxWindowID id)
    : wxTreeCtrl(owner, id, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_SINGLE | wxTR_NO_LINES | wxTR_FULL_ROW_HIGHLIGHT),
      m_owner(owner) {}

CPanePropertyGrid::CPanePropertyGrid(wxWindow* parent, wxWindowID id, wxEvtHandler* mainFrame,
                                     std::filesystem::path tempFolder)
    : wxPanel(parent, id, wxDefaultPosition, wxSize(200, 220), wxCLIP_CHILDREN),
      m_target(this),
      m_mainFrame(mainFrame),
      m_images(16, 16, true, 2) {
  g_pane = this;
  m_owner = std::make_shared<AppHidReplyOwner>(m_target.GetHandle());
  m_table.SetOwner(m_owner);
  m_download = std::make_unique<CFlashDownload>(m_table, m_owner,
                                                static_cast<IFlashDownloadClient&>(*this), tempFolder);
  m_recording = std::make_unique<ThreadFlashOperate>(m_table, parent, tempFolder);

  BindAppMessage(this, WM_REFRESH_INSTRUMENTS, [this](AppWParam, AppLParam) {
    RefreshInstrument();
    return AppResult(1);
  });
  BindAppMessage(this, WM_SCAN_INSTRUMENT_DRIVES, [this](AppWParam, AppLParam) {
    ScanInstrumentDrives();
    return AppResult(1);
  });
  BindAppMessage(this, WM_DEVICE_CHANGE, [this](AppWParam w, AppLParam) { return OnDeviceChange(w); });
  BindAppMessageEvent(this, WM_HID_TEXT_REPLY, [this](AppMessageEvent& e) {
    const HidReply* reply = AppHidReplyOwner::ReplyOf(e);
    return reply ? OnInstrumentText(*reply) : AppResult(1);
  });
  BindAppMessageEvent(this, WM_HID_DIRECTORY_REPLY, [this](AppMessageEvent& e) {
    const HidReply* reply = AppHidReplyOwner::ReplyOf(e);
    return reply ? AppResult(m_download->OnInstrumentDirectory(*reply)) : AppResult(1);
  });
  BindAppMessageEvent(this, WM_HID_INFO_REPLY, [this](AppMessageEvent& e) {
    const HidReply* reply = AppHidReplyOwner::ReplyOf(e);
    return reply ? AppResult(m_download->OnInstrumentInfo(*reply)) : AppResult(1);
  });
  BindAppMessageEvent(this, WM_HID_PAGE_REPLY, [this](AppMessageEvent& e) {
    const HidReply* reply = AppHidReplyOwner::ReplyOf(e);
    return reply ? AppResult(m_download->OnInstrumentPage(*reply)) : AppResult(1);
  });
  // Plug and unplug news from the hot-plug thread, as messages to this window.
  AppHandle handle = m_target.GetHandle();
  m_hotplug.Start([handle](const std::string& subsystem, const std::string&) {
    int kind = subsystem == "hidraw" ? DEVICE_CHANGE_HID
               : subsystem == "block" ? DEVICE_CHANGE_DISK
                                      : DEVICE_CHANGE_MOUNTS;
    PostAppMessage(handle, WM_DEVICE_CHANGE, kind, 0);
  });
}

CPanePropertyGrid::~CPanePropertyGrid() {
  m_hotplug.Stop();
  m_recording.reset();
  if (g_pane == this) g_pane = nullptr;
}

CPanePropertyGrid* CPanePropertyGrid::Get() { return g_pane; }

bool CPanePropertyGrid::CreateTaskPanel() {
  m_panel = new CMyTaskPanel(this, wxID_HIGHEST + 5005);
  m_images.Add(wxArtProvider::GetBitmap(wxART_TICK_MARK, wxART_OTHER, wxSize(16, 16)));
  m_images.Add(wxArtProvider::GetBitmap(wxART_CROSS_MARK, wxART_OTHER, wxSize(16, 16)));
  m_panel->SetImageList(&m_images);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_panel, 1, wxEXPAND);
  SetSizer(sizer);
  m_panel->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& e) { OnItemClicked(e.GetItem()); });
  // A click on the item that is selected already changes no selection; it lists the disk
  // again all the same (after the tree has handled the click).
  m_panel->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    e.Skip();
    int flags = 0;
    wxTreeItemId item = m_panel->HitTest(e.GetPosition(), flags);
    if (!item.IsOk() || !(flags & wxTREE_HITTEST_ONITEM) || item != m_panel->GetSelection()) return;
    const int index = ItemIndex(item);
    if (index >= 0) CallAfter([this, index] { OpenInstrument(index); });
  });
  // Enter on the selected item; a double click is two clicks already.
  m_panel->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent& e) {
    if (!wxGetMouseState().LeftIsDown()) OnItemClicked(e.GetItem());
  });
  RefreshInstrument();
  return true;
}

void CPanePropertyGrid::RefreshInstrument() {
  if (!m_panel) return;
  m_panel->DeleteAllItems();
  wxTreeItemId group = m_panel->AddRoot(wxString::FromUTF8(LoadStr(4005)));
  int count = m_table.GetCount();
  for (int i = 0; i < count; ++i) {
    std::string caption = LoadStr(4004) + ":" + m_table.GetNumber(i);
    m_panel->AppendItem(group, wxString::FromUTF8(caption), m_table.IsPresent(i) ? 0 : 1);
  }
  if (count == 1) m_panel->Expand(group);
  else m_panel->Collapse(group);
  FitCaptions();
}

void CPanePropertyGrid::FitCaptions() {
  // The width that shows every caption whole: the item's text behind the tree's two indents
  // (group and item), its icon and a margin on either side.
  wxTreeItemId root = m_panel->GetRootItem();
  int widest = m_panel->GetTextExtent(m_panel->GetItemText(root)).x;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId it = m_panel->GetFirstChild(root, cookie); it.IsOk(); it = m_panel->GetNextChild(root, cookie))
    widest = std::max(widest, m_panel->GetTextExtent(m_panel->GetItemText(it)).x);
  const int indent = int(m_panel->GetIndent());
  int needed = widest + 2 * indent + 16 + 2 * 16 + (GetSize().x - m_panel->GetClientSize().x);
  // An instrument number of any length widens the pane to half the main window at most; the
  // tree scrolls to the rest.
  if (wxWindow* top = wxGetTopLevelParent(this)) needed = std::min(needed, top->GetClientSize().x / 2);
  if (needed <= m_fitWidth) return;
  wxAuiManager* manager = wxAuiManager::GetManager(this);
  if (!manager) return;  // not docked yet
  wxAuiPaneInfo& info = manager->GetPane(this);
  if (!info.IsOk()) return;
  m_fitWidth = needed;
  // The dock keeps the pane at least this wide from now on.
  info.MinSize(std::max(needed, info.min_size.x), info.min_size.y);
  if (info.best_size.x < needed) info.BestSize(needed, info.best_size.y);
  if (GetSize().x < needed) manager->Update();
}

std::vector<std::string> CPanePropertyGrid::GetItemCaptions() const {
  std::vector<std::string> captions;
  if (!m_panel || !m_panel->GetRootItem().IsOk()) return captions;
  wxTreeItemId root = m_panel->GetRootItem();
  captions.push_back(m_panel->GetItemText(root).utf8_string());
  wxTreeItemIdValue cookie;
  for (wxTreeItemId item = m_panel->GetFirstChild(root, cookie); item.IsOk();
       item = m_panel->GetNextChild(root, cookie)) {
    captions.push_back(m_panel->GetItemText(item).utf8_string() +
                       (m_panel->GetItemImage(item) == 0 ? "|present" : "|absent"));
  }
  return captions;
}

int CPanePropertyGrid::ItemIndex(const wxTreeItemId& item) const {
  if (!m_panel || !item.IsOk() || item == m_panel->GetRootItem()) return -1;
  wxTreeItemId root = m_panel->GetRootItem();
  wxTreeItemIdValue cookie;
  int index = 0;
  for (wxTreeItemId it = m_panel->GetFirstChild(root, cookie); it.IsOk();
       it = m_panel->GetNextChild(root, cookie), ++index) {
    if (it == item) return index;
  }
  return -1;
}

void CPanePropertyGrid::OnItemClicked(const wxTreeItemId& item) { OpenInstrument(ItemIndex(item)); }

void CPanePropertyGrid::OpenInstrument(int index) {
  if (index >= 0 && index < m_table.GetCount() && m_mainFrame)
    SendAppMessage(m_mainFrame, WM_OPEN_INSTRUMENT_WINDOW, 0, index);
}

void CPanePropertyGrid::EnumerateInstruments() { m_table.EnumerateInstruments(); }

void CPanePropertyGrid::ScanInstrumentDrives() {
  m_table.ScanInstrumentDrives();
  RefreshInstrument();
}

AppResult CPanePropertyGrid::OnInstrumentText(const HidReply&) {
  // The number is in the link already; the disk may be known now too.
  ScanInstrumentDrives();
  return 1;
}

AppResult CPanePropertyGrid::OnDeviceChange(AppWParam kind) {
  if (kind == DEVICE_CHANGE_HID || kind == DEVICE_CHANGE_DISK) EnumerateInstruments();
  // A disk that went (or an instrument that went with it) is forgotten at once.
  m_table.ScanInstrumentDrives();
  RefreshInstrument();
  return 1;
}

AppResult CPanePropertyGrid::OnReadInstrumentFile(const std::string& path, int index) {
  m_download->Start(path, index, CFlashDownload::Kind::FirstPages);
  return 1;
}

void CPanePropertyGrid::OnDownloadComplete(const std::string& path, bool) {
  // The data file opens in the desktop's text program (its copy is named as text, see
  // CFlashDownload::TextCopyName); an argument vector, no shell.
  const char* argv[] = {"xdg-open", path.c_str(), nullptr};
  wxExecute(argv, wxEXEC_ASYNC);
}

bool CPanePropertyGrid::ReadInstrumentRecording(const std::string& path, int index) {
  return m_recording->Start(path, index);
}

// ---- Whole recordings for the curve view ---------------------------------------------------

ThreadFlashOperate::ThreadFlashOperate(CInstrumentTable& table, wxWindow* mainFrame,
                                       std::filesystem::path folder)
    : m_target(this), m_mainFrame(mainFrame) {
  auto owner = std::make_shared<AppHidReplyOwner>(m_target.GetHandle());
  m_download = std::make_unique<CFlashDownload>(table, owner, *this, std::move(folder));
  BindAppMessageEvent(this, WM_HID_DIRECTORY_REPLY, [this](AppMessageEvent& e) {
    const HidReply* reply = AppHidReplyOwner::ReplyOf(e);
    return reply ? AppResult(m_download->OnInstrumentDirectory(*reply)) : AppResult(1);
  });
  BindAppMessageEvent(this, WM_HID_INFO_REPLY, [this](AppMessageEvent& e) {
    const HidReply* reply = AppHidReplyOwner::ReplyOf(e);
    if (!reply) return AppResult(1);
    AppResult r = m_download->OnInstrumentInfo(*reply);
    // The progress window opens once the pages are being asked for; 取消 ends the download.
    if (m_download->IsRunning() && !m_progress.IsOpen())
      m_progress.Open(m_mainFrame, LoadStr(4168), LoadStr(4168) + m_download->GetTarget().string() + "...",
                      [this] { m_download->Cancel(); });
    return r;
  });
  BindAppMessageEvent(this, WM_HID_PAGE_REPLY, [this](AppMessageEvent& e) {
    const HidReply* reply = AppHidReplyOwner::ReplyOf(e);
    return reply ? AppResult(m_download->OnInstrumentPage(*reply)) : AppResult(1);
  });
}

ThreadFlashOperate::~ThreadFlashOperate() = default;

bool ThreadFlashOperate::Start(const std::string& path, int index) {
  if (m_download->IsRunning()) {
    DocMessageBox(LoadStr(4166), mb::ICONWARNING);
    return false;
  }
  return m_download->Start(path, index, CFlashDownload::Kind::WholeFile);
}

void ThreadFlashOperate::OnDownloadProgress(int percent) { m_progress.Update(percent); }

bool ThreadFlashOperate::IsDownloadCancelled() { return m_progress.WasCancelled(); }

void ThreadFlashOperate::OnDownloadComplete(const std::string& path, bool) {
  m_progress.Close();
  // After the handler that started the download has returned.
  if (wxWindow* frame = m_mainFrame)
    frame->CallAfter([frame, copy = path] {
      SendAppMessage(frame, WM_OPEN_WAV_FILE, -1, reinterpret_cast<AppLParam>(&copy));
    });
}

void ThreadFlashOperate::OnDownloadFailed() { m_progress.Close(); }
