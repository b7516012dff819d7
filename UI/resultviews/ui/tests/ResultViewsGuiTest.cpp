// The result views in the running program (gui, under Xvfb): a document whose samples the test
// gives, its events identified by the noise analysis, the events list with its check boxes,
// copy and export, the event detail opened by a double click, the statistics list filled by
// statistics results and exported to a workbook, and the octave bars on the screen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OwnXServer.h"
#include "TarvexProcess.h"
#include "platform/canvas/Canvas.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

// Levels of a level record: 60 dB with two loud passes of 12 and 10 seconds.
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

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[512];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  pclose(pipe);
  return out;
}

fs::path TestDir(const char* name) {
  fs::path dir = fs::temp_directory_path() / (std::string("tarvex-results-") + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The colour of one screen pixel, 0xRRGGBB.
unsigned long ScreenPixel(const std::string& name, int x, int y) {
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return 0xFFFFFFFF;
  XImage* shot = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  unsigned long p = 0xFFFFFFFF;
  if (shot) {
    p = XGetPixel(shot, 0, 0) & 0xFFFFFF;
    XDestroyImage(shot);
  }
  XCloseDisplay(display);
  return p;
}

// How many pixels of the picture differ on the screen, where its top-left corner lies at
// (left, top).
int ScreenMismatches(const std::string& name, const tarvex::canvas::Canvas& picture, int left, int top) {
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return -1;
  XImage* shot = XGetImage(display, DefaultRootWindow(display), left, top, unsigned(picture.Width()),
                           unsigned(picture.Height()), AllPlanes, ZPixmap);
  int mismatches = shot ? 0 : -1;
  for (int py = 0; shot && py < picture.Height(); ++py)
    for (int px = 0; px < picture.Width(); ++px) {
      const unsigned long s = XGetPixel(shot, px, py);
      const tarvex::canvas::Argb c = picture.GetPixel(px, py);
      mismatches += (s & 0xFFFFFF) != (c & 0xFFFFFF);
    }
  if (shot) XDestroyImage(shot);
  XCloseDisplay(display);
  return mismatches;
}

// A one-second silent PCM recording whose last write lies at the given time.
void WriteRecording(const fs::path& path, std::int64_t modified) {
  std::string wav = "RIFF";
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) wav += char(v >> (8 * i) & 0xFF); };
  auto u16 = [&](std::uint16_t v) { wav += char(v & 0xFF); wav += char(v >> 8); };
  u32(36 + 16000);
  wav += "WAVEfmt ";
  u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
  wav += "data";
  u32(16000);
  wav += std::string(16000, '\0');
  std::ofstream(path, std::ios::binary) << wav;
  struct timespec times[2] = {{time_t(modified), 0}, {time_t(modified), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The cells of a workbook's first sheet as openpyxl reads them: "n:" and the number for a
// number cell, "s:" and the text for a text cell, "" for an empty one.
std::vector<std::vector<std::string>> OpenpyxlCells(const fs::path& book) {
  std::string read = RunCommand(
      "/usr/bin/python3 -c \"import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]; "
      "[print('\\t'.join('' if c.value is None else ('n:%r' % c.value if isinstance(c.value,(int,float)) "
      "else 's:' + str(c.value)) for c in r)) for r in ws.iter_rows()]\" '" + book.string() + "' 2>&1");
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(read);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
      cells.push_back(line.substr(from, tab - from));
    cells.push_back(line.substr(from));
    rows.push_back(cells);
  }
  return rows;
}

// The workbook's first sheet converted by LibreOffice (headless, a profile of the test's own)
// to UTF-8 CSV, one vector of cells a line.
std::vector<std::vector<std::string>> LibreOfficeCells(const fs::path& book, const fs::path& dir) {
  fs::path out = dir / ("csv-" + book.stem().string());
  fs::create_directories(out);
  // LibreOffice makes its profile on its first start: minutes on a loaded machine. It is stopped
  // only after the deadline of a whole program run.
  RunCommand("cd '" + dir.string() + "' && timeout " + std::to_string(kProgramDeadlineMs / 1000) +
             " soffice -env:UserInstallation=file://" +
             (dir / "lo-profile").string() + " --headless --convert-to "
             "'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir '" + out.string() + "' '" +
             book.string() + "' >/dev/null 2>&1");
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(out / (book.stem().string() + ".csv"));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::size_t from = 0;
    for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
      cells.push_back(line.substr(from, comma - from));
    cells.push_back(line.substr(from));
    for (std::string& c : cells)
      if (c.size() >= 2 && c.front() == '"' && c.back() == '"') c = c.substr(1, c.size() - 2);
    rows.push_back(cells);
  }
  return rows;
}

std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t bar; (bar = text.find('|', from)) != std::string::npos; from = bar + 1)
    parts.push_back(text.substr(from, bar - from));
  parts.push_back(text.substr(from));
  return parts;
}

