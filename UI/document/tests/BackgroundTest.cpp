#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "document/TarvexDoc.h"
#include "document/tests/DocTestAccess.h"
#include "document/tests/DataEdit.h"
#include "document/tests/FakeDocServices.h"
#include "platform/testing/StateWait.h"

using namespace doctest;

namespace {

class BackgroundTest : public ::testing::Test {
 protected:
  void SetUp() override { UseShanghaiTime(); }

  void Add(int hour, int minute, float level) {
    auto s = std::make_unique<CDateObject>();
    s->SetColumn(0, level);
    s->SetTime(LocalTime(2021, 5, 4, hour, minute, 0), 0);
    CTarvexDocTestAccess::AppendSample(doc, *s);
  }

  CEventObject Event(int start, int end, const std::string& startTime = "", float max = 0) {
    CEventObject e;
    e.m_start = start;
    e.m_end = end;
    e.m_startTime = startTime;
    e.m_detectMax = max;
    return e;
  }

  ScopedConfigHome config;
  ScopedDocServices ui;
  CTarvexDoc doc;
};

}  // namespace

TEST_F(BackgroundTest, PeriodsByStartHourAndSamplesOutsideEvents) {
  Add(0, 30, 40);   // 0 night
  Add(6, 59, 42);   // 1 night
  Add(7, 0, 50);    // 2 day
  Add(12, 0, 90);   // 3 day, inside an event
  Add(15, 59, 54);  // 4 day
  Add(16, 0, 60);   // 5 evening
  Add(18, 59, 62);  // 6 evening
  Add(19, 0, 70);   // 7 night
  CTarvexDocTestAccess::AppendEvents(doc, {Event(3, 3)});
  CTarvexDocTestAccess::CalcAvg(doc);
  EXPECT_FLOAT_EQ(doc.Background()[0], 52);  // (50 + 54) / 2: an arithmetic mean
  EXPECT_FLOAT_EQ(doc.Background()[1], 61);
  EXPECT_FLOAT_EQ(doc.Background()[2], (40 + 42 + 70) / 3.0f);
}

TEST_F(BackgroundTest, PeriodsWithoutSamplesGetTheThreshold) {
  // One afternoon: a day average, the threshold for the evening and the night.
  Add(13, 0, 55);
  Add(14, 0, 57);
  Add(15, 0, 90);
  CTarvexDocTestAccess::AppendEvents(doc, {Event(2, 2)});
  CTarvexDocTestAccess::CalcAvg(doc);
  EXPECT_FLOAT_EQ(doc.Background()[0], 56);
  EXPECT_FLOAT_EQ(doc.Background()[1], 65);
  EXPECT_FLOAT_EQ(doc.Background()[2], 65);
  // Every sample inside events: the threshold everywhere.
  doc.SetEvents({Event(0, 1), Event(2, 2)});
  CTarvexDocTestAccess::CalcAvg(doc);
  for (float level : doc.Background()) EXPECT_FLOAT_EQ(level, 65);
}

TEST_F(BackgroundTest, CalcDiffComparesWithTheBackgroundOfTheStartPeriod) {
  CTarvexDocTestAccess::Background(doc)[0] = 50;
  CTarvexDocTestAccess::Background(doc)[1] = 40;
  CTarvexDocTestAccess::Background(doc)[2] = 30;
  CTarvexDocTestAccess::AppendEvents(doc, {Event(0, 0, "2021-05-04 12:00:00. 0", 70.0f),   // day, exactly 20 dB
                  Event(0, 0, "2021-05-04 12:00:00. 0", 70.5f),   // day, above
                  Event(0, 0, "2021-05-04 16:00:00.50", 60.5f),   // evening
                  Event(0, 0, "2021-05-04 06:59:59. 0", 50.5f)});  // night
  EXPECT_FALSE(doc.CalcDiff(0));
  EXPECT_TRUE(doc.CalcDiff(1));
  EXPECT_TRUE(doc.CalcDiff(2));
  EXPECT_TRUE(doc.CalcDiff(3));
  CTarvexDocTestAccess::Background(doc)[1] = 41;
  EXPECT_FALSE(doc.CalcDiff(2));
  EXPECT_TRUE(ui.box.Texts().empty());
  EXPECT_FALSE(doc.CalcDiff(7));
  ASSERT_EQ(ui.box.Texts().size(), 1u);
  EXPECT_EQ(ui.box.Texts()[0].rfind("CalcDiff错误:", 0), 0u);
}

