// The instrument pane, the file list of its disk and recordings fetched over the USB link,
// with simulated instruments in the running program under Xvfb.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "../../../shell/tests/OwnXServer.h"
#include "../../../shell/tests/ProgramFolder.h"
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
                  "waitcurvefile copy_SIM0001_00000002.WAV;settle;dump d;curve w;"
                  "simunplug;waitpresent 0 0;dump e;simreplug;waitpresent 0 1;waitnumber 0;dump f;exit",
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
  std::string copy = p.Value("a.tempdir") + "/copy_SIM0001_00000002.WAV";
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

TEST_F(InstrumentDisk, DataFileTheDiskRefusesIsFetchedOverUsbAndOpenedFromTheCopy) {
  // The desktop's opener is a stand-in that keeps its arguments and the file it was given,
  // one numbered record per call.
  const fs::path bin = root / "bin", calls = root / "calls";
  fs::create_directories(bin);
  fs::create_directories(calls);
  Write(bin / "xdg-open",
        "#!/bin/sh\n"
        "dir='" + calls.string() + "'\n"
        "n=$(( $(ls \"$dir\" | wc -l) / 2 + 1 ))\n"
        "cp \"$1\" \"$dir/.copy\" && mv \"$dir/.copy\" \"$dir/$n.copy\"\n"
        "printf '%s\\n' \"$@\" > \"$dir/.args\" && mv \"$dir/.args\" \"$dir/$n\"\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  // File 3 of the flash: 5000 bytes, so pages 0 to 2 hold it and page 3 is blank.
  std::string data;
  for (int i = 0; i < 5000; ++i) data += char('A' + i % 26);
  Write(flash / "1.LOG", "log rows\r\n");
  Write(flash / "2.WAV", "w");
  Write(flash / "3.NX", data);
  // On the disk, 00000003.NX cannot be opened (a link to nothing); readable.NX can.
  fs::create_symlink(root / "nowhere", disk / "00000003.NX");
  Write(disk / "readable.NX", "readable header\r\n");
  const char* path = std::getenv("PATH");
  TarvexProcess p(TestInstance("sim-first-pages"),
                  "waitnumber 0;inst 0;dump a;open 1;waitfile " + (calls / "1").string() +
                      ";open 0;waitfile " + (calls / "2").string() + ";dump b;exit",
                  {}, {{"TARVEX_TEST_SIM_INSTRUMENT", root.string()},
                       {"TARVEX_TEST_MESSAGE_BOX", "ok"},
                       {"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")}});
  ASSERT_EQ(p.Wait(), 0);
  auto read = [](const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_EQ(p.Value("a.filelist.0"), "00000003.NX,readable.NX");
  // A file the disk gives opens from the disk itself.
  EXPECT_EQ(read(calls / "1"), (disk / "readable.NX").string() + "\n");
  // The one it refuses is fetched: the first pages of file 3 up to the blank page, which is
  // kept too, in a file of its own name in the temporary folder, named as text whatever the
  // instrument calls it; that file is opened.
  EXPECT_EQ(read(calls / "2"), p.Value("b.tempdir") + "/00000003.NX.txt\n");
  EXPECT_EQ(read(calls / "2.copy"), data + std::string(4 * 2048 - data.size(), '\xFF'));
  EXPECT_TRUE(p.Values("msgbox").empty());
}

// Two instruments whose flash holds a recording of one name; neither disk can give it.
class TwoInstruments : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("tarvex-sim2-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    for (const char* one : {"one", "two"}) {
      fs::create_directories(root / one / "disk");
      fs::create_directories(root / one / "flash");
      std::ofstream(root / one / "disk" / "00000001.WAV", std::ios::binary) << std::string(3000, 'w');
    }
    Flash("one", kFirstSamples);
    Flash("two", kSecondSamples);
  }
  void TearDown() override { fs::remove_all(root); }
  void Flash(const char* one, int samples) {
    loadertest::WavSpec w;
    w.sampleRate = 1000;
    w.fact = loadertest::FactWithStart("2024-03-05 10:20:30", 40);
    for (int i = 0; i < samples; ++i) loadertest::Put16(w.data, std::uint16_t(i * 3));
    std::ofstream(root / one / "flash" / "00000001.WAV", std::ios::binary) << loadertest::WavBytes(w);
  }
  std::map<std::string, std::string> Env(const std::string& display) const {
    return {{"TARVEX_TEST_SIM_INSTRUMENT", (root / "one").string() + ":" + (root / "two").string()},
            {"TARVEX_TEST_MESSAGE_BOX", "ok"},
            // Some two seconds for the download of the first recording (35 reports a page).
            {"TARVEX_TEST_SIM_REPORT_DELAY_US", "500"},
            {"DISPLAY", display}};
  }
  // About a hundred flash pages, and a count of its own for the second instrument.
  static constexpr int kFirstSamples = 100000, kSecondSamples = 7000;
  fs::path root;
};

