#pragma once
// String-table ids of the log and WAV loaders (texts in UI/res/strings/loaders.inc).

namespace tarvex::import {

constexpr unsigned kStrWavNotWave = 4008;         // "该文件不是wav文件"
constexpr unsigned kStrWavDataFormat = 4010;      // "wav文件数据格式错误"
constexpr unsigned kStrTime = 4011;               // "时间"
constexpr unsigned kStrFileNotFound = 4014;       // "找不到指定文件"
constexpr unsigned kStrNoMatchingNx = 4015;       // "无法找到对应NX文件"
constexpr unsigned kStrReadingDataFile = 4071;    // "数据文件读取中"
constexpr unsigned kStrWaveReadOk = 4073;         // "读取wave数据成功"
constexpr unsigned kStrLogReadCancelled = 4074;   // "读取log数据已取消"
constexpr unsigned kStrLogReadOk = 4075;          // "读取log数据成功"
constexpr unsigned kStrWavReadCancelled = 5062;   // "读取wav数据文件已经取消"

// Texts the loaders show that have no id of their own.
inline constexpr const char* kTextDataOverflow = "数据溢出";
inline constexpr const char* kTextOutOfMemory = "内存不足，无法读取数据";
inline constexpr const char* kTextTooManyRecords = "文件内容不合理：所描述的记录多于文件大小所能容纳的数量";
inline constexpr const char* kTextTooManyValues = "文件内容不合理：所描述的数值多于文件大小所能容纳的数量";
inline constexpr const char* kTextNoValidData = "文件格式非法，无有效数据";
inline constexpr const char* kTextHeaderSpanCut = "头文件所记录的测量时长超出数据文件中的记录，时间坐标按实际数据显示";
inline constexpr const char* kTextWavDataCut = "wav文件数据不完整，只读取了文件中已有的数据";
constexpr unsigned kStrWaveDataEmpty = 4080;      // "wave文件数据为空"
// Said, before the recording's file, of a recording that another program changed while it was
// open (it is closed in the view, and never saved short).
inline constexpr const char* kTextRecordingChanged = "录音文件已被其他程序修改：";
// Said when the temporary folder has no room for a recording's overview (the picture is then
// drawn from the recording itself).
inline constexpr const char* kTextTempFolderFull = "临时文件夹空间不足";
// Why a recording without the instruments' FACT chunk is refused.
inline constexpr const char* kTextWavNoFact = "不是仪器录制的wav文件（缺少FACT块）";

}  // namespace tarvex::import