// A cell read back holds the figure the view shows: openpyxl finds a number cell, LibreOffice
// the same value.
void ExpectFigure(const std::string& shown, const std::string& openpyxl, const std::string& office) {
  SCOPED_TRACE("shown " + shown);
  ASSERT_TRUE(openpyxl.starts_with("n:")) << openpyxl;
  EXPECT_NEAR(std::strtod(openpyxl.c_str() + 2, nullptr), std::strtod(shown.c_str(), nullptr), 1e-9);
  EXPECT_NEAR(std::strtod(office.c_str(), nullptr), std::strtod(shown.c_str(), nullptr), 1e-9) << office;
}

TEST(EventsView, ChecksSurviveARebuildAndCopyExportAndDetailWork) {
  fs::path dir = TestDir("events");
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  // The events start at 08:00:09 and 08:00:29 (Shanghai time); their recordings lie beside the
  // data file.
  WriteRecording(dir / "rec1.WAV", 1797206409 + 1);
  WriteRecording(dir / "rec2.wav", 1797206429);
  TarvexProcess p(TestInstance("results-events"),
                  "samples 21 " + Levels() + ";docpath " + (dir / "meas.txt").string() +
                  ";db31470 z;cmd 32859;listdump a;check 1 0;listdump b;update;"
                  "listdump c;select 0;cmd 32877;clipboard d;select 1;listdump s;select 0;listdump t;"
                  "cmd 32837;filedialog " + (dir / "data").string() + ";waitcmd;activate 1;listdump e;"
                  "cmd 32837;filedialog " + (dir / "detail").string() + ";waitcmd;dump f;"
                  "db31470 y;cmd 32852;db31470 x;listdump w;cmd 32837;filedialog " + (dir / "db").string() +
                  ";waitcmd;dump v;docevent 45 48 0;update;db31470 u;listdump q;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()},
                       {"TARVEX_AUDIO_OUTPUT", "null"}});
  ASSERT_EQ(p.Wait(), 0);
  // The noise analysis found both passes and shows them in the simple method's columns.
  EXPECT_EQ(p.Value("a.columns"), "i|startTime|endTime|maxLA|Lepn|Td|LAE(10)|LAE(15)");
  ASSERT_EQ(p.Value("a.rows"), "2");
  EXPECT_TRUE(p.Value("a.row.0").starts_with("1|2026-12-14 08:00:09|2026-12-14 08:00:22|80.00|91.45|14.00|"))
      << p.Value("a.row.0");
  EXPECT_TRUE(p.Value("a.row.0").ends_with("|check=1|red=0"));
  EXPECT_EQ(p.Value("a.included"), "2");
  EXPECT_EQ(p.Value("a.save"), "1");
  // Every column holds its texts: the event number beside the check box, the whole times.
  EXPECT_EQ(p.Value("a.fit"), "1") << p.Dump();
  // Unchecking the second event excludes it; a rebuild of the list keeps the flag.
  EXPECT_EQ(p.Value("b.flag.1"), "0");
  EXPECT_EQ(p.Value("b.included"), "1");
  EXPECT_TRUE(p.Value("c.row.1").ends_with("|check=0|red=0")) << p.Value("c.row.1");
  EXPECT_EQ(p.Value("c.flag.1"), "0");
  EXPECT_EQ(p.Value("c.included"), "1");
  // Copy of the selected event.
  EXPECT_TRUE(p.Value("d.text").starts_with("2026-12-14 08:00:09. 0\\t2026-12-14 08:00:22. 0\\t80.00\\t91.45\\t14.00\\t"))
      << p.Value("d.text");
  // Selecting an event plays its recording through the program's own output; the next request
  // takes the place of the sound playing (one sound at a time, no viewer started).
  EXPECT_EQ(p.Value("s.sound"), "rec2.wav");
  EXPECT_EQ(p.Value("s.playing"), "1");
  EXPECT_EQ(p.Value("t.sound"), "rec1.WAV");
  EXPECT_EQ(std::stoi(p.Value("t.sounds")), std::stoi(p.Value("s.sounds")) + 1);
  EXPECT_EQ(p.Value("t.playing"), "1");
  // The double click opened the detail view of the second event.
  EXPECT_EQ(p.Value("f.activeview"), "CEventDetailView");
  EXPECT_EQ(p.Value("e.event"), "1");
  EXPECT_EQ(p.Value("e.columns"), "Time|LA");
  EXPECT_EQ(p.Value("e.rows"), "12");
  EXPECT_EQ(p.Value("e.row.0"), "2026-12-14 08:00:29. 0|60.00|red=0");
  EXPECT_EQ(p.Value("e.fit"), "1") << p.Dump();
  // DB31/470 is offered once the document has events; it evaluates them and opens its view.
  EXPECT_EQ(p.Value("z.enabled"), "0");
  EXPECT_EQ(p.Value("y.enabled"), "1");
  EXPECT_EQ(p.Value("y.view"), "0");
  EXPECT_EQ(p.Value("x.view"), "1");
  EXPECT_EQ(p.Value("x.entries"), "2");
  EXPECT_EQ(p.Value("v.activeview"), "CDB31470View");
  EXPECT_EQ(p.Value("w.rows"), "2");
  EXPECT_EQ(p.Value("w.fit"), "1") << p.Dump();
  EXPECT_EQ(p.Value("msgbox"), "保持成功");
  // A new event of the document: the open evaluation follows the events.
  EXPECT_EQ(p.Value("u.entries"), "3");
  EXPECT_EQ(p.Value("q.rows"), "3");

  // The three exports are workbooks that openpyxl and LibreOffice read, with the figures of
  // the views as numbers and the texts in Chinese.
  {
    SCOPED_TRACE("events list");
    fs::path book = dir / "data.xlsx";
    ASSERT_TRUE(fs::exists(book));
    auto py = OpenpyxlCells(book);
    auto lo = LibreOfficeCells(book, dir);
    ASSERT_EQ(py.size(), 4u);  // summary header and values, column header, the included event
    ASSERT_EQ(lo.size(), 4u);
    EXPECT_EQ(py[0][0], "s:开始时间");
    EXPECT_EQ(lo[0][0], "开始时间");
    EXPECT_EQ(py[1][2], "n:1");  // the included count
    EXPECT_EQ(py[2][0], "s:startTime");
    std::vector<std::string> shown = Fields(p.Value("a.row.0"));
    EXPECT_EQ(py[3][0], "s:" + shown[1]);
    EXPECT_EQ(lo[3][0], shown[1]);
    for (int c = 3; c <= 7; ++c) ExpectFigure(shown[std::size_t(c)], py[3][std::size_t(c - 1)], lo[3][std::size_t(c - 1)]);
  }
  {
    SCOPED_TRACE("event detail");
    fs::path book = dir / "detail.xlsx";
    ASSERT_TRUE(fs::exists(book));
    auto py = OpenpyxlCells(book);
    auto lo = LibreOfficeCells(book, dir);
    ASSERT_EQ(py.size(), 13u);
    ASSERT_EQ(lo.size(), 13u);
    EXPECT_EQ(py[0][0], "s:Time");
    for (int r = 0; r < 12; ++r) {
      std::vector<std::string> shown = Fields(p.Value("e.row." + std::to_string(r)));
      EXPECT_EQ(py[std::size_t(r + 1)][0], "s:" + shown[0]);
      ExpectFigure(shown[1], py[std::size_t(r + 1)][1], lo[std::size_t(r + 1)][1]);
    }
  }
  {
    SCOPED_TRACE("DB31/470");
    fs::path book = dir / "db.xlsx";
    ASSERT_TRUE(fs::exists(book));
    auto py = OpenpyxlCells(book);
    auto lo = LibreOfficeCells(book, dir);
    ASSERT_EQ(py.size(), 5u);  // labels, values, list header, two events
    ASSERT_EQ(lo.size(), 5u);
    EXPECT_EQ(py[0][0], "s:基本信息");
    EXPECT_EQ(lo[0][6], "背景噪声");
    EXPECT_TRUE(py[1][6].starts_with("n:")) << py[1][6];  // the background level, a number
    for (int r = 0; r < 2; ++r) {
      std::vector<std::string> shown = Fields(p.Value("w.row." + std::to_string(r)));
      EXPECT_EQ(py[std::size_t(r + 3)][0], "s:" + shown[1]);
      ExpectFigure(shown[3], py[std::size_t(r + 3)][2], lo[std::size_t(r + 3)][2]);
    }
  }
}

