#include "document/TarvexDoc.h"

#include <utility>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <limits>
#include <stdexcept>

#include "airportstore/SiteModel.h"
#include "document/DocText.h"
#include "document/FileRead.h"
#include "foundation/DateTime.h"
#include "foundation/StringTable.h"
#include "foundation/StringUtil.h"
#include "platform/os/ErrorText.h"
#include "platform/os/Registry.h"
#include "platform/text/TextCodec.h"

using StringUtil::Format;

namespace {

// An event duration cut to whole milliseconds, once, where it is set. The value arrives as the
// nearest float to what was typed (2.3 is held as 2.2999999523): a product that falls short of
// a whole millisecond by no more than that representation error is that millisecond.
float WholeMilliseconds(double seconds) {
  return static_cast<float>(std::floor(seconds * 1000.0 * (1.0 + 2e-7)) / 1000.0);
}

}  // namespace

int ElapsedTextSeconds(const std::string& t) {
  if (t.size() != 9) return 0;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (t[i] < '0' || t[i] > '9') return 0;
  if (t[2] != 'h' || t[5] != 'm' || t[8] != 's') return 0;
  auto two = [&](int at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
  return two(0) * 3600 + two(3) * 60 + two(6);
}

// ---- Construction ------------------------------------------------------------------------

namespace {

std::vector<CTarvexDoc*>& LiveDocuments() {
  static std::vector<CTarvexDoc*> docs;
  return docs;
}

}  // namespace

const std::vector<CTarvexDoc*>& CTarvexDoc::OpenDocuments() { return LiveDocuments(); }

CTarvexDoc::CTarvexDoc() {
  LiveDocuments().push_back(this);
  m_dbDay = static_cast<std::int64_t>(std::time(nullptr));
  ReadRegistry();
  ResetLeqStatistics();
  FormatLeqStatistics();
  SiteModel& site = GetSiteModel();
  site.SetDayStartHour(m_timeDay);
  site.SetEveningStartHour(m_timeEvening);
  site.SetNightStartHour(m_timeNight);
}

CTarvexDoc::~CTarvexDoc() {
  auto& docs = LiveDocuments();
  docs.erase(std::remove(docs.begin(), docs.end(), this), docs.end());
  StopAverageWorker();
  // Nothing of this document is announced after this.
  GetDocViewOwner().DocumentDestroyed(*this);
  std::lock_guard<std::mutex> lock(m_docLock);
  m_data.samples.clear();
}

// ---- Views ---------------------------------------------------------------------------------

void CTarvexDoc::AddView(IDocView* view) {
  if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) {
    m_views.push_back(view);
  }
}

void CTarvexDoc::RemoveView(IDocView* view) {
  m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
  GetDocViewOwner().ViewLeft(*this, view);
}

void CTarvexDoc::Announce(DocChange what, IDocView* sender) {
  IDocViewOwner& owner = GetDocViewOwner();
  owner.BeforeViewsFollow(*this, what);
  UpdateAllViews(what, sender);
  owner.AfterViewsFollowed(*this, what);
}

void CTarvexDoc::UpdateAllViews(DocChange what, IDocView* sender) {
  // A copy: a view may leave the document while it updates; one that has left is not told.
  const std::vector<IDocView*> views = m_views;
  for (IDocView* view : views)
    if (view != sender && std::find(m_views.begin(), m_views.end(), view) != m_views.end())
      view->OnDocumentChange(what);
}

void CTarvexDoc::SetColour(ColorRef& member, ColorRef c) {
  member = c;
  Announce(DocChange::Settings);
}

void CTarvexDoc::SetPathName(const std::string& path) {
  m_pathName = path;
  std::size_t slash = path.find_last_of("/\\");
  m_title = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool CTarvexDoc::OnSaveDocument(const std::string& path) {
  // Created only when missing: an existing file, whatever it holds, is left alone. The caller
  // takes the path as the document's only once this has succeeded.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    DocMessageBox("无法写入文件:" + path + "（" + tarvex::os::ErrorText(errno) + "）");
    return false;
  }
  return true;
}

// ---- Registry settings -----------------------------------------------------------------------

