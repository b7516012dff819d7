#pragma once
// Base of the instrument data-file parsers. A parser knows nothing of the document: it tells
// the file size, its progress, every data row and every error through four callbacks, and
// keeps the header's texts, the start time, the interval and the column names for its
// caller to read after Parse.
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/DateTime.h"

class DeviceBase {
 public:
  static constexpr int kMaxColumns = 43;
  // A column name slot holds 10 bytes of ANSI (GBK) text with its terminating zero.
  static constexpr std::size_t kColumnNameBytes = 9;

  using SizeCallback = std::function<void(long)>;
  using RecordCallback = std::function<void(DeviceBase&, const std::vector<std::string>&)>;
  using MessageCallback = std::function<void(const std::string&)>;

  DeviceBase();
  DeviceBase(const DeviceBase&) = delete;
  DeviceBase& operator=(const DeviceBase&) = delete;
  ~DeviceBase();

  // Reads the file at path and reports through the callbacks. Does nothing here.
  virtual void Parse(std::string path);

  // The four callbacks. The file-size and progress callbacks do nothing by default; the
  // record and message callbacks are empty. An empty callback is skipped.
  void OnFileSize(SizeCallback callback) { m_onFileSize = std::move(callback); }
  void OnProgress(SizeCallback callback) { m_onProgress = std::move(callback); }
  void OnRecord(RecordCallback callback) { m_onRecord = std::move(callback); }
  void OnMessage(MessageCallback callback) { m_onMessage = std::move(callback); }

  // What the last Parse read.
  const DateTime& StartTime() const { return m_startTime; }
  long long ElapsedMs() const { return m_elapsedMs; }
  const std::string& PointText() const { return m_pointText; }
  const std::string& DateText() const { return m_dateText; }
  const std::string& TimeText() const { return m_timeText; }
  const std::string& TypeText() const { return m_typeText; }
  const std::string& DurationText() const { return m_durationText; }
  int TypeCode() const { return m_typeCode; }
  int MeasureSeconds() const { return m_measureSeconds; }
  double SampleRate() const { return m_sampleRate; }
  int Interval() const { return m_interval; }
  const std::string& ColumnName(int k) const { return m_columnNames.at(static_cast<std::size_t>(k)); }
  const std::array<std::string, kMaxColumns>& ColumnNames() const { return m_columnNames; }
  int BandCount() const { return m_bandCount; }

 protected:
  SizeCallback m_onFileSize;
  SizeCallback m_onProgress;
  RecordCallback m_onRecord;
  MessageCallback m_onMessage;

  DateTime m_startTime;           // start of the measurement
  long long m_elapsedMs = 0;      // time of the current row after the start, ms
  std::string m_pointText;        // measuring point
  std::string m_dateText;         // "YYYY-MM-DD" of the start
  std::string m_timeText;         // "hh:mm:ss" of the start
  std::string m_typeText;         // "1/1OCT", "1/3OCT", "STA" or "ALL"
  std::string m_durationText;     // "00h00m00s"
  int m_typeCode = 255;           // 0, 2, 4, 6; 255 not recognised
  int m_measureSeconds = 0;       // whole seconds covered by the rows
  double m_sampleRate = 0;        // samples per second
  int m_interval = 0;             // ms between rows
  std::array<std::string, kMaxColumns> m_columnNames;  // at most 9 GBK bytes each
  int m_bandCount = 0;            // number of value columns

  // Callback helpers: an unbound callback is skipped.
  void ReportSize(long bytes);
  void ReportProgress(long bytes);
  void ReportRecord(const std::vector<std::string>& fields);
  void ReportMessage(const std::string& text);

  // Reads one line of at most 1023 bytes (the line feed included when it fits) into line;
  // false at the end of the file.
  bool ReadLine(std::string& line);
  void CloseFile();

  std::FILE* m_file = nullptr;
};