// In a small window the result views scroll: the whole page of the statistics view and of the
// events list can be reached, and the events list keeps its controls on the page.
TEST(ResultViews, ASmallWindowScrollsToTheWholePage) {
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("results-scroll"),
                  "samples 21 " + Levels() + ";framesize 620 420;settle;calcleq;settle;"
                  "pagedump l;dump m;cmd 32859;settle;pagedump e;dump n;exit",
                  {}, {{"DISPLAY", server.Display()}});
  ASSERT_EQ(p.Wait(), 0);
  auto numbers = [](const std::string& text) {
    std::vector<int> v;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, text.find('x') != std::string::npos ? 'x' : ','))
      v.push_back(std::atoi(part.c_str()));
    return v;
  };
  for (const char* label : {"l", "e"}) {
    SCOPED_TRACE(label);
    const std::string key = label;
    std::vector<int> page = numbers(p.Value(key + ".page")), shown = numbers(p.Value(key + ".shown"));
    ASSERT_EQ(page.size(), 2u) << p.Dump();
    ASSERT_EQ(shown.size(), 4u) << p.Dump();
    // Scrolled to its end, the view shows the page's right and bottom edge, and had to scroll
    // to get there.
    EXPECT_GE(shown[2], page[0]);
    EXPECT_GE(shown[3], page[1]);
    EXPECT_GT(shown[0] + shown[1], 0) << p.Value(key + ".client");
  }
  EXPECT_EQ(p.Value("m.activeview"), "CLeqView");
  EXPECT_GE(numbers(p.Value("l.page"))[0], 580);
  EXPECT_GE(numbers(p.Value("l.page"))[1], 360);
  EXPECT_EQ(p.Value("n.activeview"), "CEventsView");
  std::vector<int> list = numbers(p.Value("e.list"));
  ASSERT_EQ(list.size(), 4u) << p.Dump();
  EXPECT_EQ(list[0], 0);
  EXPECT_EQ(list[1], 125);
  EXPECT_GE(list[2], 600);
}

