// Every save of the running program (gui, under Xvfb, real keys through an X server of the
// test's own): a name typed without its extension over a file that is there is asked about, No
// leaves the file as it was and Yes replaces it; a write that cannot be done says why; the Save
// As folder chooser takes the folder typed into it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LoaderTestFiles.h"
#include "OwnXServer.h"
#include "ProgramFolder.h"
#include "TarvexProcess.h"
#include "platform/os/ErrorText.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Levels of a level record: 60 dB with two loud passes (events for the result views).
std::string Levels() {
  std::string spec = "LAF";
  auto run = [&](int n, const char* level) {
    for (int i = 0; i < n; ++i) spec += std::string("|") + level;
  };
  run(10, "60");
  run(12, "80");
  run(8, "60");
  run(10, "82");
  run(10, "60");
  return spec;
}

// Why nothing can be written into folder, as the program's texts say it (root may write
// almost anywhere, but not into /sys).
std::string CauseIn(const fs::path& folder) {
  const fs::path probe = folder / "probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
  }
  return tarvex::os::ErrorText(errno);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(SaveDialogs, ANameWithoutItsExtensionOverAFileIsAskedAboutAndAFailedWriteSaysWhy) {
  const fs::path locked = "/sys";
  const std::string cause = CauseIn(locked);
  ASSERT_FALSE(cause.empty()) << "a file could be made in " << locked;
  struct Kind {
    const char* name;
    std::string setup;      // opens what is saved; $DIR is the test's folder
    std::string save;       // the command that asks for the file
    std::string extension;  // the extension the save adds
    bool workbook;          // the file there is a workbook (the statistics export edits it)
    std::string question;   // what the question about the file there asks after its path
    int doneBoxes;          // boxes after a write: the success message
    std::string failure;    // the start of the message of a failed write
  };
  const std::string openRecording = "cmd 57601;filedialog $DIR/rec.wav;waitdialog 仪器选择;dialogbutton ok;waitcmd;";
  const std::string openLog = "cmd 57601;filedialog $DIR/logs/0001.log;waitcmd;";
  const std::string analysed = "samples 21 " + Levels() + ";docpath $DIR/meas.txt;cmd 32859;";
  const std::string statistics =
      "statrow 5055 a.log-Lp 0,65.54,70,0.125,12.5,90,40,80,75,60,45,42,3.2,600,1.25,66,3,80,85;";
  const std::string replace = " 已存在，要替换它吗？";
  // The statistics export adds its sheet to the workbook there: the question says so.
  const std::string addSheet = " 已存在，要把数据写入其中的“计算结果”工作表吗？";
  const Kind kinds[] = {
      {"recording", openRecording, "cmd 57604", "wav", false, replace, 0, "无法写入文件:"},
      {"saved log", openLog, "cmd 57604", "log", false, replace, 0, "无法写入文件:"},
      {"events list", analysed, "cmd 32837", "xlsx", false, replace, 1, "文件不可用: 无法写入工作簿文件"},
      {"event detail", analysed + "activate 1;", "cmd 32837", "xlsx", false, replace, 0, "文件不可用: 无法写入工作簿文件"},
      {"DB31/470", analysed + "cmd 32852;", "cmd 32837", "xlsx", false, replace, 1, "文件不可用: 无法写入工作簿文件"},
      {"statistics", statistics, "cmd 6012", "xlsx", true, addSheet, 1, "导出到excel失败: 无法写入工作簿文件"},
  };
  OwnXServer x;  // real keys: a display of the test's own
  ASSERT_FALSE(x.Display().empty());
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    ProgramFolder program("tarvex-savekinds", LogOpenModeIni(false));
    // The name is typed without its extension over the whole proposed name (with the toolkit's
    // inline completion off, which would offer "victim.wav" after a delay of its own).
    const std::string typeName =
        "filedialogdir {L};waitchooseractive;nocompletion;key ctrl+a;key text $DIR/victim;waitentrytext $DIR/victim;waitaccepting;key enter;";
    auto step = [](std::string s, const char* label) { return s.replace(s.find("{L}"), 3, label); };
    const std::string script =
        k.setup +
        // No: the dialog again, the file as it was.
        k.save + ";" + step(typeName, "a") + "waitmsgbox 1;waitmodal 1;waitgtkactive;key alt+n;filedialogdir b;dump no;"
        "waitfile $DIR/go;waitchooseractive;key esc;waitnomodal;" +
        // Yes: the file replaced.
        k.save + ";" + step(typeName, "c") + "waitmsgbox 2;waitmodal 1;waitgtkactive;key enter;" +
        (k.doneBoxes ? "waitmsgbox 3;waitmodal 1;waitgtkactive;key enter;" : "") + "waitnomodal;dump yes;" +
        // A folder that takes no file: the message says why.
        k.save + ";filedialog " + (locked / "victim").string() + ";waitmsgbox " +
        std::to_string(3 + k.doneBoxes) + ";waitmodal 1;waitgtkactive;key enter;waitnomodal;exit";
    TarvexProcess p(TestInstance("savekinds"), script, {},
                    {{"TARVEX_TEST_MESSAGE_BOX", "shown"}, {"DISPLAY", x.Display()}, {"HOME", "$DIR"},
                     {"XDG_CONFIG_HOME", "$DIR/config"}, {"TARVEX_AUDIO_OUTPUT", "null"}},
                    program.Exe());
    const fs::path victim = p.Dir() / ("victim." + k.extension);
    loadertest::WriteSineWav(p.Dir() / "rec.wav", 1, "2016-03-05 08:05:00", 1);
    loadertest::WriteSawLog(p.Dir() / "logs");
    if (k.workbook)
      fs::copy_file(TARVEX_SOURCE_DIR "/UI/res/runtime/report/report.xlsx", victim);
    else
      loadertest::WriteBytes(victim, "keep these bytes");
    const std::string before = ReadAll(victim);

    ASSERT_TRUE(p.WaitForDump("no")) << p.Dump();
    EXPECT_EQ(ReadAll(victim), before);
    EXPECT_FALSE(fs::exists(p.Dir() / "victim"));
    loadertest::WriteBytes(p.Dir() / "go", "");
    ASSERT_EQ(p.Wait(), 0) << p.Dump();

    const std::vector<std::string> boxes = p.Values("msgbox");
    ASSERT_EQ(boxes.size(), std::size_t(3 + k.doneBoxes)) << ::testing::PrintToString(boxes);
    const std::string question = victim.string() + k.question;
    EXPECT_EQ(boxes[0], question);
    EXPECT_EQ(boxes[1], question);
    // After No the dialog came back in the folder the name was typed in.
    EXPECT_EQ(p.Value("b.dir"), p.Dir().string());
    EXPECT_NE(ReadAll(victim), before);
    EXPECT_FALSE(fs::exists(p.Dir() / "victim"));
    const std::string& failed = boxes.back();
    EXPECT_TRUE(failed.starts_with(k.failure)) << failed;
    EXPECT_TRUE(Contains(failed, (locked / ("victim." + k.extension)).string())) << failed;
    EXPECT_TRUE(Contains(failed, cause)) << failed << " lacks " << cause;
  }
}

