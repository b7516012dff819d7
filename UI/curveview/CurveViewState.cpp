/*
 * Holds the data behind a curve view and swaps it as a whole when something else is opened.
 * TakeLog, TakeRecording, ShowDocument and BeginFetch share one order: LetGoOfShown empties the
 * old state, the new data is moved in, m_viewMode is set, and Changed tells the listener, which
 * therefore sees a finished state. Queries go through Kind(), so the same members can answer
 * differently depending on the mode. m_currentWav is an index into m_recordings and has to be kept
 * in step whenever that list changes. CheckInvariants spells out the rules that tie slots,
 * recordings, events and mode together.
 */
#include "curveview/CurveViewState.h"

#include <algorithm>
#include <utility>

#include "curveview/SelectionText.h"
#include "curveview/WavePlayer.h"
#include "foundation/StringTable.h"

// The path alone is not enough: after BeginFetch the path is already set while the mode is
// kNothing, so this stays false until the log itself is taken.
bool CurveViewState::ShowsLogOf(const std::string& path) const {
  return Kind().levels && m_logPath == path;
}

bool CurveViewState::ShowsRecordingOf(const std::string& path) const {
  return Kind().waveforms && m_recordings.size() == 1 && m_recordings.front().file == path;
}

// A recording wins over the log, so a log opened with recordings beside it answers with the first
// recording's file, not with m_logPath.
std::string CurveViewState::ShownFile() const {
  return m_recordings.empty() ? m_logPath : m_recordings.front().file;
}

void CurveViewState::BeginFetch(const std::string& path, const std::string& caption) {
  // Has to come before the names are set, because it clears both of them.
  LetGoOfShown();
  m_fileCaption = caption;
  m_logPath = path;
  m_viewMode = CurveContent::kNothing;
  Changed();
}

// The read count serves as a change stamp: a repeated call with the same number keeps the user's
// zoom and scroll position, even if count differs.
void CurveViewState::FollowDocRead(int readCount, int count) {
  if (readCount == m_docReadsSeen) return;
  m_docReadsSeen = readCount;
  m_docDisplay.StartOver(count);
  Changed();
}

// Works on a local array and writes slots only at the end, so a failed copy leaves the caller's
// slots as they were. The channels were passed by value and are used up either way. A channel
// without samples still fills its slot, which keeps slot numbers equal to channel numbers.
bool CurveViewState::MakeLogSlots(std::array<NoiseData, 8> channels, std::array<CurveLogSlot, 8>& slots) {
  std::array<CurveLogSlot, 8> made;
  for (std::size_t i = 0; i < made.size(); ++i) {
    made[i].channel = std::move(channels[i]);
    if (made[i].channel.m_sampleCount > 0 && !made[i].copy.SetData(made[i].channel)) return false;
  }
  slots = std::move(made);
  return true;
}

// Signals nothing and leaves m_viewMode, the settings and the document picture alone. A caller
// must set a fitting mode afterwards and call Changed itself, otherwise the view would claim a
// kind whose data is gone.
void CurveViewState::LetGoOfShown() {
  for (CurveLogSlot& slot : m_logSlots) {
    slot.channel.ClearSamples();
    slot.copy.ReleaseSamples();
  }
  m_logSlots = {};
  ReleaseRecordings();
  m_events.Clear();
  m_logPath.clear();
  m_fileCaption.clear();
  m_logOpenedAsSavedLog = false;
  m_sourceDevice = -1;
}

void CurveViewState::ReleaseRecordings() {
  for (CurveRecording& r : m_recordings)
    for (int c = 0; c < 2; ++c)
      if (RecordingChannel* channel = r.Channel(c)) {
        channel->samples.ClearSamples();
        channel->copy.ReleaseSamples();
      }
  // The overview files go with their recordings: each is closed and removed here, not when
  // the next recording's overview happens to take its place.
  m_recordings.clear();
  // With no recording open the chosen index must be 0, which CheckInvariants tests; the next
  // recording taken is then the chosen one.
  m_currentWav = 0;
}

