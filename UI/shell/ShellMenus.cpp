/*
 * Builds the main frame's menu bars and accelerator table from constant tables, and applies
 * editing keys to a focused text field. Menus and accelerators both pass their command numbers
 * through WxId, so a menu item and its key raise the same wx id. The accelerator table also
 * decides which typed characters the text field handler takes, so a new entry there can change
 * what that handler does.
 */
#include "shell/ShellMenus.h"

#include <set>
#include <utility>

#include <wx/event.h>
#include <wx/textentry.h>
#include <wx/window.h>

#include "shell/CommandIds.h"
#include "shell/TextUndo.h"

namespace {

const std::vector<MenuPopupDef> kMenu128 = {
    {"文件(&F)", {{ID_FILE_NEW, "新建(&N)\tCtrl+N"}, {0, nullptr}, {ID_APP_EXIT, "退出(&X)\tCtrl+Q"}}},
    {"查看(&V)", {{ID_VIEW_STATUS_BAR, "状态栏(&S)"}}},
    {"帮助(&H)",
     {{ID_README, "版本信息"}, {ID_HELP_FILE, "帮助文档\tF1"}, {ID_APP_ABOUT, "关于 Tarvex(&A)..."}}},
};

const std::vector<MenuPopupDef> kMenu129 = {
    {"文件(&F)",
     {{ID_FILE_NEW, "新建(&N)\tCtrl+N"},
      {ID_FILE_OPEN, "打开(&O)...\tCtrl+O"},
      {ID_READ_MAKER_DB, "读取"},
      {ID_FILE_CLOSE, "关闭(&C)"},
      {ID_FILE_SAVE_AS, "另存为(&A)...\tCtrl+Shift+S"},
      {0, nullptr},
      {ID_APP_EXIT, "退出(&X)\tCtrl+Q"}}},
    {"查看(&V)", {{ID_VIEW_STATUS_BAR, "状态栏(&S)"}, {ID_PROPERTY_PANE, "属性栏(&P)"}}},
    {"主题(&H)",
     {{ID_THEME1, "主题1"}, {ID_THEME2, "主题2"}, {ID_THEME3, "主题3"}, {ID_THEME4, "主题4"}}},
    {"窗口(&W)",
     {{ID_WINDOW_NEW, "新建窗口(&N)"},
      {ID_WINDOW_CASCADE, "层叠(&C)"},
      {ID_WINDOW_TILE_HORZ, "平铺(&T)"}}},
    {"设置(&S)", {{ID_LOG_OPEN_MODE, "Log打开方式设置"}}},
    {"分析",
     {{ID_NOISE_ANALYSIS, "噪声分析"},
      {ID_LEQ_ANALYSIS, "等效声级分析"},
      {ID_DB31470, "DB31/470"},
      {ID_CURSOR_LOCATE, "光标定位"}}},
    {"数据维护", {{ID_AIRPORT, "机场维护"}, {ID_MONITOR_POINT, "点位管理"}}},
    {"航班", {{ID_FLIGHT_INFO, "航班列表"}, {ID_IMPORT_FLIGHT, "导入航班"}}},
    {"事件", {{ID_FLIGHT_EVENTS, "事件列表"}}},
    {"报表", {{ID_REPORT_INFO, "日报表"}}},
    {"帮助(&H)",
     {{ID_README, "版本信息"}, {ID_HELP_FILE, "帮助文档\tF1"}, {ID_APP_ABOUT, "关于 Tarvex(&A)..."}}},
};

// Stands in for unknown ids, so that MenuDefinition can return a reference in every case.
const std::vector<MenuPopupDef> kNoMenu;

// Items listed here get a check mark when the bar is built; a new toggle command has to be added
// here as well as to its popup.
bool IsCheckItem(int command) {
  return command == ID_VIEW_STATUS_BAR || command == ID_PROPERTY_PANE;
}

}  // namespace

const std::vector<MenuPopupDef>& MenuDefinition(int resourceId) {
  if (resourceId == 128) return kMenu128;
  if (resourceId == 129) return kMenu129;
  return kNoMenu;
}

// The bar takes ownership of each appended menu, and the caller receives the bar. An id other than
// 128 or 129 gives a bar with no popups, not null.
wxMenuBar* CreateMenuBar(int resourceId) {
  auto* bar = new wxMenuBar();
  for (const MenuPopupDef& popup : MenuDefinition(resourceId)) {
    auto* menu = new wxMenu();
    for (const MenuItemDef& item : popup.items) {
      // A separator's text is null, so it must be handled before the text is converted.
      if (item.command == 0) {
        menu->AppendSeparator();
      } else {
        // wx reads the part after the tab as a shortcut too, so a key changed in a label must also
        // be changed in Accelerators128.
        menu->Append(WxId(item.command), wxString::FromUTF8(item.text), wxString(),
                     IsCheckItem(item.command) ? wxITEM_CHECK : wxITEM_NORMAL);
      }
    }
    bar->Append(menu, wxString::FromUTF8(popup.title));
  }
  return bar;
}