TEST_F(BackgroundTest, WorkerGivesUpWhileAFileIsBeingRead) {
  Add(12, 0, 50);
  CTarvexDocTestAccess::Background(doc)[0] = 1;
  CTarvexDocTestAccess::MarkReadStarted(doc);
  auto start = std::chrono::steady_clock::now();
  CTarvexDocTestAccess::CalcAvg(doc);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_FLOAT_EQ(doc.Background()[0], 1);
}

TEST_F(BackgroundTest, WorkerRunsBesideAndIsStoppedBeforeTheDataGo) {
  for (int i = 0; i < 200000; ++i) Add(12, 0, 50);
  CTarvexDocTestAccess::AppendEvents(doc, {Event(0, 9)});
  CTarvexDocTestAccess::StartAverageWorker(doc);
  // A new read frees the samples under the document lock, never beneath the worker.
  std::thread reader([&] { CTarvexDocTestAccess::RemoveSamples(doc); });
  reader.join();
  CTarvexDocTestAccess::StopAverageWorker(doc);
  EXPECT_EQ(doc.GetSampleCount(), 0);
  // A worker that finishes normally leaves its averages.
  Add(12, 0, 44);
  doc.ClearEvents();
  CTarvexDocTestAccess::StartAverageWorker(doc);
  CTarvexDocTestAccess::StopAverageWorker(doc);
  EXPECT_TRUE(ui.box.Texts().empty());
}

TEST_F(BackgroundTest, ASettingChangedWhileAWorkerRunsComputesTheLevelsAgainWithIt) {
  for (int i = 0; i < 10; ++i) {
    auto s = std::make_unique<CDateObject>();
    s->SetColumn(0, 50);
    s->SetColumn(1, 80);
    s->SetTime(LocalTime(2021, 5, 4, 12, i, 0), 0);
    CTarvexDocTestAccess::AppendSample(doc, *s);
  }
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.bandCount = 2; });
  CTarvexDocTestAccess::StartAverageWorker(doc);
  doc.SetLinePoint(1);       // another analysed column
  doc.SetTimeDay(13);        // 12:00 becomes a night hour
  doc.SetEventMinValue(30);  // another level for periods without samples
  // The levels of the settings as they are now, whatever the first worker had done.
  float levels[3] = {0, 0, 0};
  EXPECT_TRUE(WaitFor([&] {
    auto lock = CTarvexDocTestAccess::LockData(doc);
    std::copy(doc.Background().begin(), doc.Background().end(), levels);
    return levels[0] == 30 && levels[1] == 30 && levels[2] == 80;
  })) << levels[0] << " " << levels[1] << " " << levels[2];
  CTarvexDocTestAccess::StopAverageWorker(doc);
}

namespace {
struct CountingView : IDocView {
  void OnDocumentChange(DocChange what) override { ++(what == DocChange::Background ? updates : others); }
  void DestroyFrame() override {}
  int updates = 0;
  int others = 0;  // updates of what is not the background levels
};
}  // namespace