void CTarvexDoc::ReadRegistry() {
  auto read = [](const char* subkey, std::string& value) {
    std::string key = std::string(kRegistryKey) + subkey;
    if (tarvex::os::RegGetString(key, "", value) != tarvex::os::RegStatus::Ok) return false;
    if (value.size() < 1) return false;
    // The value is read into a buffer of 256 bytes: a longer one is cut.
    if (value.size() > 255) value.resize(255);
    return true;
  };
  std::string text;
  if (read("time_day", text)) m_timeDay = std::atoi(text.c_str());
  if (read("time_evening", text)) m_timeEvening = std::atoi(text.c_str());
  if (read("time_night", text)) m_timeNight = std::atoi(text.c_str());
  if (read("m_event_ts", text)) {
    m_event_ts = WholeMilliseconds(std::atof(text.c_str()));
  }
  if (read("m_event_mindB", text)) m_event_mindB = static_cast<float>(std::atof(text.c_str()));
}

bool CTarvexDoc::WriteRegistry(const char* subkey, const std::string& text) {
  std::string key = std::string(kRegistryKey) + subkey;
  tarvex::os::RegStatus status = tarvex::os::RegSetString(key, "", text);
  if (status == tarvex::os::RegStatus::Ok) return true;
  DocMessageBox(LoadStr(IDS_DOC_REGISTRY_WRITE_FAILED) + key, mb::ICONWARNING);
  return false;
}

void CTarvexDoc::RefuseSetting() { GetMainFrameServices().UpdatePropertyGridContent(nullptr); }

// ---- Setters of the property grid ------------------------------------------------------------

bool CTarvexDoc::SetPeriodStart(int hour, int& member, const char* subkey) {
  if (static_cast<unsigned>(hour) > 24) {
    RefuseSetting();
    return false;
  }
  member = hour;
  WriteRegistry(subkey, Format("%d", hour));
  // The periods divide both the events (day figures) and the samples (background levels).
  SettingsChanged();
  return true;
}

void CTarvexDoc::SetTimeDay(int hour) {
  if (SetPeriodStart(hour, m_timeDay, "time_day")) GetSiteModel().SetDayStartHour(hour);
}

void CTarvexDoc::SetTimeEvening(int hour) {
  if (SetPeriodStart(hour, m_timeEvening, "time_evening")) {
    GetSiteModel().SetEveningStartHour(hour);
  }
}

void CTarvexDoc::SetTimeNight(int hour) {
  if (SetPeriodStart(hour, m_timeNight, "time_night")) GetSiteModel().SetNightStartHour(hour);
}

void CTarvexDoc::SetEventTs(float seconds) {
  if (!(seconds >= 0 && seconds < 9999)) {
    RefuseSetting();
    return;
  }
  m_event_ts = WholeMilliseconds(seconds);
  // Written as it is kept (whole milliseconds), so the next start reads back the same value.
  WriteRegistry("m_event_ts", Format("%.3f", static_cast<double>(m_event_ts)));
  Announce(DocChange::Settings);
}

void CTarvexDoc::SetEventMinValue(int decibels) {
  GuardedCall("SetEventMinValue", [&] {
    if (static_cast<unsigned>(decibels) > 159) {
      RefuseSetting();
      return;
    }
    m_event_mindB = static_cast<float>(decibels);
    WriteRegistry("m_event_mindB", Format("%2.1f", static_cast<double>(m_event_mindB)));
    // A period without samples takes the threshold as its background level.
    SettingsChanged();
  });
}

void CTarvexDoc::SetLinePoint(int band) {
  GuardedCall("SetLinePoint", [&] {
    if (band < 0 || band > m_data.bandCount) {
      RefuseSetting();
      return;
    }
    m_data.selectedBand = band;
    // Analysed events were measured on another column: they do not stay (the events list,
    // which shows them, empties). Otherwise the DB31/470 figures, the background levels and
    // the statistics follow the analysed column.
    if (m_eventsAnalysed) ClearEvents();
    else SettingsChanged();
  });
}

void CTarvexDoc::SetSampleRate(float rate) {
  if (!IsUsableSampleRate(rate)) {
    RefuseSetting();
    return;
  }
  m_data.sampleRate = rate;
  // Durations, exposures and DB31/470 are counted at the rate: they follow.
  SettingsChanged();
}

int CTarvexDoc::SetIntegrationTime(int seconds) {
  if (seconds <= 0) return m_data.integrationTime;
  const int elapsed = ElapsedTextSeconds(m_data.infoText[kElapsedTime]);
  m_data.integrationTime = elapsed > 0 && seconds > elapsed ? elapsed : seconds;
  // The statistics, once asked for, are computed with it.
  SettingsChanged();
  return m_data.integrationTime;
}

void CTarvexDoc::SetCalcStandard(int choice) {
  m_noyTable = choice == 0 ? 1 : 0;
  Announce(DocChange::Settings);
}

