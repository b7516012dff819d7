#include <gtest/gtest.h>

#include <thread>

#include <wx/timer.h>

#include "platform/testing/StateWait.h"
#include "document/FileRead.h"
#include "document/TarvexDoc.h"
#include "document/tests/FakeDocServices.h"
#include "import/ui/FileMessage.h"
#include "platform/gui/tests/WxTestEnv.h"

using namespace doctest;

namespace {

::testing::Environment* const kWx = ::testing::AddGlobalTestEnvironment(new WxTestEnvironment);

class FileMessageTest : public ::testing::Test {
 protected:
  ScopedConfigHome config;
  ScopedDocServices ui;
  FileRead read{CTarvexDoc::ReadInputs{"a.txt", "a.txt", 10, false, nullptr}};
};

}  // namespace

TEST(FileMessagePercent, FromPositionAndTotal) {
  EXPECT_EQ(CFileMessage::ProgressPercent(250000, 1000000), 25);
  EXPECT_EQ(CFileMessage::ProgressPercent(5, 0), 0);
  // Large files: no overflow of position x 100.
  EXPECT_EQ(CFileMessage::ProgressPercent(3000000000LL, 4000000000LL), 75);
}

TEST_F(FileMessageTest, TicksAnimateTheTextAndFollowTheProgress) {
  CFileMessage dlg;
  dlg.SetRead(&read);
  wxInitDialogEvent init(dlg.GetId());
  dlg.ProcessWindowEvent(init);
  read.SetReadTotal(1000000);
  read.SetReadProgress(250000);
  dlg.Tick();
  EXPECT_EQ(dlg.GetText()->GetLabel().utf8_string(), "文件读取中.");
  EXPECT_EQ(dlg.GetGauge()->GetValue(), 25);
  for (int i = 0; i < 6; ++i) dlg.Tick();
  EXPECT_EQ(dlg.GetText()->GetLabel().utf8_string(), "文件读取中.......");
  dlg.Tick();
  EXPECT_EQ(dlg.GetText()->GetLabel().utf8_string(), "文件读取中.");
}

TEST_F(FileMessageTest, ModalDialogEndsWithOkWhenTheReadIsDone) {
  CFileMessage dlg;
  dlg.SetRead(&read);
  bool upWhileReading = false;
  // Once the dialog's loop runs: a tick while the read goes on keeps the dialog up; then the
  // reading thread ends the read, and the dialog's own timer must end it with OK.
  wxTheApp->CallAfter([&] {
    dlg.Tick();
    upWhileReading = dlg.IsModal();
    std::thread([this] { read.MarkEnded(); }).join();
  });
  int result = dlg.ShowModal();
  EXPECT_TRUE(upWhileReading);
  EXPECT_EQ(result, wxID_OK);
  EXPECT_FALSE(dlg.HasCapture());
}

TEST_F(FileMessageTest, NothingToReadClosesAtTheFirstTick) {
  CFileMessage dlg;
  read.MarkEnded();  // the read has ended already
  dlg.SetRead(&read);
  EXPECT_EQ(dlg.ShowModal(), wxID_OK);
}

// The key as the dialog receives it, without the program's own rule for dialogs: it presses
// 取消. (Real keys and clicks through the X server, in the running program:
// UI/shell/tests/ReadingWindowTest.cpp.)
TEST_F(FileMessageTest, EscapeEndsTheDialogWithCancel) {
  CFileMessage dlg;
  dlg.SetRead(&read);
  // Should Escape be ignored, the read's end closes the dialog after the tests' deadline
  // instead (and the test fails: the dialog ends with OK).
  wxTimer fallback;
  fallback.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { read.MarkEnded(); });
  fallback.StartOnce(kStateDeadlineMs);
  dlg.CallAfter([&dlg] {
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(&dlg);
    dlg.GetEventHandler()->ProcessEvent(escape);
  });
  EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
  EXPECT_FALSE(dlg.HasCapture());
}
