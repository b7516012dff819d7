// The instrument pane and the file list with a simulated instrument, in the running program
// under Xvfb.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../../shell/tests/TarvexProcess.h"

namespace fs = std::filesystem;

namespace {

class InstrumentDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    disk = fs::temp_directory_path() / ("tarvex-sim-disk-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(disk);
    fs::create_directories(disk);
    std::ofstream(disk / "00000001.LOG") << "log rows\r\n";
    std::ofstream(disk / "00000002.WAV") << std::string(3000, 'w');
    std::ofstream(disk / "00000003.NX") << "header\r\n";
    std::ofstream(disk / "a.jpg") << "not a log";
  }
  void TearDown() override { fs::remove_all(disk); }
  fs::path disk;
};

TEST_F(InstrumentDisk, PaneListsTheInstrumentAndItsFilesAndFollowsThePlug) {
  TarvexProcess p(TestInstance("sim-instrument"),
                  "waitnumber 0;dump a;inst 0;dump b;open 3;dump c;open 2;dump d;"
                  "simunplug;wait 300;dump e;simreplug;wait 300;waitnumber 0;dump f;exit",
                  {}, {{"TARVEX_TEST_SIM_INSTRUMENT", disk.string()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0);
  // The instrument appears with its number and its disk.
  EXPECT_EQ(p.Value("a.instruments"), "仪器连接状态;仪器编号:SIM0001|present");
  EXPECT_EQ(p.Value("a.instrument.0.drive"), disk.string());
  // A click lists its disk in the free file list, titled with the number, sorted by name.
  EXPECT_EQ(p.Value("b.frames"), "1");
  EXPECT_NE(p.Value("b.frame.0").find("CFileDisplayView|2|1|mode=1|inst=0"), std::string::npos)
      << p.Value("b.frame.0");
  EXPECT_EQ(p.Value("b.frame.0").substr(0, 7), "SIM0001");
  EXPECT_EQ(p.Value("b.filelist.0"), "00000003.NX,00000001.LOG,00000002.WAV,a.jpg");
  // A name ending in "g" that is no log opens nothing.
  EXPECT_EQ(p.Value("c.frames"), "1");
  // A recording goes to a curve view with the instrument's index and its path on the disk.
  EXPECT_EQ(p.Value("d.frames"), "1");
  EXPECT_NE(p.Value("d.frame.0").find("|CTarvexView|"), std::string::npos) << p.Value("d.frame.0");
  EXPECT_NE(p.Value("d.frame.0").find("|wav=" + (disk / "00000002.WAV").string() + "|source=0|"),
            std::string::npos)
      << p.Value("d.frame.0");
  // Unplugged: the entry stays, marked absent, and its disk is forgotten.
  EXPECT_EQ(p.Value("e.instruments"), "仪器连接状态;仪器编号:SIM0001|absent");
  EXPECT_EQ(p.Value("e.instrument.0.drive"), "");
  // Plugged in again: the same entry is present again, with its disk.
  EXPECT_EQ(p.Value("f.instruments"), "仪器连接状态;仪器编号:SIM0001|present");
  EXPECT_EQ(p.Value("f.instrument.0.drive"), disk.string());
  EXPECT_EQ(p.Value("msgbox"), "<missing>");  // nothing asked the user anything
}

}  // namespace
