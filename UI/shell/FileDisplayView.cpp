/*
 * Shows the files of an instrument's disk as icons and opens the one that is double-clicked.
 * WM_OPEN_INSTRUMENT_WINDOW starts it: OnShowInstrumentFiles checks the index against the pane's
 * table, reads the folder into m_files and has SortItems order and show them. Row i of the control
 * stands for m_files[i], and both opening and the hover tip rely on that. Double click, context
 * menu and tip act only while m_mode is 1. CreateView must come first, since it makes m_list.
 */
#include "shell/FileDisplayView.h"

#include <fcntl.h>
#include <unistd.h>
#include <wx/artprov.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <stdexcept>

#include "import/ui/InstrumentPane.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"
#include "shell/MainFrame.h"

namespace {

constexpr int kRefresh = 5019, kByType = 5020, kByName = 5021, kBySize = 5022, kByDate = 5023;

// The result is a position in m_icons, so it must match the order in which OnInitialUpdate adds
// the bitmaps. A kind without an icon of its own, FILE_KIND_NX included, gets 0.
int ImageOf(const std::string& name) {
  switch (InstrumentFileKindOf(name)) {
    case FILE_KIND_LOG: return 1;
    case FILE_KIND_WAV: return 2;
    default: return 0;
  }
}

}  // namespace

bool CFileDisplayView::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!CView::CreateView(frame, doc)) return false;
  m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                          wxLC_ICON | wxLC_AUTOARRANGE | wxLC_SINGLE_SEL);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_list, 1, wxEXPAND);
  SetSizer(sizer);
  BindAppMessage(this, WM_OPEN_INSTRUMENT_WINDOW,
                 [this](AppWParam w, AppLParam l) { return OnShowInstrumentFiles(w, l); });
  m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) { OpenItem(e.GetIndex()); });
  m_list->Bind(wxEVT_CONTEXT_MENU, &CFileDisplayView::OnContextMenu, this);
  m_list->Bind(wxEVT_MOTION, &CFileDisplayView::OnMouseMove, this);
  // The menu handlers keep copies of this lambda after CreateView returns, so it captures nothing
  // but this. The kind stays in m_sortKind, and the next folder listed comes up in the same order.
  auto sortBy = [this](int kind) {
    m_sortKind = kind;
    SortItems();
  };
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { SortItems(); }, WxId(kRefresh));
  Bind(wxEVT_MENU, [sortBy](wxCommandEvent&) { sortBy(1); }, WxId(kByType));
  Bind(wxEVT_MENU, [sortBy](wxCommandEvent&) { sortBy(0); }, WxId(kByName));
  Bind(wxEVT_MENU, [sortBy](wxCommandEvent&) { sortBy(3); }, WxId(kBySize));
  Bind(wxEVT_MENU, [sortBy](wxCommandEvent&) { sortBy(2); }, WxId(kByDate));
  return true;
}

void CFileDisplayView::OnInitialUpdate() {
  // A repeated call adds nothing, so the bitmaps stay at 0 to 2.
  if (m_icons.GetImageCount() == 0) {
    wxSize size(32, 32);
    m_icons.Add(wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_OTHER, size));
    m_icons.Add(wxArtProvider::GetBitmap(wxART_REPORT_VIEW, wxART_OTHER, size));
    m_icons.Add(wxArtProvider::GetBitmap(wxART_CDROM, wxART_OTHER, size));
  }
  // SetImageList leaves ownership with the caller; AssignImageList would make the control delete a
  // member of this view.
  m_list->SetImageList(&m_icons, wxIMAGE_LIST_NORMAL);
}

AppResult CFileDisplayView::OnShowInstrumentFiles(AppWParam wParam, AppLParam lParam) {
  int index = int(lParam);
  if (CChildFrame* frame = GetParentFrame()) frame->ActivateFrame();
  CPanePropertyGrid* pane = CPanePropertyGrid::Get();
  // The mode and instrument change only for an instrument of the table.
  if (!pane || index < 0 || index >= pane->GetTable().GetCount()) return 0;
  // wParam 0 gives mode 1, the one that the other handlers accept.
  m_mode = int(wParam) + 1;
  m_instrument = index;
  std::string drive = pane->GetTable().GetDrive(index);
  if (drive.empty()) {
    m_mode = 0;
    return 0;
  }
  m_files = ListInstrumentFolder(drive);
  if (CChildFrame* frame = GetParentFrame()) {
    frame->SetCaptionText(pane->GetTable().GetNumber(index));
    frame->UpdateFrameTitle();
  }
  SortItems();
  return 0;
}