// The statistics page under the pointer, moved for real: after each move the screen shows the
// page as a fresh drawing with that pointer gives it (the cursor and its read-out moved, the
// old ones gone; a move along the cursor's column and one off the curve included).
TEST(ResultViews, TheStatisticsPageShowsTheReadOutAFreshDrawGives) {
  OwnXServer server;  // the pointer is ours alone
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  const std::vector<std::pair<std::string, std::string>> moves = {
      {"a", "100 100"}, {"b", "100 250"}, {"c", "260 150"}, {"d", "20 150"}, {"e", "300 60"}};
  std::string script = "samples 21 " + Levels() + ";framesize 1000 700;settle;calcleq;settle;";
  for (const auto& [label, point] : moves)
    script += "leqmouse " + point + ";settle;leqpng " + label + " $DIR/" + label + ".png;waitfile $DIR/go" + label + ";";
  TarvexProcess p(TestInstance("results-leqmouse"), script + "exit", {}, {{"DISPLAY", server.Display()}});
  for (const auto& [label, point] : moves) {
    SCOPED_TRACE(label);
    ASSERT_TRUE(p.WaitForDump(label)) << p.Dump();
    const std::optional<tarvex::canvas::Canvas> fresh = tarvex::canvas::Canvas::LoadPng(p.Dir() / (label + ".png"));
    ASSERT_TRUE(fresh.has_value()) << p.Dump();
    const std::string at = p.Value(label + ".at");
    const int x = std::atoi(at.c_str()), y = std::atoi(at.c_str() + at.find(',') + 1);
    // The window paints some time after it has reported: look until the tests' deadline.
    int mismatches = -1;
    WaitFor([&] { return (mismatches = ScreenMismatches(server.Display(), *fresh, x, y)) == 0; });
    EXPECT_EQ(mismatches, 0) << "pixels of the page differ on the screen at " << at;
    std::ofstream(p.Dir() / ("go" + label)) << "1";
  }
  ASSERT_EQ(p.Wait(), 0);
}