void CTarvexDoc::SetElapsedTime(const std::string& text) {
  SetInfoText(kElapsedTime, text);
  std::string copy = text;
  for (char& c : copy) {
    if (c == 'h' || c == 'm' || c == 's') c = ' ';
  }
  int h = 0, m = 0, s = 0;
  std::sscanf(copy.c_str(), "%d %d %d", &h, &m, &s);
  long long seconds = static_cast<long long>(h) * 3600 + static_cast<long long>(m) * 60 + s;
  // A rate is only derived from a duration and a sample count that are both above zero;
  // otherwise the rate stays unknown rather than becoming infinite or zero.
  if (m_data.sampleRate == kRateUnknown && seconds > 0 && !m_data.samples.empty()) {
    const double rate = static_cast<double>(m_data.samples.size()) / seconds;
    if (IsUsableSampleRate(rate)) m_data.sampleRate = static_cast<float>(rate);
  }
  Announce(DocChange::Settings);
}

// ---- Samples and texts -------------------------------------------------------------------------

void CTarvexDoc::ResetDayFigures() {
  m_day.includedEvents = 0;
  for (int& n : m_day.periodEvents) n = 0;
  m_day.laeqT = m_day.laeqT15 = m_day.avgLepn = m_day.lwecpn = 0;
  m_day.laeqTValid = m_day.laeqT15Valid = m_day.avgLepnValid = m_day.lwecpnValid = false;
}

void CTarvexDoc::ComputeDayFigures() {
  m_day = tarvex::doc::ComputeDayFigures(m_data.samples, m_data.events, {m_timeDay, m_timeEvening, m_timeNight},
                                         m_day);
}

void CTarvexDoc::SetInfoText(int which, const std::string& text) {
  std::size_t limit = which == kElapsedTime ? kElapsedTextBytes : kInfoTextBytes;
  m_data.infoText.at(which) = tarvex::text::Utf8TruncateToGbkBytes(text, limit);
}

void CTarvexDoc::SetColumnNames(const std::vector<std::string>& names) {
  m_data.columnNames.clear();
  for (const std::string& name : names) {
    m_data.columnNames.push_back(tarvex::text::Utf8TruncateToGbkBytes(name, kColumnNameBytes));
  }
}

std::string CTarvexDoc::GetColumnName(int k) const {
  if (k < 0 || k >= static_cast<int>(m_data.columnNames.size())) return std::string();
  return m_data.columnNames[k];
}

int CTarvexDoc::TimeToIndex(std::int64_t time) const {
  try {
    if (m_data.samples.empty()) return -1;
    if (time < m_data.samples.Time(0) || time > m_data.samples.Time(m_data.samples.size() - 1)) return -1;
    // The last sample whose time is not after time (times never decrease).
    std::size_t low = 0, high = m_data.samples.size();
    while (low < high) {
      const std::size_t mid = low + (high - low) / 2;
      if (time < m_data.samples.Time(mid)) high = mid; else low = mid + 1;
    }
    return static_cast<int>(low) - 1;
  } catch (...) {
    DocMessageBox("error: TimeToIndex()");
    return -1;
  }
}

std::int64_t ParseDateTimeText(const std::string& text) {
  auto number = [&](std::size_t pos, std::size_t len) {
    return std::atoi(text.substr(pos, len).c_str());
  };
  // The shape is the separators; a seconds field cut short reads as far as the text goes.
  bool shaped = text.size() >= 17 && text[4] == '-' && text[7] == '-' && text[10] == ' ' &&
                text[13] == ':' && text[16] == ':';
  int year = shaped ? number(0, 4) : 0;
  if (!shaped || year < 1970 || year > 2037) return LocalTimeValue(1971, 1, 1, 0, 0, 0);
  int fields[5] = {number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2)};
  const int low[5] = {1, 1, 0, 0, 0};
  const int high[5] = {12, 31, 23, 59, 59};
  for (int i = 0; i < 5; ++i) {
    if (fields[i] < low[i] || fields[i] > high[i]) {
      for (int j = i; j < 5; ++j) fields[j] = low[j];
      break;
    }
  }
  return LocalTimeValue(year, fields[0], fields[1], fields[2], fields[3], fields[4]);
}

// ---- Taking a read ---------------------------------------------------------------------------

void CTarvexDoc::MarkReadStarted() { m_readDoneEvent.Reset(); }

void CTarvexDoc::MarkReadEnded() { m_readDoneEvent.Set(); }

