// Small pieces of the main frame that need no window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "platform/os/Profile.h"
#include "shell/MainFrame.h"
#include "shell/ShellMenus.h"

TEST(MainFrame, OpenModesFromInitIni) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  auto dir = std::filesystem::temp_directory_path() / ("tarvex-openmode-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto ini = dir / "init.ini";
  struct Case {
    const char* show;      // nullptr: key missing
    const char* logMode;
    // In these cases skip is 0 only for a missing key or exactly "true", and openWav only for a
    // missing key or exactly "false".
    int skip, openWav;
  };
  const Case cases[] = {
      {nullptr, nullptr, 0, 0},   // no section: ask, do not open recordings
      {"true", "false", 0, 0},
      {"True", "False", 1, 1},    // compared case-sensitively
      {"false", "true", 1, 1},
      {"", "", 1, 1},             // present but empty is not the default text
  };
  for (const Case& c : cases) {
    std::filesystem::remove(ini);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // profile calls edit the file.
    std::ofstream(ini) << "[Other]\nx=1\n";
    if (c.show) tarvex::os::WritePrivateProfileString("Open Mode(打开方式)", "Show Dilaog(显示对话框)", c.show, ini);
    if (c.logMode)
      tarvex::os::WritePrivateProfileString("Open Mode(打开方式)", "Log Open Mode(Log打开方式)", c.logMode, ini);
    // Neither output is ever expected to be -1, so one that ReadOpenModes leaves unset fails.
    int skip = -1, openWav = -1;
    CMainFrame::ReadOpenModes(ini, skip, openWav);
    EXPECT_EQ(skip, c.skip) << (c.show ? c.show : "(missing)");
    EXPECT_EQ(openWav, c.openWav) << (c.logMode ? c.logMode : "(missing)");
  }
  std::filesystem::remove_all(dir);
}

// 999 and 1000 hold both sides of the change of unit; 44100 shows that kHz carries no decimals.
TEST(MainFrame, SampleRateStatusText) {
  EXPECT_EQ(CMainFrame::FormatSampleRate(1), "fs=1Hz");
  EXPECT_EQ(CMainFrame::FormatSampleRate(999), "fs=999Hz");
  EXPECT_EQ(CMainFrame::FormatSampleRate(1000), "fs=1kHz");
  EXPECT_EQ(CMainFrame::FormatSampleRate(44100), "fs=44kHz");
  EXPECT_EQ(CMainFrame::FormatSampleRate(48000), "fs=48kHz");
}

// Each key of the frame's table acts once, and each key a menu shows gives that item's command.
TEST(ShellMenus, EveryKeyAMenuShowsRunsItsItem) {
  std::set<std::pair<int, int>> keys;
  for (const AcceleratorDef& a : Accelerators128())
    EXPECT_TRUE(keys.insert({a.flags, a.keyCode}).second) << "key " << a.keyCode << " listed twice";
  // Both menus are held against the same table, Accelerators128.
  for (int menu : {128, 129}) {
    for (const MenuPopupDef& popup : MenuDefinition(menu)) {
      for (const MenuItemDef& item : popup.items) {
        // Must come before the std::string below, which cannot be built from a null pointer.
        if (item.text == nullptr) continue;
        const std::string text = item.text;
        const auto tab = text.find('\t');
        if (tab == std::string::npos) continue;
        SCOPED_TRACE(text);
        wxAcceleratorEntry shown;
        ASSERT_TRUE(shown.FromString(wxString::FromUTF8(text.substr(tab + 1))));
        // Stays -1 when no table entry has the shown flags and key code, which then fails against
        // the item's command.
        int command = -1;
        for (const AcceleratorDef& a : Accelerators128())
          if (a.flags == shown.GetFlags() && a.keyCode == shown.GetKeyCode()) command = a.command;
        EXPECT_EQ(command, item.command);
      }
    }
  }
}
