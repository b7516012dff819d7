#pragma once
// The file-list view: the view of every document the framework creates. Free (mode 0) until
// the instrument pane asks it to list an instrument's disk; then it shows the disk's files as
// large icons, sorts them, tells size and creation time under the mouse, and opens a file on
// double click (logs and recordings in a curve view, instrument data files in the desktop's
// program for them, fetched over the USB link when the disk refuses them).
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <string>
#include <vector>

#include "import/InstrumentFiles.h"
#include "platform/gui/AppMessage.h"
#include "foundation/AppMessages.h"
#include "shell/View.h"

class CFileDisplayView : public CView {
 public:
  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;
  void OnInitialUpdate() override;

  AppResult OnShowInstrumentFiles(AppWParam wParam, AppLParam lParam);
  void SortItems();
  // Opens path with the desktop's program; kind 1..4 first checks that the file opens for
  // reading and writing and otherwise asks the main frame to fetch it over the USB link.
  bool OpenFile(const std::string& path, int kind);
  // Opens the item at position (the double click).
  void OpenItem(long position);

  // The labels of the list in display order (for tests).
  std::vector<std::string> GetItemLabels() const;
  const std::vector<InstrumentFileEntry>& GetFiles() const { return m_files; }

  // 0 free, 1 listing an instrument's disk; the instrument's index in the table while 1.
  int Mode() const { return m_mode; }
  int Instrument() const { return m_instrument; }

 private:
  int m_mode = 0;
  int m_instrument = -1;
  int m_sortKind = 0;     // 0 name, 1 type, 2 date, 3 size
  void Fill();
  void OnContextMenu(wxContextMenuEvent& e);
  void OnMouseMove(wxMouseEvent& e);

  wxListCtrl* m_list = nullptr;
  wxImageList m_icons{32, 32, true, 3};
  std::vector<InstrumentFileEntry> m_files;
  long m_tipItem = -1;
};
