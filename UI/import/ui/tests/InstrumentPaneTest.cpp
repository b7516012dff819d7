// The instrument pane, the file list of its disk and recordings fetched over the USB link,
// with simulated instruments in the running program under Xvfb.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../../shell/tests/TarvexProcess.h"
#include "../../tests/LoaderTestFiles.h"

namespace fs = std::filesystem;

namespace {

class InstrumentDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("tarvex-sim-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    disk = root / "disk";
    flash = root / "flash";
    fs::create_directories(disk);
    fs::create_directories(flash);
  }
  void TearDown() override { fs::remove_all(root); }

  static std::string Recording(int samples) {
    loadertest::WavSpec w;
    w.sampleRate = 1000;
    w.fact = loadertest::FactWithStart("2024-03-05 10:20:30", 40);
    for (int i = 0; i < samples; ++i) loadertest::Put16(w.data, std::uint16_t(i * 3));
    return loadertest::WavBytes(w);
  }
  static void Write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }

  fs::path root, disk, flash;
};

TEST_F(InstrumentDisk, PaneListsTheInstrumentAndItsFilesAndFollowsThePlug) {
  Write(disk / "00000001.LOG", "log rows\r\n");
  Write(disk / "00000002.WAV", std::string(3000, 'w'));  // the disk copy does not read
  Write(disk / "00000003.NX", "header\r\n");
  Write(disk / "a.jpg", "not a log");
  Write(flash / "00000001.LOG", "log rows\r\n");
  Write(flash / "00000002.WAV", Recording(5000));  // the flash holds the real recording
  TarvexProcess p(TestInstance("sim-instrument"),
                  "waitnumber 0;dump a;inst 0;dump b;open 3;dump c;open 2;"
                  "waittemp copy_00000002.WAV;wait 500;dump d;curve w;"
                  "simunplug;wait 300;dump e;simreplug;wait 300;waitnumber 0;dump f;exit",
                  {}, {{"TARVEX_TEST_SIM_INSTRUMENT", root.string()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0);
  // The instrument appears with its number and its disk.
  EXPECT_EQ(p.Value("a.instruments"), "仪器连接状态;仪器编号:SIM0001|present");
  EXPECT_EQ(p.Value("a.instrument.0.drive"), disk.string());
  // A click lists its disk in the free file list, titled with the number, sorted by name.
  EXPECT_EQ(p.Value("b.frames"), "1");
  EXPECT_EQ(p.Value("b.frame.0"), "SIM0001|CFileDisplayView|2|1|mode=1|inst=0");
  EXPECT_EQ(p.Value("b.filelist.0"), "00000003.NX,00000001.LOG,00000002.WAV,a.jpg");
  // A name ending in "g" that is no log opens nothing.
  EXPECT_EQ(p.Value("c.frames"), "1");
  // The recording that the disk cannot give is fetched over USB and opens in a curve view
  // from the copy, with every sample of the recording.
  std::string copy = p.Value("a.tempdir") + "/copy_00000002.WAV";
  EXPECT_NE(p.Value("d.frame.0").find("|CTarvexView|1|1|mode=3|log=|wav=" + copy + "|source=-1|"),
            std::string::npos)
      << p.Value("d.frame.0");
  EXPECT_EQ(p.Value("w.mode"), "3");
  EXPECT_EQ(p.Value("w.left.0").substr(0, 5), "5000|") << p.Value("w.left.0");
  // Unplugged: the entry stays, marked absent, and its disk is forgotten.
  EXPECT_EQ(p.Value("e.instruments"), "仪器连接状态;仪器编号:SIM0001|absent");
  EXPECT_EQ(p.Value("e.instrument.0.drive"), "");
  // Plugged in again: the same entry is present again, with its disk.
  EXPECT_EQ(p.Value("f.instruments"), "仪器连接状态;仪器编号:SIM0001|present");
  EXPECT_EQ(p.Value("f.instrument.0.drive"), disk.string());
  // The only message: the loader's word on the disk copy, before the fetch took over.
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{"该文件不是wav文件"});
}

}  // namespace
