#pragma once
// The program's own window messages: numbers and names. The parameters of each message and who
// sends it to whom are listed beside it; a pointer parameter of a sent message points to data
// that the sender owns for the length of the send.
// (No wx here, so any part of the program may refer to these numbers.)

enum AppMessageId : unsigned {
  WM_CLOSE_WINDOW = 0x0010,             // worker -> its progress dialog: end the dialog (posted)
  WM_MAP_LOCATION = 1124,               // map page -> monitoring-point view (post; w 1 new point)
  WM_ACEDIT_UPDATE = 2224,              // auto-complete popup -> its edit (send)
  WM_REFRESH_INSTRUMENTS = 5002,        // main frame -> instrument pane (send; 0, 0)
  WM_SCAN_INSTRUMENT_DRIVES = 5003,     // main frame -> instrument pane (send; 0, 0)
  WM_OPEN_INSTRUMENT_WINDOW = 5007,     // instrument pane -> main window -> file-list view (l index)
  WM_SKIN_CHANGED = 5027,               // child frame / curve view -> main window (w layout)
  WM_PROGRESS_POS = 5052,               // worker -> progress dialog (send; w percent 0..100)
  WM_ADD_STATISTICS_ROW = 5054,         // curve view -> main window -> statistics list (w key, l row)
  WM_NEW_STATISTICS_LIST = 5055,        // as 5054, first row of a new list
  WM_SET_STATUS_TEXT = 5063,            // anyone -> main window (send; w pane 0..4, l text)
  WM_OCT_RESULT = 5067,                 // octave runners -> main window -> new spectrum view
  WM_OPEN_SAVED_LOG = 5072,             // main window -> new curve view (send; w -1, l path)
  WM_HID_TEXT_REPLY = 6000,             // USB reader -> requesting window (post)
  WM_HID_DIRECTORY_REPLY = 6007,        // USB reader -> requesting window (post)
  WM_HID_PAGE_REPLY = 6008,             // USB reader -> requesting window (post)
  WM_HID_INFO_REPLY = 6009,             // USB reader -> requesting window (send)
  WM_FLASH_PROGRESS_START = 6010,       // curve view -> flash-copy progress thread (post)
  WM_READ_INSTRUMENT_FILE = 6011,       // file-list view -> main window (send; w path, l index)
  WM_OPEN_WAV_FILE = 7001,              // document / file list -> main window -> curve view
  WM_OPEN_LOG_FILE = 7002,              // as 7001, an instrument log
  WM_PROGRESS_TEXT = 7007,              // worker -> progress dialog (send; w new caption)
  WM_OPEN_DOC_DATA = 7008,              // document -> main window -> curve view
  WM_OPEN_DOC_DATA_ALT = 7009,          // no sender; the curve view binds it
  WM_OPEN_WAV_FILE_ALT = 7010,          // document -> main window -> curve view
  WM_ACTIVATE_INSTANCE = 7100,          // single-instance listener -> main window (post; command line)
};

// Pane layouts of WM_SKIN_CHANGED.
enum PaneLayout : int {
  PANE_LAYOUT_INSTRUMENTS = 0,       // instrument pane shown, properties closed, zoom bar hidden
  PANE_LAYOUT_PROPERTIES = 1,        // properties shown, instrument pane closed, zoom bar shown
  PANE_LAYOUT_NONE = 2,              // both panes closed, zoom bar hidden
  PANE_LAYOUT_PROPERTIES_QUIET = 4,  // properties shown without focus, zoom bar hidden
};