// A workbook named on the command line opens in a view whose settings the property grid
// shows at once, as after File > Open.
TEST(ResultViews, DataFileFromTheCommandLineFillsThePropertyGrid) {
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  const std::string book = TARVEX_SOURCE_DIR "/UI/import/tests/data/analysed_octave.xlsx";
  TarvexProcess p(TestInstance("results-cmdline"), "waitidle;settle;grid g;dump d;exit", {book},
                  {{"DISPLAY", server.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_NE(p.Value("g.view"), "none") << p.Dump();
  EXPECT_FALSE(p.Values("g.item").empty()) << p.Dump();
}

TEST(StatisticsListView, RowsFromMessagesExportToAWorkbook) {
  fs::path dir = TestDir("stats");
  fs::path chosen = dir / "stats";
  TarvexProcess p(TestInstance("results-stats"),
                  "statrow 5055 a.log-Lp 0,65.54,70,0.125,12.5,90,40,80,75,60,45,42,3.2,600,1.25,66,3,80,85;"
                  "statrow 5054 a.log-Lp 600,70,71,0.2,20,95,41,85,80,65,50,45,4.1,600,2.5,68,3,80,85;"
                  "listdump g;cmd 6012;filedialog " + chosen.string() + ";waitcmd;dump h;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("g.shown"), "1");
  EXPECT_EQ(p.Value("g.rows"), "2");
  // Captions ("Exchange Rate", "Threshold(dB)") and dates are shown whole.
  EXPECT_EQ(p.Value("g.fit"), "1") << p.Dump();
  EXPECT_TRUE(p.Value("g.columns").starts_with("Date|Time|Leq,T(dB)|LEX,8h(dB)|E(Pa^2h)|DOSE(%)|"));
  EXPECT_EQ(p.Value("g.row.0"),
            "2026-12-14|08:00:00|65.5|70.0|0.125|12.5|90.0|40.0|80.0|75.0|60.0|45.0|42.0|3.2|600.0|"
            "1.25|66.0|3|80|85.0|red=0");
  EXPECT_EQ(p.Value("msgbox"), "导出到excel成功");
  fs::path book = dir / "stats.xlsx";
  ASSERT_TRUE(fs::exists(book));
  std::string read = RunCommand("/usr/bin/python3 -c \"import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1]); "
                         "print(wb.sheetnames); ws=wb['计算结果']; "
                         "[print('|'.join(str(c.value) for c in r)) for r in ws.iter_rows()]\" " +
                         book.string());
  std::istringstream lines(read);
  std::string names, captions, row1, row2;
  std::getline(lines, names);
  std::getline(lines, captions);
  std::getline(lines, row1);
  std::getline(lines, row2);
  EXPECT_EQ(names, "['计算结果']");
  EXPECT_TRUE(captions.starts_with("Date|Time|Leq,T(dB)|")) << read;
  EXPECT_TRUE(captions.ends_with("|Exchange Rate|Threshold(dB)|Criterion Level(dB)")) << read;
  // The figures are numbers (a text would keep its shown form "70.0").
  EXPECT_TRUE(row1.starts_with("2026-12-14|08:00:00|65.5|70|0.125|12.5|90|40|")) << read;
  EXPECT_TRUE(row2.starts_with("2026-12-14|08:10:00|70|71|0.2|20|95|41|")) << read;
  // LibreOffice reads the same figures.
  auto lo = LibreOfficeCells(book, dir);
  ASSERT_EQ(lo.size(), 3u);
  EXPECT_EQ(lo[0][0], "Date");
  ASSERT_EQ(lo[1].size(), 20u);
  ASSERT_EQ(lo[2].size(), 20u);
  std::vector<std::string> shown = Fields(p.Value("g.row.1"));
  EXPECT_EQ(lo[2][0], shown[0]);
  for (std::size_t c = 2; c < 20; ++c) {
    SCOPED_TRACE(c);
    EXPECT_NEAR(std::strtod(lo[2][c].c_str(), nullptr), std::strtod(shown[c].c_str(), nullptr), 1e-9);
  }
}

// One screen row of pixels from x over width, 0xRRGGBB each.
std::vector<unsigned long> ScreenRow(const std::string& name, int x, int y, int width) {
  std::vector<unsigned long> row;
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return row;
  if (XImage* shot = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), 1,
                               AllPlanes, ZPixmap)) {
    for (int i = 0; i < width; ++i) row.push_back(XGetPixel(shot, i, 0) & 0xFFFFFF);
    XDestroyImage(shot);
  }
  XCloseDisplay(display);
  return row;
}

// Scrolled sideways, the statistics list's header moves with its cells: the header row on the
// screen is the one before, shifted by the distance the cells moved.
TEST(StatisticsListView, HeaderFollowsTheCellsScrolledSideways) {
  fs::path dir = TestDir("header");
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("results-header"),
                  "statrow 5055 a.log-Lp 0,65.54,70,0.125,12.5,90,40,80,75,60,45,42,3.2,600,1.25,66,3,80,85;"
                  "framesize 700 400;settle;listdump a;waitfile " + (dir / "go1").string() +
                  ";hscroll 30;settle;listdump b;waitfile " + (dir / "go2").string() + ";exit",
                  {}, {{"DISPLAY", server.Display()}});
  auto geometry = [&](const char* label) {
    std::vector<int> v;
    std::istringstream in(p.Value(std::string(label) + ".screen"));
    for (std::string part; std::getline(in, part, ',');) v.push_back(std::atoi(part.c_str()));
    return v;
  };
  ASSERT_TRUE(p.WaitForDump("a"));
  std::vector<int> a = geometry("a");
  ASSERT_EQ(a.size(), 5u) << p.Dump();
  ASSERT_GT(a[3], 4) << p.Dump();  // the header's height
  const int y = a[1] + a[3] / 2, width = std::min(a[2], 690);
  // The window paints some time after it has reported: the header row once it shows more than
  // one colour and is the same at two looks.
  std::vector<unsigned long> before, last;
  WaitFor([&] {
    last = std::exchange(before, ScreenRow(server.Display(), a[0], y, width));
    return before == last && std::adjacent_find(before.begin(), before.end(), std::not_equal_to<>()) != before.end();
  });
  std::ofstream(dir / "go1") << "1";
  ASSERT_TRUE(p.WaitForDump("b"));
  std::vector<int> b = geometry("b");
  ASSERT_EQ(b.size(), 5u) << p.Dump();
  const int shift = b[4] - a[4];
  ASSERT_GT(shift, 50) << p.Dump();
  ASSERT_LT(shift, width - 100) << p.Dump();
  ASSERT_EQ(before.size(), std::size_t(width));
  // The header row scrolled on the screen: the row before, shifted by the distance the cells
  // moved (once the window has painted it).
  std::vector<unsigned long> after;
  int same = 0, compared = 0;
  WaitFor([&] {
    after = ScreenRow(server.Display(), a[0], y, width);
    if (after.size() != std::size_t(width)) return false;
    same = compared = 0;
    for (int x = 0; x + shift < width; ++x, ++compared) same += after[std::size_t(x)] == before[std::size_t(x + shift)];
    return same > compared * 95 / 100;
  });
  std::ofstream(dir / "go2") << "1";
  ASSERT_EQ(p.Wait(), 0);
  ASSERT_EQ(after.size(), std::size_t(width));
  EXPECT_GT(same, compared * 95 / 100) << same << " of " << compared << " pixels";
  EXPECT_NE(before, after);
}

TEST(OctView, BarsOnTheScreen) {
  fs::path dir = TestDir("oct");
  fs::path go = dir / "go";
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("results-oct"),
                  "samples 10 63Hz,125Hz,250Hz,W_A|41.7,60,88.2,70|50,50,50,50;octview -1 0;settle;"
                  "listdump o;waitfile " + go.string() + ";cmd 32842;clipboard k;dump m;exit",
                  {}, {{"DISPLAY", server.Display()}});
  ASSERT_TRUE(p.WaitForDump("o"));
  std::istringstream geo(p.Value("o.oct"));
  int x0, y0, L, B, R, grid, cw, ch;
  char c;
  geo >> x0 >> c >> y0 >> c >> L >> c >> B >> c >> R >> c >> grid >> c >> cw >> c >> ch;
  int w = (R - L - 10) / 4;
  int floor = std::min(B - 3, ch - 3);  // the visible part of the bars' feet
  // Pink bars for the frequency bands, a blue one for the weighted level, white above them.
  // The window paints some time after it has reported: look until the bar shows, at most the
  // tests' deadline.
  auto pixel = [&](int x, int y) { return ScreenPixel(server.Display(), x0 + x, y0 + y); };
  WaitFor([&] { return pixel(L + 2 * w + w / 2, floor) == 0xF09E9Fu; });
  EXPECT_EQ(pixel(L + 2 * w + w / 2, floor), 0xF09E9Fu) << p.Value("o.oct");
  EXPECT_EQ(pixel(L + 3 * w + w / 2, floor), 0x8AA8E4u) << p.Value("o.oct");
  EXPECT_EQ(pixel(L + w / 2, 20), 0xFFFFFFu);
  std::ofstream(go) << "1";
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("m.activeview"), "COctView");
  EXPECT_TRUE(p.Value("m.frame.1").starts_with("Tarvexii1-0二维频谱切片|COctView")) << p.Value("m.frame.1");
  EXPECT_EQ(p.Value("k.text"), "Time\\t63Hz\\t125Hz\\t250Hz\\tW_A\\t\\r\\n2026-12-14 08:00:00. 0\\t41.7\\t60.0\\t88.2\\t70.0\\t\\r\\n");
}

