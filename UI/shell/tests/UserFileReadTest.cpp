// Files chosen in File Open that are no ordinary files, and reads that the program is asked to
// end in the middle of (gui, under an X server of the test's own, the file chosen with real keys
// in the toolkit's chooser).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "AnalysedDayFile.h"
#include "LoaderTestFiles.h"
#include "OwnXServer.h"
#include "ProgramFolder.h"
#include "TarvexProcess.h"

namespace fs = std::filesystem;

namespace {

// File Open, the path typed into the chooser's location field and Enter pressed (the field's
// completion off: it would offer another name after a delay of its own).
std::string ChooseWithKeys(const std::string& path) {
  return "cmd 57601;waitmodal 1;waitgtkactive;key ctrl+l;nocompletion;key text " + path +
         ";waitentrytext " + path + ";key enter;";
}

// Days of one-second rows analysed into one-third-octave bands (86,400 rows a day).
void WriteAnalysedDays(const fs::path& path, int days) {
  std::string error;
  ASSERT_TRUE(loadertest::WriteAnalysedDays(path, days, error)) << error;
}

// A run folder whose instrument log 0001.log holds days of rows ten a second (864,000 rows of two
// levels a day), beside its header a.nx.
void WriteDayLog(const fs::path& folder, int days) {
  fs::create_directories(folder);
  loadertest::HeaderSpec header;
  header.start = "2024-03-05 00:00:00";
  header.end = "2024-03-" + std::to_string(5 + days) + " 00:00:00";
  header.sampleLine = "SAMPLE:0.1";
  loadertest::WriteGbkLines(folder / "a.nx", loadertest::HeaderLines(header));
  std::string text = "\xc8\xd5\xc6\xda\t\xca\xb1\xbc\xe4\tLAFi\tLASi\r\n\xb5\xa5\xce\xbb\t\tdB\tdB\r\n";  // GBK
  text.reserve(std::size_t(864000) * days * 32);
  for (int i = 0; i < 864000 * days; ++i) {
    char row[64];
    const int s = i / 10 % 86400;
    std::snprintf(row, sizeof row, "2024-03-%02d\t%02d:%02d:%02d.%d0\t%d.%d\t62.5\r\n", 5 + i / 864000, s / 3600,
                  s / 60 % 60, s % 60, i % 10, 40 + i % 30, i % 10);
    text += row;
  }
  loadertest::WriteBytes(folder / "0001.log", text);
}

}  // namespace

// A named pipe under a data file's name (nothing ever writes into it) is refused at once on
// each road, with the same words: the file, and that it is no ordinary file; and the program
// goes on.
TEST(SpecialFiles, AFifoChosenInFileOpenIsRefusedAtOnceOnEveryRoad) {
  ProgramFolder program("tarvex-fifo", LogOpenModeIni(false));
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  const std::vector<std::string> names = {"x.log", "x.xls", "x.xlsx", "x.txt", "x.nx", "x.wav"};
  std::string script;
  int boxes = 0;
  for (const std::string& name : names) {
    const std::string label = name.substr(2);
    // A recording asks for its instrument first.
    const std::string answer = name == "x.wav" ? "waitdialog 仪器选择;waitactive;key enter;" : "";
    script += ChooseWithKeys("$DIR/" + name) + answer + "waitmsgbox " + std::to_string(++boxes) +
              ";waitcmd;waitnomodal;dump " + label + ";";
  }
  // Still usable: a real log opens in a curve view.
  script += ChooseWithKeys("$DIR/log/0001.log") + "waitcmd;waitcurvemode 2;curve c;exit";
  TarvexProcess p(TestInstance("fifo"), script, {},
                  {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", x.Display()}, {"HOME", "$DIR"},
                   {"XDG_CONFIG_HOME", "$DIR/config"}, {"TARVEX_AUDIO_OUTPUT", "null"}},
                  program.Exe());
  for (const std::string& name : names) ASSERT_EQ(mkfifo((p.Dir() / name).c_str(), 0644), 0) << name;
  loadertest::WriteSawLog(p.Dir() / "log");
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  const std::string dir = p.Dir().string();
  std::vector<std::string> expected;
  for (const std::string& name : names) expected.push_back("无法打开文件:" + dir + "/" + name + "（这不是一个普通文件）");
  EXPECT_EQ(p.Values("msgbox"), expected);
  for (const std::string& name : names) EXPECT_EQ(p.Value(name.substr(2) + ".end"), "1") << name;
  EXPECT_EQ(p.Value("c.mode"), "2");
  EXPECT_EQ(p.Value("c.log.0").rfind("120|", 0), 0u) << p.Value("c.log.0");
}

