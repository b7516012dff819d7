#pragma once
// String-table ids of event identification, event editing and the evaluations
// (UI/res/strings/events.inc).
constexpr unsigned IDS_NO_DATA = 5100;                  // "没有数据"
constexpr unsigned IDS_NOT_SPECTRUM_RECORD = 61101;     // precise method without a spectrum
constexpr unsigned IDS_FILE_UNAVAILABLE = 61102;        // diagnostic file cannot be opened
constexpr unsigned IDS_EVENT_ADDED = 61103;             // "新增事件，序号%d"
constexpr unsigned IDS_TD_NO_RATE = 61104;              // simple method without a sample rate
constexpr unsigned IDS_DB31470_NO_RATE = 61105;         // DB31/470 without a sample rate
constexpr unsigned IDS_LEQ_TOO_SHORT = 61106;           // Leq stretch under one second
constexpr unsigned IDS_NO_EVENT_MEASURE = 61107;        // AddEvent on a kind without a method
constexpr unsigned IDS_CHANGTYPE_CAPTION = 61110;       // "分析类型选择"
constexpr unsigned IDS_CHANGTYPE_LABEL = 61111;         // "分析类型"
constexpr unsigned IDS_CHANGTYPE_PRECISE = 61112;       // "精密法"
constexpr unsigned IDS_CHANGTYPE_SIMPLE = 61113;        // "简易法"
constexpr unsigned IDS_CHANGTYPE_OK = 61114;            // "确定"
constexpr unsigned IDS_CHANGTYPE_CANCEL = 61115;        // "取消"
constexpr unsigned IDS_ANALYSING_EVENTS = 61120;        // the noise analysis's progress caption
constexpr unsigned IDS_ANALYSING_LEQ = 61121;           // the Leq statistics' progress caption