// The event detail view shows its chart on the left half of the screen, drawn and white points
// alike, and again after the cursor moved to another sample.
TEST(EventDetailView, TheChartIsOnTheScreenAndFollowsTheCursor) {
  fs::path dir = TestDir("detailchart");
  fs::path go = dir / "go", done = dir / "done";
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("results-detailchart"),
                  "samples 21 " + Levels() + ";cmd 32859;activate 0;settle;detailchart a;waitfile " + go.string() +
                      ";select 6;settle;detailchart b;waitfile " + done.string() + ";exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()},
                       {"TARVEX_AUDIO_OUTPUT", "null"}});
  auto onScreen = [&](const std::string& label) {
    int x0 = 0, y0 = 0;
    if (std::sscanf(p.Value(label + ".origin").c_str(), "%d,%d", &x0, &y0) != 2) return std::string("no origin");
    std::string wrong;
    for (const std::string& px : p.Values(label + ".px")) {
      int x = 0, y = 0;
      unsigned rgb = 0;
      if (std::sscanf(px.c_str(), "%d,%d,%X", &x, &y, &rgb) != 3) return "unreadable " + px;
      if (ScreenPixel(server.Display(), x0 + x, y0 + y) != rgb) wrong += " " + px;
    }
    return wrong;
  };
  for (const char* label : {"a", "b"}) {
    SCOPED_TRACE(label);
    ASSERT_TRUE(p.WaitForDump(label)) << p.Dump();
    int drawn = 0, white = 0;
    for (const std::string& px : p.Values(std::string(label) + ".px")) (px.ends_with(",FFFFFF") ? white : drawn)++;
    EXPECT_GE(drawn, 10) << p.Dump();
    EXPECT_GE(white, 10) << p.Dump();
    // The window paints some time after it has reported: look until the chart shows.
    WaitFor([&] { return onScreen(label).empty(); });
    EXPECT_EQ(onScreen(label), "") << "screen pixels unlike the chart";
    std::ofstream(label == std::string("a") ? go : done) << "1";
  }
  // Another sample moves the cursor: the chart differs.
  EXPECT_NE(p.Values("a.px"), p.Values("b.px"));
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
}