void CurveViewState::TakeLog(const std::string& path, const std::string& caption, std::array<CurveLogSlot, 8> slots,
                             std::vector<CurveRecording> recordings, int source, bool savedLog,
                             const std::optional<CurveSettings>& settings) {
  LetGoOfShown();
  // Without settings the view keeps its own. They are assigned directly rather than through
  // ChangeSettings, so the listener is called just once, at the end.
  if (settings) m_settings = *settings;
  m_logSlots = std::move(slots);
  const bool every = std::all_of(recordings.begin(), recordings.end(),
                                 [](const CurveRecording& r) { return r.right.has_value(); });
  // Second channels are all or none, since HasSecondChannels looks at the first recording only.
  // One recording without a second channel strips it from the others: of two recordings, one
  // stereo and one mono, both end up with just their first channel. For an empty list all_of is
  // true and there is nothing to strip.
  if (!every)
    for (CurveRecording& r : recordings) r.right.reset();
  m_recordings = std::move(recordings);
  m_logPath = path;
  m_fileCaption = caption;
  m_sourceDevice = source;
  m_logOpenedAsSavedLog = savedLog;
  m_viewMode = CurveContent::kLogs;
  Changed();
}

void CurveViewState::TakeRecording(const std::string& caption, std::vector<CurveRecording> recording, int source) {
  LetGoOfShown();
  m_recordings = std::move(recording);
  m_fileCaption = caption;
  m_sourceDevice = source;
  m_viewMode = CurveContent::kRecording;
  Changed();
}

void CurveViewState::ShowDocument(CurveContent mode) {
  LetGoOfShown();
  // A mode that is not a document kind, such as kLogs, becomes kNothing, because the data it would
  // need has just been let go.
  m_viewMode = KindOf(mode).documentData ? mode : CurveContent::kNothing;
  Changed();
}

// Goes by the channels as read, whereas LevelChannelCount goes by the rows held in the display
// copies.
int CurveViewState::FirstLogSlot() const {
  for (int i = 0; i < 8; ++i)
    if (m_logSlots[std::size_t(i)].channel.m_sampleCount > 0) return i;
  return -1;
}

// Replaces the slots only: recordings, events, names and mode stay, unlike with TakeLog.
bool CurveViewState::TakeLogChannels(std::array<NoiseData, 8> channels) {
  // The slots are built aside and take the place of those held only once every copy is made.
  std::array<CurveLogSlot, 8> slots;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    slots[i].channel = std::move(channels[i]);
    if (slots[i].channel.m_sampleCount > 0 && !slots[i].copy.SetData(slots[i].channel)) return false;
  }
  m_logSlots = std::move(slots);
  Changed();
  return true;
}

void CurveViewState::TakeRecordings(std::vector<CurveRecording> recordings) {
  const bool every = std::all_of(recordings.begin(), recordings.end(),
                                 [](const CurveRecording& r) { return r.right.has_value(); });
  if (!every)
    for (CurveRecording& r : recordings) r.right.reset();
  m_recordings = std::move(recordings);
  // The choice is kept by position, not by file: index 2 survives a new list of three but falls
  // back to 0 for a list of two.
  if (size_t(m_currentWav) >= m_recordings.size()) m_currentWav = 0;
  Changed();
}