FileRead& CTarvexDoc::PrepareRead(ReadInputs inputs) {
  std::string logPath = inputs.path.empty() ? std::string() : tarvex::doc::CompanionLogPath(inputs.path);
  m_reading = std::make_unique<FileRead>(std::move(inputs), std::move(logPath),
                                         FileRead::DbSource{m_dbDay, m_dbPoint, m_dbPointList});
  return *m_reading;
}

FileRead& CTarvexDoc::PrepareDbRead(std::int64_t day, const std::string& point, std::vector<std::string> points) {
  m_dbDay = day;
  m_dbPoint = point;
  m_dbPointList = std::move(points);
  return PrepareRead({std::string(), point, 23, false, nullptr});
}

FileRead& CTarvexDoc::PrepareContinuedRead(const std::string& path) {
  FileRead& read = PrepareRead({path, m_data.fileName, m_data.fileType, false, nullptr});
  read.ContinueHeader(m_data);
  return read;
}

FileRead& CTarvexDoc::ReadTarget() {
  if (!m_reading) PrepareRead({m_data.path, m_data.fileName, m_data.fileType, m_data.fileType == 26, nullptr});
  return *m_reading;
}

bool CTarvexDoc::FinishRead() {
  m_readDoneEvent.Wait();
  std::unique_ptr<FileRead> read = std::move(m_reading);
  if (!read || !read->Succeeded()) return false;
  TakeRead(read->Release());
  return true;
}

bool CTarvexDoc::TakeReadRunBy(const std::function<void(FileRead&)>& run, bool take) {
  MarkReadStarted();
  FileRead& read = ReadTarget();
  run(read);
  MarkReadEnded();
  return take && FinishRead();
}

CTarvexDoc::ReadData CTarvexDoc::DataSnapshot() const {
  ReadData data;
  static_cast<FileData&>(data) = m_data;
  return data;
}

void CTarvexDoc::TakeRead(ReadData read) {
  StopAverageWorker();
  {
    auto lock = LockData();
    m_data = std::move(read);
  }
  // The views of the records start over on every read taken.
  ++m_readCount;
  // The results of the previous data go; those of the new data follow its events.
  m_eventsAnalysed = false;
  m_db31470Events.clear();
  m_db31 = {};
  ResetLeqStatistics();
  FormatLeqStatistics();
  ResetDayFigures();
  for (float& level : m_background) level = 0;
  UpdateEventFigures();
  // The owner of the views closes those of the previous data's results.
  Announce(DocChange::Data | DocChange::Events | DocChange::Figures | DocChange::Background | DocChange::Leq);
}

// ---- Invariants ------------------------------------------------------------------------------

std::string CTarvexDoc::CheckInvariants() const {
  const int samples = GetSampleCount();
  if (m_data.selectedBand < 0 || m_data.selectedBand > m_data.bandCount)
    return "the band chosen " + std::to_string(m_data.selectedBand) + " is not among the " +
           std::to_string(m_data.bandCount) + " bands";
  for (std::size_t i = 0; i < m_data.events.size(); ++i) {
    const CEventObject& e = m_data.events[i];
    if (e.m_start < 0 || e.m_start > e.m_end || e.m_end >= samples)
      return "event " + std::to_string(i) + " lies outside the samples";
    if (i > 0 && e.m_start < m_data.events[i - 1].m_start) return "the events are not in time order";
  }
  int included = 0;
  for (const CEventObject& e : m_data.events) included += e.m_included ? 1 : 0;
  if (m_day.includedEvents != included)
    return "the day figures count " + std::to_string(m_day.includedEvents) + " events, the list holds " +
           std::to_string(included);
  if (included == 0 && (m_day.avgLepnValid || m_day.lwecpnValid || m_day.laeqTValid || m_day.laeqT15Valid))
    return "a day figure has a value without an included event";
  std::size_t listed = 0;
  for (const CEventObject& e : m_data.events) listed += e.m_db31470Removed ? 0 : 1;
  if (m_db31470Events.size() > listed) return "the DB31/470 list holds more entries than the events";
  for (const CEventObject& e : m_db31470Events)
    if (e.m_start < 0 || e.m_end >= samples) return "a DB31/470 entry lies outside the samples";
  if (samples == 0 && !m_data.events.empty()) return "events without samples";
  return std::string();
}

// ---- Equivalent-level statistics ---------------------------------------------------------------

void CTarvexDoc::ResetLeqStatistics() {
  m_leqComputed = false;
  m_leqList.clear();
  m_listMax = 0;
  m_listMin = 1000;
  m_leqStatistics.Reset();
}

void CTarvexDoc::FormatLeqStatistics() { m_leqStatistics.ShowTexts(); }
