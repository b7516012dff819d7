// A recording that another program shortens or rewrites while a view shows it is noticed and
// closed in the view (named to the caller), never drawn or read on as if it were whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "CurveTestSupport.h"
#include "curveview/CurveViewState.h"

using namespace curvetest;

namespace {

class ChangedRecordingTest : public ::testing::Test {
protected:
  // A mono recording of n 16-bit samples (sample i holds i % 1000) at dir/name, opened with
  // its display copy and an overview file.
  CurveRecording Open(const std::string& name, std::int64_t n = 50000) {
    std::vector<std::int64_t> raw(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) raw[static_cast<std::size_t>(i)] = i % 1000;
    CurveRecording r;
    r.file = WriteRecording(dir.path, name, {raw}, 2);
    EXPECT_TRUE(MakeMappedWave(r.left.samples, r.file, n, 2, 48000));
    EXPECT_TRUE(r.left.copy.SetData(r.left.samples));
    EXPECT_TRUE(r.left.overview.Create(r.file, 0, 1000));
    return r;
  }

  ScratchDir dir;
  tarvex::sync::RecordingModalWaitHost host;
  tarvex::sync::ScopedModalWaitHost scope{&host};
};

std::array<CurveLogSlot, 8> LogSlots() {
  std::array<NoiseData, 8> channels;
  MakeLog(channels[0], std::vector<float>(30, 50.0f));
  std::array<CurveLogSlot, 8> slots;
  EXPECT_TRUE(CurveViewState::MakeLogSlots(std::move(channels), slots));
  return slots;
}

TEST_F(ChangedRecordingTest, ALogViewClosesTheRecordingsThatChangedAndKeepsTheOthersAndTheChoice) {
  CurveViewState s;
  std::vector<CurveRecording> opened;
  for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) opened.push_back(Open(name));
  const std::string b = opened[1].file, c = opened[2].file, d = opened[3].file;
  const std::string overviewB = opened[1].left.overview.GetPath();
  s.TakeLog("/data/x.log", "x.log", LogSlots(), std::move(opened), -1, false);
  ASSERT_TRUE(s.ChooseRecording(2));
  int pictures = 0, changes = 0;
  s.OnChange([&](CurveChange change) {
    ++changes;
    pictures += change == CurveChange::kPicture ? 1 : 0;
  });
  EXPECT_TRUE(s.CloseChangedRecordings().empty());  // nothing changed: nothing closed or signalled
  EXPECT_EQ(changes, 0);

  // b shortened (the copy draws a flat line past the cut), d rewritten in place at its size.
  ASSERT_EQ(::truncate(b.c_str(), 1000), 0);
  {
    std::fstream f(d, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(5000);
    f << "other samples";
  }
  struct timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 5, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, d.c_str(), later, 0), 0);
  EXPECT_EQ(s.CloseChangedRecordings(), (std::vector<std::string>{b, d}));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(pictures, 1);
  ASSERT_EQ(s.Recordings().size(), 2u);
  EXPECT_NE(s.Recordings()[0].file, b);
  EXPECT_EQ(s.Recordings()[1].file, c);
  EXPECT_EQ(s.CurrentRecording(), 1);  // c is still the one chosen
  EXPECT_FALSE(std::filesystem::exists(overviewB));
  EXPECT_TRUE(s.Kind().levels);
  EXPECT_EQ(s.CheckInvariants(), "");
  EXPECT_TRUE(s.CloseChangedRecordings().empty());
}

TEST_F(ChangedRecordingTest, ARecordingsViewWhoseRecordingWasShortenedShowsNothing) {
  CurveViewState s;
  std::vector<CurveRecording> opened;
  opened.push_back(Open("r.wav", 200000));
  const std::string file = opened[0].file;
  s.TakeRecording("r.wav", std::move(opened), -1);
  // A read of the shown copy, as drawing reads it (a read moves only the store's file position).
  NoiseViewData& copy = const_cast<NoiseViewData&>(std::as_const(s).Recordings()[0].left.copy);
  std::int32_t v = 0;
  ASSERT_TRUE(copy.ReadInt(150000, v));
  EXPECT_EQ(v, 150000 % 1000);
  ASSERT_EQ(::truncate(file.c_str(), 44 + 2 * 1000), 0);
  EXPECT_FALSE(copy.ReadInt(150000, v));
  EXPECT_TRUE(s.Recordings()[0].FileChanged());
  EXPECT_EQ(s.CloseChangedRecordings(), std::vector<std::string>{file});
  EXPECT_TRUE(s.Kind().empty);
  EXPECT_FALSE(s.HasRecordings());
  EXPECT_EQ(s.CheckInvariants(), "");
}

}  // namespace