// Splits the list into kept and closed while carrying the choice over to its new position. With
// recordings 0, 1, 2, the last chosen and 0 changed on disk, recording 2 is reached when kept
// holds one entry, so the choice becomes 1. If the chosen one is itself closed, the choice falls
// back to 0.
std::vector<std::string> CurveViewState::CloseChangedRecordings() {
  std::vector<std::string> closed;
  if (std::none_of(m_recordings.begin(), m_recordings.end(), [](const CurveRecording& r) { return r.FileChanged(); }))
    return closed;
  std::vector<CurveRecording> kept;
  int chosen = 0;
  for (std::size_t i = 0; i < m_recordings.size(); ++i) {
    CurveRecording& r = m_recordings[i];
    if (!r.FileChanged()) {
      // Must be read before the push_back below: the size at this point is the index the recording
      // is about to get.
      if (int(i) == m_currentWav) chosen = int(kept.size());
      kept.push_back(std::move(r));
      continue;
    }
    // The file name is noted while r still holds it; r is destroyed when m_recordings is replaced.
    closed.push_back(r.file);
    for (int c = 0; c < 2; ++c)
      if (RecordingChannel* channel = r.Channel(c)) {
        channel->samples.ClearSamples();
        channel->copy.ReleaseSamples();
      }
  }
  m_recordings = std::move(kept);  // the overview files of those closed go with them
  m_currentWav = chosen;
  // Only a recording's own view turns empty here. A log's view that loses its last recording still
  // has its levels to show.
  if (m_recordings.empty() && Kind().waveforms) {
    LetGoOfShown();
    m_viewMode = CurveContent::kNothing;
  }
  Changed(CurveChange::kPicture);
  return closed;
}

int CurveViewState::LevelChannelCount() const {
  int levels = 0;
  for (const CurveLogSlot& slot : m_logSlots) levels += slot.copy.StoreCount() > 0 ? 1 : 0;
  return levels;
}

// The first entry with this name decides. A copy holding 900 of 1000 samples gives its index; one
// holding all 1000 gives -1, the same answer as for an unknown file.
int CurveViewState::FindChannelByFileName(const std::string& fileName) const {
  for (size_t i = 0; i < m_recordings.size(); ++i) {
    const CurveRecording& r = m_recordings[i];
    if (r.file != fileName) continue;
    return r.left.copy.StoreCount() != r.left.samples.m_sampleCount ? int(i) : -1;
  }
  return -1;
}

const NoiseDataCore* CurveViewState::PlayedChannel(std::size_t recording) const {
  if (recording >= m_recordings.size()) return nullptr;
  const RecordingChannel& c = m_recordings[recording].left;
  return c.copy.MapsFile() ? &c.copy.Data() : &c.samples;
}

// Makes the same choice between copy and samples as PlayedChannel; the two must stay in agreement,
// or the player would read other data than PlayedChannel reports.
bool CurveViewState::OpenPlayer(std::size_t recording, WavePlayer& player, std::int64_t length,
                                const std::string& path) {
  if (recording >= m_recordings.size()) return false;
  RecordingChannel& c = m_recordings[recording].left;
  if (c.copy.MapsFile()) return c.copy.OpenPlayer(player, length, path);
  return player.Open(&c.samples.m_store, 0, length, path, 1);
}

bool CurveViewState::ShowsRelativeTime() const {
  // The document's data is drawn at its samples' clock times.
  if (ShowsDocData()) return false;
  if (m_settings.m_xAxisMode != 0) return true;
  // A cut in the levels counts only while the levels are shown (a recording opened into the
  // view is drawn at its own times, whatever the slots still hold).
  if (!Kind().levels) return false;
  for (const CurveLogSlot& slot : m_logSlots)
    if (slot.copy.Data().m_sampleCount > 0 && slot.copy.TimeAxisMode() == 1) return true;
  return false;
}

std::string CurveViewState::TimeAxisText() const { return LoadStr(ShowsRelativeTime() ? 4088 : 4087); }

// The log's path and the view mode are not reset here. The listener is called twice, first from
// FreeEventData, when the slots are already empty.
void CurveViewState::FreeLogData() {
  // The channels go with their edit logs, and the copies forget what was done to them: the
  // next log opens whole, with its own times.
  for (CurveLogSlot& slot : m_logSlots) {
    slot.channel.ClearSamples();
    slot.copy.ReleaseSamples();
    slot.copy.SetTimeAxisMode(0);
    slot.copy.ShowEventRanges(0);
  }
  FreeEventData();
  Changed();
}

void CurveViewState::ChangeSettings(const CurveSettings& settings) {
  // Compared before m_settings is overwritten. These four are the settings the curves are drawn
  // with; a change of any other, such as the volume, asks for a refresh of the facts only.
  const bool picture = settings.m_curveColour != m_settings.m_curveColour ||
                       settings.m_displayMode != m_settings.m_displayMode ||
                       settings.m_curveKind != m_settings.m_curveKind ||
                       settings.m_xAxisMode != m_settings.m_xAxisMode;
  m_settings = settings;
  Changed(picture ? CurveChange::kPicture : CurveChange::kFacts);
}