TEST_F(TwoInstruments, DownloadGoesOnWhileOtherDevicesComeAndGoAndEachOpensItsOwnRecording) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  TarvexProcess p(TestInstance("sim-hotplug"),
                  "waitnumber 0;waitnumber 1;inst 0;open 0;waitflashprogress;"
                  // another instrument comes, a stick comes, a mouse comes, the instrument goes
                  "simplug;waitnumber 2;simnotify block;simnotify hidraw;simunplug 2;waitpresent 2 0;dump p;"
                  "waitcurvefile copy_SIM0001_00000001.WAV;settle;curve one;"
                  "inst 1;open 0;waitcurvefile copy_SIM0002_00000001.WAV;settle;curve two;dump e;exit",
                  {}, Env(x.Display()));
  ASSERT_EQ(p.Wait(), 0);
  // The news came while the download ran, and the pane followed it.
  EXPECT_EQ(p.Value("p.flashprogress"), "正在复制wav文件到");
  EXPECT_EQ(p.Value("p.instruments"),
            "仪器连接状态;仪器编号:SIM0001|present;仪器编号:SIM0002|present;仪器编号:SIM0003|absent");
  // The download finished with every sample of the first instrument's recording; the second
  // instrument's file of the same name opened its own.
  EXPECT_EQ(p.Value("one.left.0").substr(0, 7), std::to_string(kFirstSamples) + "|") << p.Value("one.left.0");
  EXPECT_EQ(p.Value("two.left.0").substr(0, 5), std::to_string(kSecondSamples) + "|") << p.Value("two.left.0");
  EXPECT_EQ(p.Value("e.flashprogress"), "");
  // Only the loader's word on each disk copy; no busy or time-out message.
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>(2, "该文件不是wav文件"));
}

TEST_F(TwoInstruments, CancelClosesTheProgressWindowOfAStalledDownloadAndTheNextOneRuns) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  TarvexProcess p(TestInstance("sim-cancel"),
                  "waitnumber 0;inst 0;open 0;waitflashprogress;simstall 0;waitstalled 0;dump s;"
                  "clickcancel;waitnoflashprogress;dump c;"
                  "inst 0;open 0;waitcurvefile copy_SIM0001_00000001.WAV;settle;curve w;exit",
                  {}, Env(x.Display()));
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("s.flashprogress"), "正在复制wav文件到");
  // 取消 closes the window although the instrument has stopped answering.
  EXPECT_EQ(p.Value("c.flashprogress"), "");
  // The instrument is not left busy: the next download runs to the end.
  EXPECT_EQ(p.Value("w.left.0").substr(0, 7), std::to_string(kFirstSamples) + "|") << p.Value("w.left.0");
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>(2, "该文件不是wav文件"));
}