// The vector is sorted and the rows are rebuilt from it. Sorting the control by itself would break
// the match of row and index, and a double click would open another file.
void CFileDisplayView::SortItems() {
  SortInstrumentFiles(m_files, m_sortKind);
  Fill();
}

void CFileDisplayView::Fill() {
  m_list->DeleteAllItems();
  for (std::size_t i = 0; i < m_files.size(); ++i) {
    long item = m_list->InsertItem(long(i), wxString::FromUTF8(m_files[i].name), ImageOf(m_files[i].name));
    m_list->SetItemData(item, long(i));
  }
}

std::vector<std::string> CFileDisplayView::GetItemLabels() const {
  std::vector<std::string> labels;
  for (long i = 0; i < m_list->GetItemCount(); ++i) labels.push_back(m_list->GetItemText(i).utf8_string());
  return labels;
}

void CFileDisplayView::OpenItem(long position) {
  if (m_mode != 1 || position < 0 || position >= long(m_files.size())) return;
  CPanePropertyGrid* pane = CPanePropertyGrid::Get();
  if (!pane) return;
  // The drive is looked up again at each opening, not kept from the listing; when it is empty,
  // nothing opens.
  std::string drive = pane->GetTable().GetDrive(m_instrument);
  if (drive.empty()) return;
  std::string path = drive + "/" + m_files[std::size_t(position)].name;
  CChildFrame* frame = GetParentFrame();
  wxEvtHandler* main = frame ? static_cast<wxEvtHandler*>(frame->GetMainFrame()) : nullptr;
  switch (InstrumentFileKindOf(path)) {
    case FILE_KIND_LOG:
      // The message carries the address of a local, which is valid only until OpenItem returns.
      if (main) SendAppMessage(main, WM_OPEN_LOG_FILE, m_instrument, reinterpret_cast<AppLParam>(&path));
      break;
    case FILE_KIND_WAV:
      if (main) SendAppMessage(main, WM_OPEN_WAV_FILE, m_instrument, reinterpret_cast<AppLParam>(&path));
      break;
    case FILE_KIND_NX: OpenFile(path, 4); break;
    default: break;
  }
}

bool CFileDisplayView::OpenFile(const std::string& path, int kind) {
  if (kind >= 1 && kind <= 4) {
    // Asking for write access too makes a read-only file fail here just as a missing one does.
    // Either way the main frame is asked to fetch it and no program starts.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      CChildFrame* frame = GetParentFrame();
      if (frame && frame->GetMainFrame()) {
        std::string copy = path;
        SendAppMessage(frame->GetMainFrame(), WM_READ_INSTRUMENT_FILE,
                       reinterpret_cast<AppWParam>(&copy), m_instrument);
      }
      return true;
    }
    ::close(fd);
  }
  // An argument vector, never a shell command line.
  const char* argv[] = {"xdg-open", path.c_str(), nullptr};
  wxExecute(argv, wxEXEC_ASYNC);
  return true;
}

void CFileDisplayView::OnContextMenu(wxContextMenuEvent&) {
  if (m_mode != 1) return;
  wxMenu menu;
  // The toolkit reads what follows a tab as a key to bind, and drops a text that names none:
  // these texts ("(Ctrl+f)" binds nothing) are shown as they read, after spaces.
  menu.Append(WxId(kRefresh), wxString::FromUTF8("刷新    (Ctrl+f)"));
  // Made with new because the parent menu takes ownership of a submenu and deletes it.
  auto* arrange = new wxMenu;
  arrange->Append(WxId(kByType), wxString::FromUTF8("类型    (&T)"));
  arrange->Append(WxId(kByName), wxString::FromUTF8("名称    (&N)"));
  arrange->Append(WxId(kBySize), wxString::FromUTF8("大小    (&S)"));
  arrange->Append(WxId(kByDate), wxString::FromUTF8("修改日期    (&M)"));
  menu.AppendSubMenu(arrange, wxString::FromUTF8("排列图标"));
  PopupMenu(&menu);
}

void CFileDisplayView::OnMouseMove(wxMouseEvent& e) {
  // Skipped first, so that the control still handles the motion itself on every path below.
  e.Skip();
  if (m_mode != 1) return;
  int flags = 0;
  long item = m_list->HitTest(e.GetPosition(), flags);
  if (item < 0 || item >= long(m_files.size()) || e.LeftIsDown()) {
    // Forgetting the item lets its tip be set again when the mouse comes back to it.
    m_tipItem = -1;
    m_list->UnsetToolTip();
    return;
  }
  // The tip is set once per item, not at every motion over it.
  if (item == m_tipItem) return;
  m_tipItem = item;
  const auto& f = m_files[std::size_t(item)];
  m_list->SetToolTip(wxString::FromUTF8(FormatInstrumentFileSize(f.size) + "\n" + f.created));
}