// 隐藏网格 chosen in the three-dimensional view's context menu with the real pointer: the grid
// goes from the whole picture, not only from the strip that the menu covered.
TEST(OctView, HidingTheGridRepaintsTheWholePicture) {
  fs::path dir = TestDir("octgrid");
  fs::path go = dir / "go", done = dir / "done";
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  std::string rows;
  for (int i = 0; i < 12; ++i) rows += "|" + std::to_string(50 + i) + ",60,70,65";
  TarvexProcess p(TestInstance("results-octgrid"),
                  "samples 10 63Hz,125Hz,250Hz,W_A" + rows + ";docevent 2 9 70;octview 0 -1;settle;"
                  "listdump o;octgridpx g;waitfile " + go.string() + ";"
                  // Outside the plot (no readout), at the view's upper left.
                  "viewrclick 10 5;waitmenu;menupick 隐藏网格;settle;listdump h;waitfile " + done.string() + ";exit",
                  {}, {{"DISPLAY", server.Display()}});
  ASSERT_TRUE(p.WaitForDump("g")) << p.Dump();
  int x0 = 0, y0 = 0;
  ASSERT_EQ(std::sscanf(p.Value("o.oct").c_str(), "%d,%d", &x0, &y0), 2) << p.Dump();
  struct Point {
    int x, y;
    unsigned with, without;
  };
  std::vector<Point> points;
  for (const std::string& px : p.Values("g.px")) {
    Point q{};
    ASSERT_EQ(std::sscanf(px.c_str(), "%d,%d,%X,%X", &q.x, &q.y, &q.with, &q.without), 4) << px;
    points.push_back(q);
  }
  ASSERT_GE(points.size(), 3u) << p.Dump();
  auto shows = [&](bool grid) {
    return std::all_of(points.begin(), points.end(), [&](const Point& q) {
      return ScreenPixel(server.Display(), x0 + q.x, y0 + q.y) == (grid ? q.with : q.without);
    });
  };
  // The window paints some time after it has reported: look until the grid shows.
  EXPECT_TRUE(WaitFor([&] { return shows(true); })) << p.Dump();
  std::ofstream(go) << "1";
  ASSERT_TRUE(p.WaitForDump("h")) << p.Dump();
  // The view's grid flag (the sixth of its figures): shown before, hidden after.
  auto gridFlag = [](const std::string& oct) {
    std::istringstream in(oct);
    std::string field;
    for (int i = 0; i < 6; ++i) std::getline(in, field, ',');
    return field;
  };
  EXPECT_EQ(gridFlag(p.Value("o.oct")), "1") << p.Value("o.oct");
  EXPECT_EQ(gridFlag(p.Value("h.oct")), "0") << p.Value("h.oct");
  EXPECT_TRUE(WaitFor([&] { return shows(false); }));
  for (const Point& q : points)
    EXPECT_EQ(ScreenPixel(server.Display(), x0 + q.x, y0 + q.y), q.without) << q.x << "," << q.y;
  std::ofstream(done) << "1";
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
}

}  // namespace