void CurveViewState::SetVolume(int volume) {
  m_settings.m_volume = std::clamp(volume, 0, 100);
  Changed();
}

bool CurveViewState::ChooseRecording(int index) {
  if (index < 0 || size_t(index) >= m_recordings.size()) return false;
  m_currentWav = index;
  Changed();
  return true;
}

int CurveViewState::ChosenRecordingOffsetMs() const {
  return size_t(m_currentWav) < m_recordings.size() ? m_recordings[size_t(m_currentWav)].left.copy.WaveOffsetMs() : 0;
}

// The new offset is clamped first and the trace then moved by the difference, not by the full
// amount: going from 200 ms to a requested 1500 ms stores 1000 and shifts by 0.8 s.
bool CurveViewState::ShiftChosenRecording(int ms) {
  const size_t i = size_t(m_currentWav);
  if (i >= m_recordings.size()) return false;
  CurveRecording& r = m_recordings[i];
  NoiseViewData& left = r.left.copy;
  const int old = left.WaveOffsetMs();
  left.SetWaveOffsetMs(std::clamp(ms, -1000, 1000));
  left.ShiftOffset(float(left.WaveOffsetMs() - old) / 1000.0f);
  // The second channel takes over the first one's resulting offset instead of being shifted
  // itself, so the two cannot drift apart.
  if (r.right) r.right->copy.SetOffset(left.Data().m_offset);
  // The levels' picture draws the recordings aligned to them; a recording shown on its own
  // keeps its picture.
  Changed(Kind().levels ? CurveChange::kPicture : CurveChange::kFacts);
  return true;
}

void CurveViewState::SetSensitivity(int channel, int n) {
  // Any channel number other than 0 means the second channel; recordings that have none are
  // skipped. Values of n below 1 are stored as 1.
  for (CurveRecording& r : m_recordings)
    if (RecordingChannel* c = r.Channel(channel == 0 ? 0 : 1)) c->samples.WavSensitivity() = n > 0 ? n : 1;
  Changed();
}

void CurveViewState::SetWaveGain(int n, const BandRect& rect) {
  const int m = n > 0 ? n : 100;
  for (CurveRecording& r : m_recordings) {
    // The gain goes to both the samples and the display copy, so the two agree on it.
    r.left.samples.WaveMagnification() = m;
    NoiseViewData& view = r.left.copy;
    view.SetWaveMagnification(m);
    if (view.StoreCount() <= 0) continue;
    int count = 0;
    view.GetVisibleSampleCount(rect, count);
    // The number of visible samples decides the source of the columns: below the limit they are
    // built from the samples, from the limit on they come from the overview.
    if (count < 800000000)
      view.BuildColumnData(rect, 0);
    else if (r.left.overview.IsOpen())
      r.left.overview.CopyOverviewWindow(rect, view);
  }
  Changed(CurveChange::kPicture);
}