// Flags are compared exactly wherever this table is searched: Ctrl+S and Ctrl+Shift+S are separate
// keys with separate commands.
const std::vector<AcceleratorDef>& Accelerators128() {
  static const std::vector<AcceleratorDef> table = {
      {wxACCEL_SHIFT, 'R', 5051},
      {wxACCEL_CTRL, WXK_INSERT, ID_EDIT_COPY},
      {wxACCEL_SHIFT, WXK_DELETE, ID_EDIT_CUT},
      {wxACCEL_CTRL, 'X', ID_EDIT_CUT},
      {wxACCEL_CTRL, 'V', ID_EDIT_PASTE},
      {wxACCEL_SHIFT, WXK_INSERT, ID_EDIT_PASTE},
      // Ctrl+Z is the curve view's undo, as its menu shows; in a focused text field the
      // field's own undo takes it first (TextUndo.h).
      {wxACCEL_ALT, WXK_BACK, ID_EDIT_UNDO},
      {wxACCEL_CTRL, 'R', 5050},
      {wxACCEL_CTRL, 'N', ID_FILE_NEW},
      {wxACCEL_CTRL, 'O', ID_FILE_OPEN},
      {wxACCEL_CTRL, 'P', ID_FILE_PRINT},
      {wxACCEL_CTRL, 'S', ID_FILE_SAVE},
      {wxACCEL_NORMAL, WXK_F6, ID_NEXT_PANE},
      {wxACCEL_SHIFT, WXK_F6, ID_PREV_PANE},
      {wxACCEL_CTRL, 'B', 5059},
      {wxACCEL_CTRL, 'Z', 5058},
      {wxACCEL_CTRL, 'C', 5075},
      {wxACCEL_NORMAL, WXK_DELETE, 5057},
      {wxACCEL_CTRL, 'E', 5056},
      // The desktop's own keys, in every view: quit, close the tab, save as, the manual.
      {wxACCEL_CTRL, 'Q', ID_APP_EXIT},
      {wxACCEL_CTRL, 'W', ID_CLOSE_TAB},
      {wxACCEL_CTRL | wxACCEL_SHIFT, 'S', ID_FILE_SAVE_AS},
      {wxACCEL_NORMAL, WXK_F1, ID_HELP_FILE},
  };
  return table;
}

wxAcceleratorTable CreateAcceleratorTable128() {
  std::vector<wxAcceleratorEntry> entries;
  std::set<std::pair<int, int>> seen;
  for (const AcceleratorDef& a : Accelerators128()) {
    // The set holds flags and key code together, so Ctrl+R and Shift+R both stay.
    if (!seen.insert({a.flags, a.keyCode}).second) continue;  // the first entry acts
    entries.emplace_back(a.flags, a.keyCode, WxId(a.command));
  }
  return wxAcceleratorTable(int(entries.size()), entries.data());
}

namespace {

bool IsTableKey(int flags, int keyCode) {
  for (const AcceleratorDef& a : Accelerators128())
    if (a.flags == flags && a.keyCode == keyCode) return true;
  return false;
}

}  // namespace

bool ApplyEditKeyToFocusedText(const wxKeyEvent& event) {
  auto* text = dynamic_cast<wxTextEntry*>(wxWindow::FindFocus());
  if (text == nullptr) return false;
  const int key = event.GetKeyCode();
  const int mods = event.GetModifiers();
  // Modifiers must match exactly: Ctrl+Shift+C is not a copy here.
  auto is = [&](int m, int k) { return mods == m && key == k; };
  if (is(wxMOD_NONE, WXK_DELETE)) {
    // With no selection both ends are the caret, and the range is widened by one character: in a
    // text of 5, a caret at 3 removes 3 to 4. At 5 the end would be 6, past the text, so nothing
    // is removed, yet the key still counts as handled.
    long from = 0, to = 0;
    text->GetSelection(&from, &to);
    if (from == to) to = from + 1;
    if (text->IsEditable() && to <= text->GetLastPosition()) text->Remove(from, to);
  } else if (is(wxMOD_CONTROL, 'C') || is(wxMOD_CONTROL, WXK_INSERT)) {
    text->Copy();
  } else if (is(wxMOD_CONTROL, 'X') || is(wxMOD_SHIFT, WXK_DELETE)) {
    text->Cut();
  } else if (is(wxMOD_CONTROL, 'V') || is(wxMOD_SHIFT, WXK_INSERT)) {
    text->Paste();
  } else if (is(wxMOD_CONTROL, 'Z') || is(wxMOD_ALT, WXK_BACK)) {
    TextUndoLast(text);  // the toolkit's fields keep no undo of their own
  } else if ((mods == wxMOD_NONE || mods == wxMOD_SHIFT) && event.GetUnicodeKey() >= 32 &&
             IsTableKey(mods == wxMOD_SHIFT ? wxACCEL_SHIFT : wxACCEL_NORMAL, key)) {
    // A key of the table that types a character (Shift+R) types it into the field.
    if (text->IsEditable()) text->WriteText(wxString(wxUniChar(event.GetUnicodeKey())));
  } else {
    // Ctrl+S, for example, matches no branch and is left to the caller, as is a plain letter that
    // the table does not list.
    return false;
  }
  // Also reached when a read-only field ignored the key, so Delete there does not go on to a
  // view's command.
  return true;
}