// File Save (Ctrl+S) of a new document into a folder that takes no file: the box says why, on
// the screen even for a name of 253 characters, and the document keeps no path, so the next
// Ctrl+S asks for a name again and writes there.
TEST(SaveDialogs, AFailedSaveOfANewDocumentSaysWhyOnTheScreenAndTheNextSaveAsksAgain) {
  const fs::path locked = "/sys";
  const std::string cause = CauseIn(locked);
  ASSERT_FALSE(cause.empty()) << "a file could be made in " << locked;
  const fs::path failing = locked / std::string(253, 'n');
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  TarvexProcess p(TestInstance("save-new"),
                  "key ctrl+s;waitchooseractive;gtkdialogs t;filedialog " + failing.string() +
                      ";waitmsgbox 1;waitmodal 1;waitgtkactive;boxsize b;key enter;waitnomodal;"
                      "key ctrl+s;filedialog $DIR/day.dat;waitfile $DIR/day.dat;waitnomodal;dump d;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "shown"}, {"DISPLAY", x.Display()}, {"HOME", "$DIR"},
                       {"XDG_CONFIG_HOME", "$DIR/config"}});
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  const std::vector<std::string> boxes = p.Values("msgbox");
  ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
  EXPECT_EQ(p.Value("t.titles"), "另存为");
  EXPECT_EQ(boxes[0], "无法写入文件:" + failing.string() + "（" + cause + "）");
  // The box lies on the screen, every edge of it: its text wraps, and it is placed by the
  // width it shows.
  const std::string box = p.Value("b.box");
  ASSERT_NE(box, "<missing>") << p.Dump();
  EXPECT_LE(std::atoi(box.c_str()), 900) << box;
  int left = -1, top = -1, width = 0, height = 0;
  ASSERT_EQ(std::sscanf(p.Value("b.at").c_str(), "%d,%d,%d,%d", &left, &top, &width, &height), 4) << p.Dump();
  EXPECT_GE(left, 0) << p.Value("b.at");
  EXPECT_GE(top, 0) << p.Value("b.at");
  EXPECT_LE(left + width, std::atoi(p.Value("b.screen").c_str())) << p.Value("b.at");
  EXPECT_LE(top + height, std::atoi(p.Value("b.screenheight").c_str())) << p.Value("b.at");
  // The second save wrote the file and named the document after it.
  EXPECT_TRUE(fs::exists(p.Dir() / "day.dat"));
  EXPECT_TRUE(Contains(p.Value("d.title"), "day.dat")) << p.Value("d.title");
}

