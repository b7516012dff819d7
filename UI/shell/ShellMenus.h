#pragma once
// The menus, accelerators and toolbar contents of the main frame's resources: menu 128 (the short
// menu: no document, or a child of a template with id 128) and menu 129 (the full menu).
#include <wx/accel.h>
#include <wx/menu.h>

#include <string>
#include <vector>

struct MenuItemDef {
  int command;       // 0: separator
  const char* text;  // UTF-8, with & mnemonics and \t accelerators
};

struct MenuPopupDef {
  const char* title;
  std::vector<MenuItemDef> items;
};

// The popups of menu 128 or 129 (other ids: empty).
const std::vector<MenuPopupDef>& MenuDefinition(int resourceId);

// A new menu bar for menu 128 or 129.
wxMenuBar* CreateMenuBar(int resourceId);

struct AcceleratorDef {
  int flags;    // wxACCEL_*
  int keyCode;  // wx key code
  int command;
};

// Accelerator table 128 in table order: each key once, with the command that the menus show
// for it.
const std::vector<AcceleratorDef>& Accelerators128();

// The table as wx takes it (a key listed twice would act with its first entry).
wxAcceleratorTable CreateAcceleratorTable128();

class wxKeyEvent;

// Keys of the table that also edit text (Delete, copy, cut, paste, undo, and those that type a
// character, Shift+R): while a text field has the focus they act on its text and reach no view. True when the key was such a key for
// a focused text field (and has been applied to it); false for every other key.
bool ApplyEditKeyToFocusedText(const wxKeyEvent& event);
