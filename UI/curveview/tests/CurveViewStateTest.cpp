// What a curve view shows, asked of its state: which file a view shows, which time labels it
// draws, and what letting go of its data leaves.
#include <gtest/gtest.h>

#include <filesystem>

#include "CurveTestSupport.h"
#include "curveview/CurveViewState.h"

namespace {

// A state showing a log from path with one copied slot.
void ShowLog(CurveViewState& s, const std::string& path) {
  curvetest::MakeLog(s.m_logData[0], std::vector<float>(30, 50.0f));
  ASSERT_TRUE(s.m_logView[0].SetData(s.m_logData[0]));
  s.m_logPath = path;
  s.SetShows(CurveContent::kLogs);
}

}  // namespace

TEST(CurveViewState, AViewShowsTheFileOfItsKindOnly) {
  CurveViewState log;
  ShowLog(log, "/data/a.log");
  EXPECT_TRUE(log.ShowsLogOf("/data/a.log"));
  EXPECT_FALSE(log.ShowsLogOf("/data/b.log"));
  EXPECT_FALSE(log.ShowsRecordingOf("/data/a.log"));
  EXPECT_EQ(log.ShownFile(), "/data/a.log");
  EXPECT_EQ(log.LevelChannelCount(), 1);

  // A log with its recordings is not the view of one recording, nor is a failed open.
  log.m_wavFiles = {"/data/r.wav"};
  EXPECT_FALSE(log.ShowsRecordingOf("/data/r.wav"));
  EXPECT_EQ(log.ShownFile(), "/data/r.wav");
  log.SetShows(CurveContent::kRecording);
  EXPECT_TRUE(log.ShowsRecordingOf("/data/r.wav"));
  log.m_wavFiles.push_back("/data/s.wav");
  EXPECT_FALSE(log.ShowsRecordingOf("/data/r.wav"));
  log.SetShows(CurveContent::kNothing);
  EXPECT_FALSE(log.ShowsLogOf("/data/a.log"));

  for (CurveContent doc : {CurveContent::kDocData, CurveContent::kDocDataAlt}) {
    CurveViewState s;
    s.SetShows(doc);
    EXPECT_TRUE(s.ShowsDocData());
  }
}

TEST(CurveViewState, TimeLabelsAreRelativeByChoiceOrAfterACutButNeverForTheDocumentsData) {
  struct Case {
    const char* name;
    CurveContent shows;
    int choice;      // the user's time-axis choice
    int copyAxis;    // the log copy's own axis state (1 after rows were taken out)
    bool relative;
  };
  const Case cases[] = {
      {"log, absolute", CurveContent::kLogs, 0, 0, false},
      {"log, chosen relative", CurveContent::kLogs, 1, 0, true},
      {"log after a cut", CurveContent::kLogs, 0, 1, true},
      {"a recording opened over a cut log", CurveContent::kRecording, 0, 1, false},
      {"a recording, chosen relative", CurveContent::kRecording, 1, 0, true},
      {"document data, chosen relative", CurveContent::kDocData, 1, 1, false},
      {"second document data", CurveContent::kDocDataAlt, 1, 0, false},
  };
  for (const Case& c : cases) {
    CurveViewState s;
    ShowLog(s, "/data/a.log");
    s.SetShows(c.shows);
    if (c.choice != 0) s.ToggleTimeLabels();
    s.m_logView[0].m_timeAxisMode = c.copyAxis;
    EXPECT_EQ(s.ShowsRelativeTime(), c.relative) << c.name;
    EXPECT_EQ(s.TimeAxisText(), c.relative ? "相对时间" : "绝对时间") << c.name;
  }
}

TEST(CurveViewState, LettingGoOfTheDataLeavesNoChannelCopyOrEvent) {
  CurveViewState s;
  ShowLog(s, "/data/a.log");
  s.m_logView[0].m_timeAxisMode = 1;
  s.m_events.m_starts = {1};
  s.m_events.m_ends = {4};
  s.m_events.m_marks = {1};
  s.m_wavLeft.emplace_back();
  s.m_viewLeft.emplace_back();
  s.m_wavFiles = {"/data/r.wav"};
  EXPECT_EQ(s.CheckInvariants(), "");
  s.FreeLogData();
  EXPECT_EQ(s.CheckInvariants(), "");
  EXPECT_EQ(s.LevelChannelCount(), 0);
  EXPECT_EQ(s.m_logData[0].m_sampleCount, 0);
  EXPECT_EQ(s.m_logView[0].m_timeAxisMode, 0);
  EXPECT_EQ(s.m_events.Size(), 0u);
  EXPECT_EQ(s.GetChannelCount(), 1);  // the recordings are let go of on their own
  s.FreeWaveData();
  EXPECT_EQ(s.GetChannelCount(), 0);
  EXPECT_TRUE(s.m_viewLeft.empty());
  EXPECT_TRUE(s.m_wavFiles.empty());
  EXPECT_EQ(s.ShownFile(), "/data/a.log");
  EXPECT_EQ(s.CheckInvariants(), "");
}

TEST(CurveViewState, TheRecordingsGoWithTheirOverviewFilesAndTheChoiceOfOne) {
  // Three recordings with their overview files, the third chosen; then a log without
  // recordings takes their place.
  CurveViewState s;
  ShowLog(s, "/data/a.log");
  std::vector<std::string> overviews;
  for (int i = 0; i < 3; ++i) {
    s.m_wavFiles.push_back("/data/r" + std::to_string(i) + ".wav");
    s.m_wavLeft.emplace_back();
    s.m_zipLeft.emplace_back();
    ASSERT_TRUE(s.m_zipLeft.back().Create(s.m_wavFiles.back(), 0, 1000));
    overviews.push_back(s.m_zipLeft.back().GetPath());
    s.m_viewLeft.emplace_back();
  }
  EXPECT_FALSE(s.ChooseRecording(3));
  ASSERT_TRUE(s.ChooseRecording(2));
  EXPECT_EQ(s.CheckInvariants(), "");
  for (const std::string& path : overviews) EXPECT_TRUE(std::filesystem::exists(path)) << path;

  s.FreeWaveData();
  EXPECT_EQ(s.CheckInvariants(), "");
  EXPECT_EQ(s.CurrentRecording(), 0);
  EXPECT_TRUE(s.m_zipLeft.empty());
  for (const std::string& path : overviews) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  EXPECT_FALSE(s.ChooseRecording(0));
  EXPECT_FALSE(s.ShiftChosenRecording(100));
}

TEST(CurveViewState, TheInvariantsNameWhatIsOutOfStep) {
  CurveViewState s;
  s.m_wavLeft.emplace_back();
  EXPECT_EQ(s.CheckInvariants(), "the recordings and their files differ in number");
  s.m_wavFiles = {"/data/r.wav"};
  EXPECT_EQ(s.CheckInvariants(), "");
  s.m_viewRight.emplace_back();
  EXPECT_EQ(s.CheckInvariants(), "the second channels' copies differ in number");
  s.m_wavRight.emplace_back();
  EXPECT_EQ(s.CheckInvariants(), "a second channel copied without its first");
  s.m_viewLeft.emplace_back();
  EXPECT_EQ(s.CheckInvariants(), "");
}