TEST_F(InstrumentDisk, LongNumberShowsWholeAndAClickOnTheSelectedInstrumentListsItsDiskAgain) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  Write(root / "number", "NX3470E-SN-2024-000123456789\n");
  Write(disk / "00000001.LOG", "log rows\r\n");
  TarvexProcess p(TestInstance("sim-click"),
                  "waitnumber 0;settle;clickinst 0;settle;dump a;mkfile " + (disk / "00000002.LOG").string() +
                      ";clickinst 0;settle;dump b;exit",
                  {}, {{"TARVEX_TEST_SIM_INSTRUMENT", root.string()},
                       {"TARVEX_TEST_MESSAGE_BOX", "ok"},
                       {"DISPLAY", x.Display()}});
  ASSERT_EQ(p.Wait(), 0);
  // The pane is as wide as its captions.
  EXPECT_EQ(p.Value("a.instruments"), "仪器连接状态;仪器编号:NX3470E-SN-2024-000123456789|present");
  EXPECT_EQ(p.Value("a.instrumentscut"), "");
  EXPECT_EQ(p.Value("a.filelist.0"), "00000001.LOG");
  // The file added since appears after the second click on the same item.
  EXPECT_EQ(p.Value("b.filelist.0"), "00000001.LOG,00000002.LOG");
}

// An instrument whose flash holds a log of 3000 one-second rows (some 45 flash pages) that its
// disk lacks.
class FlashLog : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("tarvex-flash-log-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "disk");
    fs::create_directories(root / "flash");
    loadertest::HeaderSpec header;
    header.start = "2024-03-05 10:00:00";
    header.end = "2024-03-05 10:50:00";
    header.sampleLine = "SAMPLE:1.0";
    std::vector<std::string> rows = {"日期\t时间\tLAFi\tLASi", "单位\t\tdB\tdB"};
    for (int i = 0; i < 3000; ++i) {
      char row[96];
      std::snprintf(row, sizeof row, "2024-03-05\t10:%02d:%02d.00\t%d\t62.5", i / 60, i % 60, 40 + i % 30);
      rows.push_back(row);
    }
    const auto flash = loadertest::FlashLogFile(loadertest::HeaderLines(header), rows);
    std::ofstream(root / "flash" / "00000001.LOG", std::ios::binary)
        .write(reinterpret_cast<const char*>(flash.data()), std::streamsize(flash.size()));
  }
  void TearDown() override { fs::remove_all(root); }
  // The log opened from the instrument's disk, then the steps.
  std::string Script(const std::string& steps) const {
    return "waitnumber 0;msg 7002 0 " + (root / "disk" / "00000001.LOG").string() + ";waitflashprogress;" + steps;
  }
  std::map<std::string, std::string> Env(const std::string& display = {}) const {
    std::map<std::string, std::string> env = {{"TARVEX_TEST_SIM_INSTRUMENT", root.string()},
                                              {"TARVEX_TEST_SIM_REPORT_DELAY_US", "1000"},
                                              {"TARVEX_TEST_MESSAGE_BOX", "ok"}};
    if (!display.empty()) env["DISPLAY"] = display;
    return env;
  }
  fs::path root;
};

TEST_F(FlashLog, ReadGoesOnWhileAnotherInstrumentComesAndGoes) {
  ProgramFolder program("tarvex-flash-log-plug", LogOpenModeIni(false));
  TarvexProcess p(TestInstance("flash-log-plug"),
                  Script("simplug;waitnumber 1;simnotify block;simunplug 1;waitpresent 1 0;dump p;"
                         "waitcurvemode 2;settle;curve a;exit"),
                  {}, Env(), program.Exe());
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("p.flashprogress"), "正在读取外部flash中log文件...");
  EXPECT_EQ(p.Value("p.instruments"), "仪器连接状态;仪器编号:SIM0001|present;仪器编号:SIM0002|absent");
  // Every row of the log is in the view.
  EXPECT_EQ(p.Value("a.mode"), "2");
  EXPECT_EQ(p.Value("a.log.0").substr(0, 5), "3000|") << p.Value("a.log.0");
  EXPECT_EQ(p.Value("msgbox"), "<missing>");
}