// An end signal while a long read is under way ends the program at once (the time is printed):
// the read stops at its next look at the dialog, whichever reader it is. The read's window shows
// at its start here, as it does for a read that takes a while.
TEST(EndSignals, EndTheProgramSoonAfterDuringALongRead) {
  struct Case {
    const char* what;
    const char* file;      // in the test's folder
    const char* readTitle; // the title of the read's progress window ($DIR: the test's folder)
  };
  // A read that ended before the signal came (a fast machine: an idle one reads a day's
  // workbook in well under a second) is tried again on a file twice as long, up to 8 days.
  constexpr int kMostDays = 8;
  const Case cases[] = {
      {"an analysed workbook", "days.xlsx", "文件读取"},
      {"an instrument log", "log/0001.log", "$DIR/log/0001.log数据文件读取中"},
  };
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  for (const Case& c : cases) {
    for (int days = 1; days <= kMostDays; days *= 2) {
      SCOPED_TRACE(std::string(c.what) + " of " + std::to_string(days) + " days");
      ProgramFolder program("tarvex-readsignal", LogOpenModeIni(false));
      const std::string path = std::string("$DIR/") + c.file;
      TarvexProcess p(TestInstance("readsignal"),
                      ChooseWithKeys(path) + "waitdialog " + c.readTitle + ";dialog r;dump reading;waitcmd;dump read;exit",
                      {},
                      {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", x.Display()}, {"HOME", "$DIR"},
                       {"XDG_CONFIG_HOME", "$DIR/config"}, {"TARVEX_AUDIO_OUTPUT", "null"},
                       {"TARVEX_TEST_PROGRESS_AT_ONCE", "1"}},
                      program.Exe());
      if (std::string(c.file) == "days.xlsx")
        WriteAnalysedDays(p.Dir() / c.file, days);
      else
        WriteDayLog(p.Dir() / "log", days);
      ASSERT_TRUE(p.WaitForDump("reading")) << p.Dump();
      // A read that has ended already is not what this measures: its window, which the script
      // waited for by its title, had gone when the script looked at it, or the script noted its
      // end. (After the signal the script may still note the read's end: a read the signal
      // stopped ends too.)
      if (p.Value("read.end") == "1" || p.Value("r.title") == "<none>") {
        EXPECT_LT(days, kMostDays) << "every read ended before the signal came";
        kill(p.Pid(), SIGTERM);
        EXPECT_EQ(p.Wait(), 0) << p.Dump();
        continue;
      }
      std::string title = c.readTitle;
      if (title.starts_with("$DIR")) title.replace(0, 4, p.Dir().string());
      EXPECT_EQ(p.Value("r.title"), title);
      const auto signalled = std::chrono::steady_clock::now();
      ASSERT_EQ(kill(p.Pid(), SIGTERM), 0);
      const int code = p.Wait();
      const auto took =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
      EXPECT_EQ(code, 0) << p.Dump();
      // The goal is a second; on a machine whose cores are all kept busy the end itself (windows
      // closed, the temporary folder removed) takes a few hundred ms of it, so the bound here is
      // the exit's close time, which a read that does not look at its dialog runs past.
      EXPECT_LT(took.count(), 3000) << "from the signal to the process's end";
      std::printf("[ %s of %d days ] %lld ms from the signal to the end\n", c.what, days,
                  static_cast<long long>(took.count()));
      break;
    }
  }
}
