#pragma once
// Tab-separated text of level samples for the clipboard: a header line with the channel
// names, then one line per sample with date, time and one level per channel.
#include <span>
#include <string>

#include "curveview/CurveRecording.h"
#include "curveview/NoiseViewData.h"

// Strings of the copy commands.
constexpr unsigned kStrNoPicture = 4120;       // "图形不存在，复制屏幕失败"
constexpr unsigned kStrTooManyLogRows = 4131;  // "无法复制数据（log数据大于65536）"
constexpr unsigned kStrTooManyEventRows = 4132;  // "无法复制数据(选中事件数据大于65536)"

// The most rows one copy takes.
constexpr int kMaxCopyRows = 65530;

// Appends the header and the rows of samples a..b-1 of the log slots' copies to text. Times come from the first copy that holds samples. Nothing when a >= b.
void BuildSelectionText(std::string& text, int a, int b, std::span<CurveLogSlot> logSlots);

// The text of the selected samples of the first log copy that holds samples (its selection,
// or its visible window; the last sample included). Returns 0, kStrTooManyLogRows when the
// range is too long (text unchanged), or -1 when no copy holds samples.
int SelectedDataText(std::span<CurveLogSlot> logSlots, std::string& text);

// The text of the marked events, each with its own header and its rows (the last sample
// included). Returns 0, kStrTooManyEventRows when they hold too many rows, or -1 when no
// event is marked (text unchanged in both).
int SelectedEventsText(std::span<CurveLogSlot> logSlots, const ViewEventList& events, std::string& text);