TEST(SaveDialogs, TheFolderTypedIntoTheChooserIsTheOneWrittenAndNamed) {
  // A log with its recording: Save As asks for a folder, which is typed into the chooser's
  // location bar (not the folder it starts in); a folder that is not there is made after a
  // question.
  struct Case {
    const char* name;
    bool there;  // the folder typed exists
  };
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  for (const Case& c : {Case{"an existing folder", true}, Case{"a missing folder", false}}) {
    SCOPED_TRACE(c.name);
    ProgramFolder program("tarvex-savefolder", LogOpenModeIni(true));
    TarvexProcess p(TestInstance("savefolder"),
                    std::string("cmd 57601;filedialog $DIR/logs/0001.log;waitcmd;curve a;"
                                "cmd 57604;waitmodal 1;waitgtkactive;key ctrl+l;key text $DIR/typed/;"
                                "waitentrytext $DIR/typed/;waitaccepting;key enter;") +
                        (c.there ? "" : "waitmsgbox 1;waitmodal 1;waitgtkactive;key enter;") + "waitnomodal;dump d;exit",
                    {},
                    {{"TARVEX_TEST_MESSAGE_BOX", "shown"}, {"DISPLAY", x.Display()}, {"HOME", "$DIR"},
                     {"XDG_CONFIG_HOME", "$DIR/config"}, {"TARVEX_AUDIO_OUTPUT", "null"}},
                    program.Exe());
    loadertest::WriteSawLog(p.Dir() / "logs");
    loadertest::WriteSineWav(p.Dir() / "logs" / "rec.wav", 1, "2024-03-05 10:00:30", 1);
    const fs::path typed = p.Dir() / "typed";
    if (c.there) fs::create_directories(typed);
    ASSERT_EQ(p.Wait(), 0) << p.Dump();
    if (c.there)
      EXPECT_TRUE(p.Values("msgbox").empty());
    else
      EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{"文件夹 " + typed.string() + " 不存在，要创建它吗？"});
    // The files went into one new folder inside the folder typed, which the status bar names.
    ASSERT_TRUE(fs::is_directory(typed));
    std::vector<fs::path> made;
    for (const auto& e : fs::directory_iterator(typed)) made.push_back(e.path());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(p.Value("d.status.0"), "数据另存为成功：" + made[0].string());
    EXPECT_EQ(p.Value("a.wavfiles"), "1");
    EXPECT_TRUE(fs::is_regular_file(made[0] / "rec.wav"));
  }
}

// The folder a save chose is where the next dialog starts only once the save wrote there: after
// a save into a folder that takes no file, the dialogs start where the last save succeeded.
TEST(SaveDialogs, AFolderIsRememberedOnlyOnceTheSaveWroteThere) {
  const fs::path locked = "/sys";
  ASSERT_FALSE(CauseIn(locked).empty()) << "a file could be made in " << locked;
  OwnXServer x;  // real keys: a display of the test's own
  ASSERT_FALSE(x.Display().empty());
  ProgramFolder program("tarvex-savefolder-kept", LogOpenModeIni(false));
  TarvexProcess p(TestInstance("savefolder-kept"),
                  "cmd 57601;filedialog $DIR/logs/0001.log;waitcmd;"
                  "cmd 57604;filedialog $DIR/saved/first.log;waitcmd;dump a;"
                  "cmd 57604;filedialog " + (locked / "victim.log").string() + ";waitmsgbox 1;waitcmd;"
                  "cmd 57604;filedialogdir c;waitchooseractive;key esc;waitnomodal;exit",
                  {},
                  {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", x.Display()}, {"HOME", "$DIR"},
                   {"XDG_CONFIG_HOME", "$DIR/config"}, {"TARVEX_AUDIO_OUTPUT", "null"}},
                  program.Exe());
  loadertest::WriteSawLog(p.Dir() / "logs");
  fs::create_directories(p.Dir() / "saved");
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_TRUE(fs::is_regular_file(p.Dir() / "saved" / "first.log"));
  EXPECT_EQ(p.Value("a.status.0"), "数据另存为成功");
  const std::vector<std::string> boxes = p.Values("msgbox");
  ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
  EXPECT_TRUE(boxes[0].starts_with("无法写入文件:")) << boxes[0];
  EXPECT_EQ(p.Value("c.dir"), (p.Dir() / "saved").string());
}