namespace {

// The child frames whose view is of class viewClass, as `dump` lists them.
int FramesOf(const TarvexProcess& p, const std::string& label, const std::string& viewClass) {
  int n = 0;
  for (int i = 0; i < std::stoi(p.Value(label + ".frames")); ++i)
    if (p.Value(label + ".frame." + std::to_string(i)).find("|" + viewClass + "|") != std::string::npos) ++n;
  return n;
}

}  // namespace

TEST(EventsView, DeletingAnEventClosesTheSpectrumViewsOfEvents) {
  // The spectrum of the second event is open; 删除事件 of the first row in the list: no view
  // stays that would draw another event under the name of one that is gone (that of a sample
  // stays: it names no event).
  TarvexProcess p(TestInstance("results-delete-spectrum"),
                  "samples 21 " + Levels() + ";cmd 32859;settle;listdump a;octview 1 -1;settle;"
                  "octview -1 3;settle;dump b;frame 1;settle;listdump l;select 0;cmd 32836;settle;"
                  "listdump c;dump d;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"TARVEX_AUDIO_OUTPUT", "null"}});
  ASSERT_EQ(p.Wait(), 0);
  ASSERT_EQ(p.Value("a.rows"), "2");
  EXPECT_EQ(FramesOf(p, "b", "COctView"), 2) << p.Dump();
  ASSERT_EQ(p.Value("l.rows"), "2") << p.Dump();
  EXPECT_EQ(p.Value("c.rows"), "1");
  EXPECT_EQ(FramesOf(p, "d", "COctView"), 1) << p.Dump();
  EXPECT_EQ(std::stoi(p.Value("d.frames")), std::stoi(p.Value("b.frames")) - 1);
}
