#pragma once
// The program's command numbers, and their wx ids.
//
// The commands keep their own numbers everywhere in the program; wx wants menu ids below 32767
// and reserves 5000..5999 for its stock ids, so WxId maps each number into a free range and
// CommandFromWxId maps back.

enum CommandId : int {
  ID_PROPERTY_PANE = 5006,        // "属性栏(&P)"
  ID_ZOOM_X_IN = 5040,            // "横坐标放大"
  ID_ZOOM_X_OUT = 5041,           // "横坐标缩小"
  ID_ZOOM_SELECTION = 5042,
  ID_ZOOM_FULL = 5043,
  ID_ZOOM_Y_OUT = 5044,           // "纵坐标缩小"
  ID_ZOOM_Y_IN = 5045,            // "纵坐标放大"
  ID_PLAY = 5028,
  ID_STOP = 5029,
  ID_PLAY_NEXT = 5030,
  ID_PAUSE = 5031,
  ID_LOOP = 5032,
  ID_VOLUME = 7003,
  ID_LOG_OPEN_MODE = 5073,        // "Log打开方式设置"
  ID_README = 5089,               // "版本信息"
  ID_THEME1 = 32775,
  ID_THEME2 = 32776,
  ID_THEME3 = 32777,
  ID_THEME4 = 32778,
  ID_HELP_FILE = 32829,           // "帮助文档"
  ID_SHOW_EVENT = 32849,
  ID_LEQ_ANALYSIS = 32851,        // "等效声级分析"
  ID_DB31470 = 32852,             // "DB31/470" (a document with samples and events)
  ID_CURSOR_LOCATE = 32853,       // "光标定位"
  ID_READ_MAKER_DB = 32854,
  ID_NOISE_ANALYSIS = 32859,      // "噪声分析"
  ID_MONITOR_POINT = 32864,       // "点位管理"
  ID_FLIGHT_INFO = 32869,         // "航班列表"
  ID_FLIGHT_EVENTS = 32871,       // "事件列表"
  ID_REPORT_INFO = 32872,         // "日报表"
  ID_IMPORT_FLIGHT = 32875,       // "导入航班"
  ID_FILE_NEW = 57600,
  ID_FILE_OPEN = 57601,
  ID_FILE_CLOSE = 57602,
  ID_FILE_SAVE = 57603,
  ID_FILE_SAVE_AS = 57604,
  ID_FILE_PRINT_SETUP = 57606,
  ID_FILE_PRINT = 57607,
  ID_FILE_PRINT_DIRECT = 57608,
  ID_FILE_PRINT_PREVIEW = 57609,
  ID_EDIT_COPY = 57634,
  ID_EDIT_CUT = 57635,
  ID_EDIT_PASTE = 57637,
  ID_EDIT_UNDO = 57643,
  ID_WINDOW_NEW = 57648,
  ID_WINDOW_CASCADE = 57650,
  ID_WINDOW_TILE_HORZ = 57651,
  ID_APP_ABOUT = 57664,
  ID_APP_EXIT = 57665,
  ID_NEXT_PANE = 57680,
  ID_PREV_PANE = 57681,
  ID_CLOSE_TAB = 57690,           // Ctrl+W: the active tab closes
  ID_VIEW_STATUS_BAR = 59393,
  ID_AIRPORT = 65001,             // "机场维护"
};

constexpr int WxId(int command) {
  if (command >= 5000 && command < 9000) return command + 10000;       // 15000..18999
  if (command >= 32000 && command < 34000) return command - 12000;     // 20000..21999
  if (command >= 57000 && command < 60000) return command - 35000;     // 22000..24999
  if (command >= 60000 && command < 65000) return command - 34000;     // 26000..30999
  if (command >= 65000 && command < 66000) return command - 40000;     // 25000..25999
  return command;
}

constexpr int CommandFromWxId(int id) {
  if (id >= 15000 && id < 19000) return id - 10000;
  if (id >= 20000 && id < 22000) return id + 12000;
  if (id >= 22000 && id < 25000) return id + 35000;
  if (id >= 25000 && id < 26000) return id + 40000;
  if (id >= 26000 && id < 31000) return id + 34000;
  return id;
}

// Every command number maps to a wx id below 32767 and back.
constexpr bool CommandsRoundTrip(int from, int to) {
  for (int c = from; c < to; ++c)
    if (WxId(c) <= 0 || WxId(c) >= 32767 || CommandFromWxId(WxId(c)) != c) return false;
  return true;
}
static_assert(CommandsRoundTrip(1, 9000) && CommandsRoundTrip(32000, 34000) &&
              CommandsRoundTrip(57000, 66000));