// Returns the first broken rule it finds, or an empty string. It changes nothing, so it can be
// called between any two operations.
std::string CurveViewState::CheckInvariants() const {
  for (const CurveRecording& r : m_recordings) {
    if (r.file.empty()) return "a recording without its file";
    if (r.right.has_value() != HasSecondChannels()) return "a second channel on some recordings only";
  }
  if (m_recordings.empty() ? m_currentWav != 0 : (m_currentWav < 0 || size_t(m_currentWav) >= m_recordings.size()))
    return "the chosen recording is not one of those open";
  int levels = 0;
  std::int64_t rows = 0;       // the rows of the longest level copy
  std::int64_t eventRows = -1;  // those of the copy that shows the events, -1 none does
  for (const CurveLogSlot& slot : m_logSlots) {
    if (slot.channel.m_sampleCount < 0) return "a log slot with a negative count";
    if (slot.copy.StoreCount() > 0 && slot.channel.m_sampleCount <= 0) return "a log copy without its channel";
    if (slot.channel.m_sampleCount > 0) ++levels;
    rows = std::max(rows, slot.copy.StoreCount());
    if (slot.copy.ShowEvents() == 1 && eventRows < 0) eventRows = slot.copy.StoreCount();
  }
  // What is held fits the kind shown: levels (with recordings beside them) behind a log's
  // view, one recording and nothing else behind a recording's, nothing of a file behind the
  // document's records or an empty view.
  const CurveKind kind = Kind();
  if (!kind.levels && levels > 0) return "log slots behind a view that shows no levels";
  if (!kind.levels && !kind.waveforms && !m_recordings.empty()) return "recordings behind a view that shows none";
  if (kind.waveforms && m_recordings.size() > 1) return "more than one recording behind a recording's view";
  if (!kind.levels && m_events.Size() > 0) return "events behind a view that shows no levels";
  // Each event lies within the level rows, ends at or after its start and begins after the
  // one before it ends; an event an edit used up has no range left and no mark.
  const std::int64_t within = eventRows >= 0 ? eventRows : rows;
  // Starting at -1 lets the first event begin at row 0.
  std::int64_t previousEnd = -1;
  for (std::size_t e = 0; e < m_events.Size(); ++e) {
    const int start = m_events.Start(e), end = m_events.End(e);
    if (start == -1 && end == -1) {
      if (m_events.Marked(e)) return "a used-up event is marked";
      continue;
    }
    const std::string which = "event " + std::to_string(e + 1);
    if (start < 0 || end < 0) return which + " lies partly before the first row";
    if (end < start) return which + " ends before it starts";
    // End is the last row of the event, not one past it: with 100 rows the highest valid end is
    // 99.
    if (end >= within) return which + " ends behind the level rows";
    // Neighbours may touch but not share a row: after an event 10..20 the next may start at 21,
    // not at 20. Used-up events are skipped above and leave previousEnd unchanged.
    if (start <= previousEnd) return which + " begins before the one before it ends";
    previousEnd = end;
  }
  return std::string();
}

void CurveViewState::FreeWaveData() {
  ReleaseRecordings();
  Changed();
}

void CurveViewState::TakeEvents(ViewEventList events) {
  m_events = std::move(events);
  Changed();
}

// Event numbers count from 1 and the list from 0. The answer has three values: 1 marked, 0 not
// marked, -1 no such event; MarkEvent relies on the negative one to reject a bad number.
int CurveViewState::EventMark(int eventNo) const {
  if (eventNo < 1 || std::size_t(eventNo) > m_events.Size()) return -1;
  return m_events.Marked(std::size_t(eventNo - 1)) ? 1 : 0;
}

bool CurveViewState::MarkEvent(int eventNo, bool marked) {
  if (EventMark(eventNo) < 0) return false;
  m_events.SetMark(std::size_t(eventNo - 1), marked);
  return true;
}

void CurveViewState::FreeEventData() {
  m_events.Clear();
  Changed();
}

int CurveViewState::SelectedLevelsText(std::string& text) { return SelectedDataText(m_logSlots, text); }

int CurveViewState::MarkedEventsText(std::string& text) { return SelectedEventsText(m_logSlots, m_events, text); }

// The editor works directly on this object's slots, recordings and events, so the snapshot has to
// be taken before the command runs. Any exception restores it and is then passed on to the caller.
// No change is signalled, whether the command succeeds or fails.
void CurveViewState::EditData(int& groupCounter, const BandRect& band, const CurveEditor::Hooks& hooks,
                              const std::function<void(CurveEditor&)>& command) {
  CurveEditor editor({&m_logSlots, m_recordings, &m_events}, groupCounter, band);
  editor.hooks = hooks;
  const CurveEditSnapshot before = editor.Snapshot();
  try {
    command(editor);
  } catch (...) {
    // The logs, the events and the copies go back to what they were before the command.
    editor.Rollback(before);
    throw;
  }
}