TEST_F(BackgroundTest, TheViewsAreToldOnTheUiThreadWhenTheWorkerHasComputedTheLevels) {
  Add(12, 0, 50);
  CountingView view;
  doc.AddView(&view);
  CTarvexDocTestAccess::StartAverageWorker(doc);
  ASSERT_TRUE(WaitFor([&] { return ui.frame.PostedCount() == 1; }));
  CTarvexDocTestAccess::StopAverageWorker(doc);
  // Nothing is shown from the worker: the update waits for the UI thread.
  EXPECT_EQ(view.updates, 0);
  EXPECT_TRUE(ui.frame.gridUpdates.empty());
  EXPECT_EQ(ui.frame.RunPosted(), 1);
  EXPECT_EQ(view.updates, 1);
  EXPECT_EQ(view.others, 0);  // a list keeps its rows and selection
  EXPECT_EQ(ui.owner.Count(DocChange::Background), 1);
  doc.RemoveView(&view);

  // A post that reaches the UI thread after its document has ended does nothing.
  {
    CTarvexDoc gone;
    CTarvexDocTestAccess::AppendSample(gone, CDateObject());
    gone.AddView(&view);
    CTarvexDocTestAccess::StartAverageWorker(gone);
    ASSERT_TRUE(WaitFor([&] { return ui.frame.PostedCount() == 1; }));
    gone.RemoveView(&view);
  }
  view.updates = 0;
  EXPECT_EQ(ui.frame.RunPosted(), 1);
  EXPECT_EQ(view.updates, 0);
}

// For the ThreadSanitizer run of these tests (scripts/tsan-document-tests.sh): the property
// grid changes the settings while a worker computes, and the noise analysis runs again.
TEST_F(BackgroundTest, SettingsAndAnalysisChangeWhileAWorkerRuns) {
  for (int i = 0; i < 20000; ++i) {
    auto s = std::make_unique<CDateObject>();
    s->SetColumn(0, i % 2 ? 40.0f : 90.0f);
    s->SetColumn(1, 55);
    s->SetTime(LocalTime(2021, 5, 4, 12, 0, 0) + i, 0);
    CTarvexDocTestAccess::AppendSample(doc, *s);
  }
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.bandCount = 2; });
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = 21; });
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.sampleRate = 1; });
  CTarvexDocTestAccess::StartAverageWorker(doc);
  doc.SetLinePoint(1);
  doc.SetTimeDay(8);
  doc.SetTimeEvening(17);
  doc.SetTimeNight(20);
  doc.SetEventMinValue(70);
  doc.OnCalculateEvent1();
  doc.OnCalculateEvent1();
  CTarvexDocTestAccess::StopAverageWorker(doc);
  EXPECT_EQ(doc.AnalysedColumn(), 1);
  EXPECT_TRUE(ui.box.Texts().empty());
}

namespace {

// A message box that stays open until the test lets it go: a caller that waits for its box
// waits until then; a posted box is shown and its caller goes on.
class BlockingMessageBox : public IMessageBoxService {
 public:
  int MessageBox(const std::string& text, int) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_text = text;
    m_shown = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_released; });
    return mb::IDOK;
  }
  void PostMessageBox(const std::string& text, int) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text = text;
    m_shown = true;
    m_changed.notify_all();
  }
  bool WaitShown() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_shown; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }
  std::string m_text;

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_shown = false;
  bool m_released = false;
};

}  // namespace

TEST_F(BackgroundTest, FailureBoxDoesNotHoldUpStoppingTheWorker) {
  // Static: a worker that waited for its box would still be in it when the test ends.
  static BlockingMessageBox box;
  SetMessageBoxService(&box);
  Add(12, 0, 50);
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.selectedBand = CDateObject::kSlotCount; });  // no such column: the computation fails
  CTarvexDocTestAccess::StartAverageWorker(doc);
  ASSERT_TRUE(box.WaitShown());
  EXPECT_NE(box.m_text.find("CalcAvg"), std::string::npos);
  // The user interface stops the worker while the box is still open.
  auto stopped = std::async(std::launch::async, [&] { CTarvexDocTestAccess::StopAverageWorker(doc); });
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  box.Release();
  stopped.wait();
  SetMessageBoxService(&ui.box);
}