TEST_F(FlashLog, CancelClosesTheProgressWindowWhenTheInstrumentStopsAnswering) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  ProgramFolder program("tarvex-flash-log-cancel", LogOpenModeIni(false));
  TarvexProcess p(TestInstance("flash-log-cancel"),
                  Script("simstall 0;waitstalled 0;dump s;clickcancel;waitnoflashprogress;dump c;curve a;"
                         "msg 7002 0 " + (root / "disk" / "00000001.LOG").string() +
                         ";waitcurvemode 2;settle;curve b;exit"),
                  {}, Env(x.Display()), program.Exe());
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("s.flashprogress"), "正在读取外部flash中log文件...");
  EXPECT_EQ(p.Value("c.flashprogress"), "");
  // Nothing of the broken-off log is shown; the log asked for again is read whole.
  EXPECT_EQ(p.Value("a.mode"), "0");
  EXPECT_EQ(p.Value("b.log.0").substr(0, 5), "3000|") << p.Value("b.log.0");
  EXPECT_EQ(p.Value("msgbox"), "<missing>");
}

TEST(InstrumentLink, InstrumentsPresentAtStartAreListedAndTheLinksFollowTheirPlugs) {
  const fs::path root = fs::temp_directory_path() / ("tarvex-sim-link-" + std::to_string(getpid()));
  fs::create_directories(root / "one");
  fs::create_directories(root / "two");
  TarvexProcess p(TestInstance("sim-link"),
                  "waitnumber 0;waitnumber 1;dump a;simunplug;waitsimopen 0 0;dump b;"
                  "simreplug;waitsimopen 0 1;dump c;exit",
                  {}, {{"TARVEX_TEST_SIM_INSTRUMENT", (root / "one").string() + ":" + (root / "two").string()},
                       {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  int code = p.Wait();
  fs::remove_all(root);
  ASSERT_EQ(code, 0);
  auto openDevices = [&](const std::string& key) { return p.Value(key).substr(0, p.Value(key).find('|')); };
  auto requests = [&](const std::string& key) { return std::stoi(p.Value(key).substr(p.Value(key).find('|') + 1)); };
  // Without any action both are listed with their numbers and disks; the application's own
  // link holds the first one, beside the pane's link to each.
  EXPECT_EQ(p.Value("a.instruments"), "仪器连接状态;仪器编号:SIM0001|present;仪器编号:SIM0002|present");
  EXPECT_EQ(p.Value("a.instrument.1.drive"), (root / "two").string());
  EXPECT_EQ(p.Value("a.applink"), "/sim/hidraw0|open");
  EXPECT_EQ(openDevices("a.sim.0"), "2");
  EXPECT_EQ(openDevices("a.sim.1"), "1");
  // The first one unplugged: its entry stays, absent, and nothing holds its device any more;
  // the application's link has gone over to the instrument still present.
  EXPECT_EQ(p.Value("b.instruments"), "仪器连接状态;仪器编号:SIM0001|absent;仪器编号:SIM0002|present");
  EXPECT_EQ(p.Value("b.instrument.0.drive"), "");
  EXPECT_EQ(p.Value("b.applink"), "/sim/hidraw1|open");
  EXPECT_EQ(openDevices("b.sim.1"), "2");
  // Plugged in again: the same entry is present again, with its disk, and is asked for its
  // number again.
  EXPECT_EQ(p.Value("c.instruments"), "仪器连接状态;仪器编号:SIM0001|present;仪器编号:SIM0002|present");
  EXPECT_EQ(p.Value("c.instrument.0.drive"), (root / "one").string());
  EXPECT_GT(requests("c.sim.0"), requests("b.sim.0"));
  EXPECT_EQ(p.Value("c.applink"), "/sim/hidraw1|open");
  // Every device is closed when the program has ended; no message on the way.
  EXPECT_EQ(p.Value("exit.simopen"), "0");
  EXPECT_TRUE(p.Values("msgbox").empty());
}

}  // namespace
