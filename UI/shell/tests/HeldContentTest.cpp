// What a handed-over file holds, as the program reads its first bytes, agrees with the type the
// desktop gives it from the installed MIME types: the types are compiled into a private MIME
// database with update-mime-database, and each sample is asked of GIO and of the generic reader
// of xdg-utils (mimetype), under a name that carries no type or under the name it asks for.
// At each edge of a range of offsets a sample holds its mark once on the last offset and once
// one past it, after a line break: both readers and the program must read the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/testing/StateWait.h"
#include "platform/testing/UiWatchdog.h"
#include "platform/text/TextCodec.h"
#include "shell/HandedOverFile.h"

namespace {

namespace fs = std::filesystem;
using tarvex::shell::HeldContent;

std::string Output(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  if (!pipe) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The RIFF header of a WAV file whose chunk after the 16-byte format chunk is `chunk`, with
// `year` at offset 60 (where the instruments write their start).
std::string Wav(const std::string& chunk, const std::string& year) {
  std::string b = "RIFF";
  b += std::string("\x40\0\0\0", 4);
  b += "WAVEfmt ";
  b += std::string("\x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0", 20);
  b += chunk;                       // offset 36
  b += std::string("\x30\0\0\0", 4);  // its size
  b += std::string(16, ' ');        // up to offset 60
  b += year + "-03-05 10:00:30";
  b += std::string(32, '\0');
  return b;
}

struct Sample {
  std::string name;
  std::string bytes;
  HeldContent held;   // what the program must say
  std::string type{};  // what both desktop readers must say; empty: the one of held
};

std::vector<Sample> Samples() {
  const std::string gbkStart = tarvex::text::Utf8ToGbk("开始:");
  const std::string saved = tarvex::text::Utf8ToGbk("颜色设置1\r1---曲线类型1折线2拟合\r");
  std::vector<Sample> s;
  for (const char* column : {"LAFi", "LASi", "LAIi", "LAeqt", "LCFi", "LCSi", "LCIi", "LCeqt",
                             "LZFi", "LZSi", "LZIi", "LZeqt", "Leqt_1"})
    s.push_back({std::string("log-") + column,
                 std::string("Date\tTime\t") + column + "-1\r\nYYYY-MM-DD\thh:mm:ss\tdB\r\n",
                 HeldContent::LevelLog});
  // The column as far in as it may stand, and one byte further.
  s.push_back({"log-far", std::string(48, 'x') + "\tLAFi-1\r\n" + std::string(40, 'y'),
               HeldContent::LevelLog});
  s.push_back({"log-too-far", "x\n" + std::string(47, 'x') + "\tLAFi-1\r\n" + std::string(40, 'y'),
               HeldContent::Other});
  // A saved log: its first line the first curve's colour, then the label; from offset 0 to 24.
  s.push_back({"log-saved", "4283167655---L*Fi" + saved, HeldContent::LevelLog});
  s.push_back({"log-saved-first", "---L*Fi" + saved, HeldContent::LevelLog});
  s.push_back({"log-saved-last", std::string(24, '7') + "---L*Fi" + saved, HeldContent::LevelLog});
  s.push_back({"log-saved-past", "7\n" + std::string(23, '7') + "---L*Fi" + saved, HeldContent::Other});
  s.push_back({"rec-fact", Wav("fact", "2024"), HeldContent::Recording});
  s.push_back({"rec-FACT", Wav("FACT", "2024"), HeldContent::Recording});
  s.push_back({"rec-no-year", Wav("fact", "20x4"), HeldContent::Other});
  s.push_back({"rec-plain", Wav("data", "2024"), HeldContent::Other});
  std::string waveLate = Wav("fact", "2024");  // "WAVE" one byte late, after a line break
  waveLate.replace(8, 5, "\nWAVE");
  s.push_back({"rec-wave-late", waveLate, HeldContent::Other});
  // "Name:", then the run's start from offset 0 to 96.
  const std::string runStart = "Name:N1\r\nSerial:00012\r\n";
  s.push_back({"runlog", runStart + "Run@2024-03-05 10:00:00\r\n", HeldContent::RunLog});
  for (const std::size_t at : {std::size_t(96), std::size_t(97)})
    s.push_back({"runlog-at-" + std::to_string(at),
                 runStart + std::string(at - runStart.size() - 2, 'x') + "\r\nRun@2024-03-05 10:00:00\r\n",
                 at <= 96 ? HeldContent::RunLog : HeldContent::Other});
  s.push_back({"serial-log", "Name:N1\r\nSerial:00012\r\n", HeldContent::Other});
  s.push_back({"text", "make: Entering directory\n", HeldContent::Other});
  for (Sample& sample : s) sample.name += ".dat";  // a name that carries no type
  // A run's header is an .NX: the desktop gives it to the program by its name, and the program
  // tells it by its second line, from offset 2 to 64. The same lines under another name are a
  // user's note: neither the desktop nor the program takes them.
  const std::string nx = "application/x-tarvex-data";
  const std::string header = tarvex::text::Utf8ToGbk("测量头\n") + gbkStart + "2024-03-05\n";
  s.push_back({"header-lf.nx", header, HeldContent::RunHeader, nx});
  s.push_back({"header-cr.NX", "AB\r" + gbkStart + "2024-03-05\r", HeldContent::RunHeader, nx});
  s.push_back({"header-first.nx", "AB\n" + gbkStart + "2024-03-05\n", HeldContent::RunHeader, nx});
  s.push_back({"header-last.nx", std::string(64, 'A') + "\r" + gbkStart + "2024-03-05\r",
               HeldContent::RunHeader, nx});
  s.push_back({"header-past.nx", "A\n" + std::string(63, 'A') + "\r" + gbkStart + "2024-03-05\r",
               HeldContent::Other, nx});
  // A run log is an .NX too: its first bytes, not the name every .NX shares, give its type.
  const std::string runLog = runStart + "Run@2024-03-05 10:00:00\r\n";
  s.push_back({"LOG_RUN1.NX", runLog, HeldContent::RunLog, "application/x-tarvex-run-log"});
  s.push_back({"log_run2.nx", runLog, HeldContent::RunLog, "application/x-tarvex-run-log"});
  s.push_back({"serial.NX", "Name:N1\r\nSerial:00012\r\n", HeldContent::Other, nx});
  s.push_back({"note.txt", header, HeldContent::Other});
  s.push_back({"note", header, HeldContent::Other});
  s.push_back({"note.nx.txt", header, HeldContent::Other});
  return s;
}

HeldContent OfType(const std::string& type) {
  static const std::map<std::string, HeldContent> kTypes = {
      {"application/x-tarvex-log", HeldContent::LevelLog},
      {"audio/x-tarvex-recording", HeldContent::Recording},
      {"application/x-tarvex-run-log", HeldContent::RunLog}};
  auto it = kTypes.find(type);
  return it == kTypes.end() ? HeldContent::Other : it->second;
}

TEST(HeldContent, TheProgramAndTheInstalledTypesAgreeOnWhatAFileHolds) {
  // No window: the test runs the desktop's readers (gio, mimetype) for seconds, away from any
  // event loop, which the watchdog of this program's UI thread (WxTestEnv.h) allows it.
  uiwatchdog::Allow(kStateDeadlineMs);
  std::string pattern = (fs::temp_directory_path() / "tarvex-held-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const fs::path data = dir / "data";
  fs::create_directories(data / "mime" / "packages");
  fs::copy_file(TARVEX_SOURCE_DIR "/UI/res/desktop/org.tarvex.Tarvex.mime.xml",
                data / "mime" / "packages" / "org.tarvex.Tarvex.xml");
  ASSERT_EQ(std::system(("update-mime-database " + Quoted(data / "mime") + " >/dev/null 2>&1").c_str()), 0);
  const std::string env = "env -u XDG_DATA_HOME -u DBUS_SESSION_BUS_ADDRESS GIO_USE_VFS=local HOME=" +
                          Quoted(dir) + " XDG_DATA_DIRS=" + Quoted(data) + ":/usr/share ";

  ASSERT_EQ(std::system((env + "mimetype --version >/dev/null 2>&1").c_str()), 0) << "no generic reader";

  for (const Sample& sample : Samples()) {
    const fs::path file = dir / sample.name;
    std::ofstream(file, std::ios::binary) << sample.bytes;
    std::string type = Output(env + "gio info -a standard::content-type " + Quoted(file));
    const auto at = type.find("standard::content-type: ");
    ASSERT_NE(at, std::string::npos) << sample.name << ": " << type;
    type = type.substr(at + 24);
    type = type.substr(0, type.find('\n'));
    std::string generic = Output(env + "mimetype --brief --dereference " + Quoted(file));
    generic = generic.substr(0, generic.find('\n'));
    for (const auto& [reader, said] : {std::pair{"gio", type}, std::pair{"mimetype", generic}}) {
      if (!sample.type.empty())
        EXPECT_EQ(said, sample.type) << sample.name << " to " << reader;
      else if (sample.held == HeldContent::Other)  // none of the program's types
        EXPECT_EQ(said.find("x-tarvex"), std::string::npos) << sample.name << " is " << said << " to " << reader;
      else
        EXPECT_EQ(OfType(said), sample.held) << sample.name << " is " << said << " to " << reader;
    }
    EXPECT_EQ(tarvex::shell::HeldContentOf(file.string()), sample.held) << sample.name;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
