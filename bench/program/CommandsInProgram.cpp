// What the user waits for, timed in the program: the program (the test host of a Release build
// with its tests: the same libraries and start-up as the program users run, driven by a script
// of its own) is started with settings of its own, and each row runs its untimed set-up (a file
// opened, an analysis run) and then its timed steps. Per run it gives:
//   total       from the command (or the row's last OK, below) to the end of the row's last
//               timed step, which each row names below (the curve or the result shown, the
//               file written): not to the window settled after it;
//   longest UI  the longest step the user saw the window not answer: a timer pings the UI
//               thread every 5 ms from the command until the window has settled after the
//               timed steps (a step after the result is one the user waits on too), and a gap
//               between two pings counts the time the UI thread spent outside the main loop's
//               wait for events (a ping that came late while the loop waited, a stalled timer
//               or a thread woken late on a busy machine, is no step). A host that does not say what of a gap it waited
//               gives the gap as the clock saw it: its figure is marked "raw";
//   UI cpu      the processor time the UI thread used from the command to the end of the timed
//               steps: what the UI thread did, which a busy machine disturbs less than the clock;
//   key ms      the wait of a key pressed at the row's end, right after its result: from its
//               sending through the X server to its handling, after what input runs first
//               (the follow-ups of the result still waiting); "-" where the host has no such step;
//   peak MB     the program's peak memory over the run.
//
// HOST must be the TarvexTestHost of a Release build with tests
// (cmake -DCMAKE_BUILD_TYPE=Release -DTARVEX_BUILD_TESTS=ON), run from its build folder: the bench
// reads the CMakeCache.txt of the build the host belongs to and refuses a host of another build
// type (or one whose build it cannot find) unless --any-build is given, and then says so before
// and after the figures.
//
// The growth family: every row runs at n and 4n (16n with SIZES 3) of its own measure (lines
// of an instrument file, seconds of a log, a workbook or a recording) and prints, per size, the
// median and the largest of the total and of the longest UI step over the runs, the median UI
// cpu and the peak memory of the program. Then the exponent k of time ~ size^k from n to 4n for
// the total and for the longest step: a fixed part (a dialog) keeps k under 1 for small work;
// k over 1.2 is worse than n log n and is flagged. The rows, and where their total ends:
//   open/*          the readers as the program starts them: File Open, the file dialog, the
//                   instrument dialog where the kind asks for one, until the file is shown;
//                   timed from the last OK the user gives before the program works (the
//                   instrument dialog's, or the file dialog's: a log is read before it asks
//                   how to open it, and that question is answered at once). An instrument
//                   file, a log and a workbook end when the File Open command has returned with
//                   the file read into its document, its curve view active and the view's
//                   picture made for it (waitcmd; its paint on the screen follows); a recording
//                   (15 min and 1 h) ends at its exact picture (the overview of all its samples
//                   drawn: waitcurve preview=0);
//   analysis/*      every command whose work runs on a worker: ends when the command has
//                   returned with its result shown;
//   view/*          a result tab opened from the list (ends when it is shown); a recording's
//                   picture zoomed in (the time axis) and moved by the wheel: ends at the exact
//                   picture;
//   export/*        the exports (the file written on a worker): end when the file is written
//                   and its message answered.
// Rows of one size, run only when the filter names them whole (never by a part of their name):
//   start           the pings begin with the script, as the main window is shown, and the
//                   program is then left idle for 2 s (its total): the longest step is the
//                   longest of the first frame and of the work that follows it, the UI cpu all
//                   the UI thread did from the program's start to idle, and after the figures
//                   the memory the idle program holds (its resident set, and of it the
//                   program's own: anonymous and shared memory, not the pages of its files).
//                   It runs without a filter too;
//   open/instrument_log_week, open/workbook_week   a week-long instrument log (604,800
//                   one-second rows) and a week's analysed workbook, ending as the day's;
//   open/recording_longest   the longest recording a WAV file holds at 48 kHz 16-bit stereo (its
//                   sizes are 32-bit: 4 GiB of samples, 6 h 12 min, a 4.3 GB file made once in
//                   FOLDER), to its exact picture. The week rows run without a filter too; this
//                   one only when it is named.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" bench_commands_in_program [--vs OTHER_HOST]
//       [--env-b NAME=VALUE]... [--load N] [--any-build] HOST FOLDER [RUNS] [FILTER] [SIZES]
//
// FOLDER keeps the files made (once) and each run's folders. FILTER is a comma-separated list:
// a row runs when an item is its name or a part of it (a row of one size: its whole name);
// NAME@SIZE runs that row at that size alone (open/recording@3600: the hour's recording).
// --vs OTHER_HOST (another build's test host: before and after a change) runs every run of a
// row on HOST (A) and OTHER_HOST (B) in turn, A B A B ..., and prints the medians of each and
// the load average over the row, and the exponents of each. --env-b NAME=VALUE sets a variable
// for B's runs only: with OTHER_HOST the same host, one build measured two ways
// (TARVEX_TEST_OVERVIEW_WORKERS=1: a recording's overview built on one worker).
// --load N runs each run twice: quiet, then with N processes that keep a core busy each
// started for it (A quiet, B quiet, A loaded, B loaded); each host's line then gives the quiet
// and the loaded figures side by side, with the load average and the tasks running as each run
// ended, for both.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A file written to its name once it is whole, so that a run stopped half-way leaves none.
std::string Made(const fs::path& path, const std::function<void(std::ofstream&)>& write) {
  if (fs::exists(path)) return path.string();
  const fs::path part = path.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary);
    write(out);
  }
  fs::rename(part, path);
  return path.string();
}

// A level at sample k of ten a second: a 40-second flyover (peak 85 dB over 50 dB) every 300 s.
double Level(long long k) {
  const double t = double(k % 3000) / 10, d = (t - 60.0) / 8.0;
  return 50.0 + 35.0 * std::exp(-d * d) + 0.5 * std::sin(double(k) * 0.37);
}

// An instrument text (one-octave bands) of rows lines at 10 a second.
std::string InstrumentFile(const fs::path& folder, long long rows) {
  return Made(folder / ("nx" + std::to_string(rows) + ".NX"), [&](std::ofstream& out) {
    out << "NX3580\r\n测点:P1\r\n类型:1/1OCT\r\n开始时间:2021-05-04 00:00:00\r\n间隔:100ms\r\n[data]\r\n";
    for (int c = 0; c < 10; ++c) out << "L" << c << " ";
    out << "Time\r\n";
    char row[256];
    for (long long k = 0; k < rows; ++k) {
      const double level = Level(k);
      int n = 0;
      for (int c = 0; c < 10; ++c)
        n += std::snprintf(row + n, sizeof row - size_t(n), "%.1f\t", c == 0 ? level : level - 8 - 0.3 * c);
      std::snprintf(row + n, sizeof row - size_t(n), "00:00:00:000\r\n");
      out << row;
    }
  });
}

// The GBK bytes of the texts the instrument writes into its log and the log's header.
constexpr const char* kGbkRecord = "\xd4\xeb\xc9\xf9\xb2\xe2\xc1\xbf\xbc\xc7\xc2\xbc";  // 噪声测量记录
constexpr const char* kGbkStart = "\xbf\xaa\xca\xbc:";                                // 开始:
constexpr const char* kGbkEnd = "\xbd\xe1\xca\xf8:";                                  // 结束:
constexpr const char* kGbkLength = "\xca\xb1\xb3\xa4";                                // 时长
constexpr const char* kGbkDate = "\xc8\xd5\xc6\xda";                                  // 日期
constexpr const char* kGbkTime = "\xca\xb1\xbc\xe4";                                  // 时间
constexpr const char* kGbkUnit = "\xb5\xa5\xce\xbb";                                  // 单位

std::string Stamp(std::time_t t, const char* format) {
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

// An instrument's level log of `seconds` one-second rows (LAFi with a flyover every five
// minutes, LASi), in a folder of its own with its header a.nx, both of one modification time as
// the instrument leaves them (the program finds a log's header by it). Returns the log's path.
std::string InstrumentLog(const fs::path& folder, long long seconds) {
  const fs::path dir = folder / ("log" + std::to_string(seconds));
  const fs::path log = dir / "0001.log";
  if (fs::exists(log)) return log.string();
  fs::create_directories(dir);
  const std::time_t start = 1709596800;  // 2024-03-05 00:00:00
  Made(dir / "a.nx", [&](std::ofstream& out) {
    out << kGbkRecord << '\r' << kGbkStart << Stamp(start, "%Y-%m-%d %H:%M:%S") << '\r' << kGbkEnd
        << Stamp(start + seconds, "%Y-%m-%d %H:%M:%S") << '\r' << kGbkLength << "\tTm=0h0m10s\r";
    for (int n = 5; n <= 35; ++n)
      out << (n == 6 ? "Mode:Fast" : n == 7 ? "Range:30-130" : n == 32 ? "SAMPLE:1.0" : "SAMPLE:9.5") << '\r';
  });
  const fs::path part = dir / "0001.part";
  {
    std::ofstream out(part, std::ios::binary);
    out << kGbkDate << '\t' << kGbkTime << "\tLAFi\tLASi\r" << kGbkUnit << "\t\tdB\tdB\r";
    char row[96];
    for (long long s = 0; s < seconds; ++s) {
      const std::string when = Stamp(start + std::time_t(s), "%Y-%m-%d\t%H:%M:%S");
      std::snprintf(row, sizeof row, "%s.00\t%.1f\t62.5\r", when.c_str(), Level(s * 10));
      out << row;
    }
  }
  fs::rename(part, log);
  for (const fs::path& p : {dir / "a.nx", log}) {
    struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
  }
  return log.string();
}

// An analysed workbook of `seconds` one-second rows of one-third-octave bands, written by the
// program's own writer in a helper (the bench itself links no part of the program).
std::string AnalysedWorkbook(const fs::path& folder, long long seconds, const std::string& writer) {
  const fs::path path = folder / ("analysed" + std::to_string(seconds) + ".xlsx");
  if (fs::exists(path)) return path.string();
  const std::string part = path.string() + ".part.xlsx";
  const std::string command = writer + " " + part + " " + std::to_string(seconds);
  if (std::system(command.c_str()) != 0 || !fs::exists(part)) return {};
  fs::rename(part, path);
  return path.string();
}

void Put(std::ofstream& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(char((v >> (8 * i)) & 0xFF));
}

// The most whole seconds of 48 kHz 16-bit stereo that a WAV file's 32-bit sizes hold.
constexpr long long kLongestRecordingSeconds = 22369;

// A 48 kHz 16-bit stereo recording of `seconds` as an instrument writes it (its fact chunk
// holds the start time): noise at a level that changes from second to second.
std::string Recording(const fs::path& folder, long long seconds) {
  return Made(folder / ("rec" + std::to_string(seconds) + "s.wav"), [&](std::ofstream& out) {
    const std::uint32_t rate = 48000, frames = rate * std::uint32_t(seconds), bytes = frames * 4u;
    std::string fact(40, ' ');
    fact.replace(16, 19, "2024-03-05 10:00:30");
    out.write("RIFF", 4);
    Put(out, 4 + 24 + 8 + std::uint32_t(fact.size()) + 8 + bytes, 4);
    out.write("WAVEfmt ", 8);
    Put(out, 16, 4), Put(out, 1, 2), Put(out, 2, 2), Put(out, rate, 4), Put(out, rate * 4, 4), Put(out, 4, 2), Put(out, 16, 2);
    out.write("fact", 4);
    Put(out, std::uint32_t(fact.size()), 4);
    out.write(fact.data(), std::streamsize(fact.size()));
    out.write("data", 4);
    Put(out, bytes, 4);
    std::vector<std::int16_t> second(2 * std::size_t(rate));
    std::uint32_t noise = 12345;
    for (long long s = 0; s < seconds; ++s) {
      const double level = 3000.0 * (0.6 + 0.4 * std::sin(double(s) * 0.1));
      for (auto& x : second) {
        noise = noise * 1664525u + 1013904223u;
        x = std::int16_t(double(int(noise >> 20) - 2048) / 2048.0 * level);
      }
      out.write(reinterpret_cast<const char*>(second.data()), std::streamsize(second.size() * 2));
    }
  });
}

// The steps that open file through File Open, choosing the instrument that wrote it (an
// instrument text asks; a log, a workbook and a recording do not, or are chosen at once).
std::string OpenNx(const std::string& file) {
  return "cmd 57601;filedialog " + file + ";waitdialog 仪器选择;dialogcheck 1018 1;dialogbutton ok;waitcmd";
}
// The same, timed from the instrument dialog's OK, as the row of a recording is.
std::string OpenNxTimed(const std::string& file) {
  return "cmd 57601;filedialog " + file + ";waitdialog 仪器选择;dialogcheck 1018 1;clock begin;dialogbutton ok;waitcmd";
}
// A log is read first and then asks how to open it (with the recordings of its run or
// without, answered at once): timed from the file dialog's OK, so that the read is in it.
std::string OpenLog(const std::string& file) {
  return "cmd 57601;filedialogpath " + file + ";clock begin;filedialog " + file +
         ";waitdialog LOG文件打开方式;dialogbutton ok;waitcmd";
}
// A workbook asks nothing: timed from the file dialog's OK (the chooser's own build before it
// is the dialog's, the same for every file).
std::string OpenWorkbook(const std::string& file) {
  return "cmd 57601;filedialogpath " + file + ";clock begin;filedialog " + file + ";waitcmd";
}
const std::string kNoise = "cmd 32859;waitdialog 分析类型选择;dialogbutton ok;waitcmd";

struct Row {
  std::string name;
  long long n;       // the smallest size; 4n (and 16n) follow
  const char* unit;  // what the size counts
  std::function<std::string(long long)> file;
  std::function<std::string(const std::string&)> setup;  // untimed, before the timed steps
  std::function<std::string(const std::string&)> timed;  // the clock starts at them unless
                                                         // they start it themselves
  bool oneSize = false;  // run at n alone, and only when the filter names it whole
  int idleMs = 0;  // > 0: no settle first; the program is left so long from its clock's
                   // beginning, then its memory read and $HOME/go made (for the steps to wait for)
};

// A recording opened through File Open, timed from the instrument dialog's OK to its exact picture.
std::string OpenRecording(const std::string& f) {
  return "cmd 57601;filedialog " + f + ";waitdialog 仪器选择;clock begin;dialogbutton ok;waitcmd;waitcurve preview=0";
}

std::vector<Row> Rows(const fs::path& folder, const std::string& writer) {
  auto nx = [folder](long long rows) { return InstrumentFile(folder, rows); };
  auto log = [folder](long long s) { return InstrumentLog(folder, s); };
  auto workbook = [folder, writer](long long s) { return AnalysedWorkbook(folder, s, writer); };
  auto recording = [folder](long long s) { return Recording(folder, s); };
  auto opened = [](const std::string& f) { return OpenNx(f); };
  auto analysed = [](const std::string& f) { return OpenNx(f) + ";settle;" + kNoise; };
  // A recording opened with its exact picture drawn.
  auto shown = [](const std::string& f) {
    return "cmd 57601;filedialog " + f + ";waitdialog 仪器选择;dialogbutton ok;waitcmd;waitcurve preview=0";
  };
  const std::string out = "$HOME/out.xlsx";
  return {
      {"start", 0, "", [](long long) { return std::string("-"); }, nullptr,
       [](const std::string&) { return std::string("waitfile $HOME/go"); }, true, 2000},
      {"open/instrument_text", 50000, "lines", nx, nullptr, [](const std::string& f) { return OpenNxTimed(f); }},
      {"open/instrument_log", 86400, "s", log, nullptr, [](const std::string& f) { return OpenLog(f); }},
      {"open/workbook", 21600, "s", workbook, nullptr, [](const std::string& f) { return OpenWorkbook(f); }},
      {"open/recording", 900, "s", recording, nullptr, OpenRecording},
      {"view/zoom", 900, "s", recording, shown,
       [](const std::string&) { return std::string("cmd 5040;waitcmd;waitcurve preview=0"); }},
      {"view/wheel", 900, "s", recording, shown,
       [](const std::string&) { return std::string("mouse wheel+ 50% 50%;waitcurve preview=0"); }},
      {"analysis/noise", 50000, "lines", nx, opened, [](const std::string&) { return kNoise; }},
      {"analysis/leq", 50000, "lines", nx, opened, [](const std::string&) { return std::string("cmd 32851;waitcmd"); }},
      {"view/event_detail", 50000, "lines", nx, analysed,
       [](const std::string&) { return std::string("activate 0;waitcmd"); }},
      {"export/events_list", 50000, "lines", nx, analysed,
       [out](const std::string&) { return "cmd 32837;filedialog " + out + ";waitcmd"; }},
      {"export/event_detail", 50000, "lines", nx,
       [](const std::string& f) { return OpenNx(f) + ";settle;" + kNoise + ";settle;activate 0;settle"; },
       [out](const std::string&) { return "cmd 32837;filedialog " + out + ";waitcmd"; }},
      // A week of an instrument's one-second log and of an analysed workbook.
      {"open/instrument_log_week", 604800, "s", log, nullptr, [](const std::string& f) { return OpenLog(f); }, true},
      {"open/workbook_week", 604800, "s", workbook, nullptr, [](const std::string& f) { return OpenWorkbook(f); }, true},
      // The longest recording one WAV file of 48 kHz 16-bit stereo holds.
      {"open/recording_longest", kLongestRecordingSeconds, "s", recording, nullptr, OpenRecording, true},
  };
}

// The row that runs only when it is named, even without a filter: its file is 4.3 GB.
constexpr const char* kNamedOnly = "open/recording_longest";

// An item of the filter: a row's name or a part of it, and the one size to run it at (0: its own).
struct Pick {
  std::string name;
  long long size = 0;
};

std::vector<Pick> Picks(const std::string& filter) {
  std::vector<Pick> picks;
  std::stringstream items(filter);
  for (std::string item; std::getline(items, item, ',');) {
    if (item.empty()) continue;
    Pick pick;
    const std::size_t at = item.find('@');
    pick.name = item.substr(0, at);
    if (at != std::string::npos) pick.size = std::max(0LL, std::atoll(item.c_str() + at + 1));
    picks.push_back(pick);
  }
  return picks;
}

// The sizes row runs at under the filter (none: it does not run).
std::vector<long long> SizesOf(const Row& row, const std::vector<Pick>& picks, int sizes) {
  std::vector<long long> own{row.n};
  if (!row.oneSize)
    for (int s = 1; s < sizes; ++s) own.push_back(own.back() * 4);
  if (picks.empty()) return row.name == kNamedOnly ? std::vector<long long>{} : own;
  std::set<long long> chosen;
  for (const Pick& pick : picks) {
    const bool named = row.oneSize ? pick.name == row.name : row.name.find(pick.name) != std::string::npos;
    if (!named) continue;
    if (pick.size > 0)
      chosen.insert(pick.size);
    else
      chosen.insert(own.begin(), own.end());
  }
  return {chosen.begin(), chosen.end()};
}

// The variables each host's runs get beside the bench's own (--env-b: B's).
std::vector<std::vector<std::pair<std::string, std::string>>> g_hostEnv;

struct Figures {
  double total = -1, longest = -1, peakMb = -1, uiCpu = -1, idleMb = -1, idleOwnMb = -1, keyMs = -1;
  bool rawLongest = false;  // the host gave the gap as the clock saw it
};

// The resident set of process pid and of it its anonymous and shared memory, in MB, from its
// status; -1 for what is not there.
std::pair<double, double> ResidentMb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  double rss = -1, own = 0;
  bool anyOwn = false;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string key;
    double kb = 0;
    if (!(fields >> key >> kb)) continue;
    if (key == "VmRSS:") rss = kb / 1024.0;
    if (key == "RssAnon:" || key == "RssShmem:") own += kb / 1024.0, anyOwn = true;
  }
  return {rss, anyOwn ? own : -1};
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Value(const std::string& dump, const std::string& key) {
  const std::string at = "\n" + key + "=";
  const std::string text = "\n" + dump;
  const std::size_t p = text.find(at);
  if (p == std::string::npos) return {};
  const std::size_t b = p + at.size();
  return text.substr(b, text.find('\n', b) - b);
}

std::string WithHome(std::string steps, const fs::path& home) {
  for (std::size_t at; (at = steps.find("$HOME")) != std::string::npos;) steps.replace(at, 5, home.string());
  return steps;
}

// One run of a row on file: its set-up untimed, then its timed steps.
Figures Run(const std::string& host, const std::vector<std::pair<std::string, std::string>>& env,
            const fs::path& folder, const std::string& file, const Row& row) {
  const fs::path home = folder / "home";
  fs::remove_all(home);
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all);
  const fs::path dump = home / "dump.txt";
  std::string script = row.idleMs > 0 ? "" : "settle;";
  if (row.setup) script += row.setup(file) + ";settle;";
  // The clock and the pings start at the command, or where its steps start the clock (at the
  // OK of its last dialog: the dialogs before it are the user's time, not the program's). The
  // total ends with the timed steps; the pings go on until the window has settled (a step
  // after the result is shown is one the user waits on too).
  std::string timed = row.timed(file);
  if (const std::size_t at = timed.find("clock begin"); at != std::string::npos)
    timed.insert(at, "pingstart 5;");
  else
    timed = "pingstart 5;clock begin;" + timed;
  script += timed + ";clock end;" + (row.idleMs > 0 ? "" : "keywait end;") + "settle;pingstop timed;exit";
  script = WithHome(script, home);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    ::setenv("TARVEX_INSTANCE_NAME", ("bench" + std::to_string(::getpid())).c_str(), 1);
    ::setenv("TARVEX_TEST_DUMP", dump.c_str(), 1);
    ::setenv("TARVEX_TEST_SCRIPT", script.c_str(), 1);
    // What is timed is the program's work: the host's own checks of its models after each
    // step stay out of it.
    ::setenv("TARVEX_TEST_NO_MODEL_CHECKS", "1", 1);
    ::setenv("TARVEX_TEST_MESSAGE_BOX", "ok", 1);
    ::setenv("TARVEX_AUDIO_OUTPUT", "null", 1);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::execl(host.c_str(), host.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  Figures f;
  if (row.idleMs > 0) {
    // From the window shown (the clock begun: a loaded machine may take seconds to get there).
    for (int waited = 0; waited < 60000 && Value(ReadAll(dump), "begin.ms").empty(); waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(row.idleMs));
    std::tie(f.idleMb, f.idleOwnMb) = ResidentMb(pid);
    std::ofstream(home / "go").put('\n');
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  const std::string text = ReadAll(dump);
  const std::string begin = Value(text, "begin.ms"), end = Value(text, "end.ms");
  std::string gap = Value(text, "timed.pingbusy");
  if (gap.empty()) {
    gap = Value(text, "timed.pinggap");
    f.rawLongest = true;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || begin.empty() || end.empty() || gap.empty()) {
    std::fprintf(stderr, "%s: the run failed (status %d)\n%s\n", row.name.c_str(), status, text.c_str());
    return f;
  }
  f.total = double(std::stoll(end) - std::stoll(begin));
  f.longest = std::stod(gap);
  f.peakMb = double(usage.ru_maxrss) / 1024.0;
  if (const std::string key = Value(text, "end.keywait"); !key.empty()) f.keyMs = std::stod(key);
  const std::string cpuBegin = Value(text, "begin.uicpu"), cpuEnd = Value(text, "end.uicpu");
  if (!cpuBegin.empty() && !cpuEnd.empty()) f.uiCpu = std::stod(cpuEnd) - (row.idleMs > 0 ? 0.0 : std::stod(cpuBegin));
  return f;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

double Largest(const std::vector<double>& v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); }

struct Measured {
  double total, longest;
};

// The load average over the last minute and the tasks running now, as the kernel gives them.
struct Load {
  double average = -1, running = -1;
};
Load LoadNow() {
  Load load;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    double five, fifteen;
    int running = 0, tasks = 0;
    if (std::fscanf(f, "%lf %lf %lf %d/%d", &load.average, &five, &fifteen, &running, &tasks) == 5)
      load.running = running;
    std::fclose(f);
  }
  return load;
}

// n processes that keep a core busy each while it lives (killed with the bench if it dies).
class BusyLoad {
 public:
  explicit BusyLoad(int n) {
    const pid_t bench = ::getpid();
    for (int i = 0; i < n; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != bench) std::_Exit(0);  // the bench ended before the signal was asked for
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) m_pids.push_back(pid);
    }
  }
  ~BusyLoad() {
    for (const pid_t pid : m_pids) ::kill(pid, SIGKILL);
    for (const pid_t pid : m_pids) ::waitpid(pid, nullptr, 0);
  }
  BusyLoad(const BusyLoad&) = delete;
  BusyLoad& operator=(const BusyLoad&) = delete;

 private:
  std::vector<pid_t> m_pids;
};

struct Series {
  std::vector<double> total, longest, peak, cpu, idle, idleOwn, key;
  bool raw = false;
  void Add(const Figures& f) {
    total.push_back(f.total);
    longest.push_back(f.longest);
    peak.push_back(f.peakMb);
    cpu.push_back(f.uiCpu);
    if (f.keyMs >= 0) key.push_back(f.keyMs);
    raw = raw || f.rawLongest;
    if (f.idleMb >= 0) idle.push_back(f.idleMb), idleOwn.push_back(f.idleOwnMb);
  }
};

// One condition's figures: total (max), longest UI (max), the key's wait (max), UI cpu, peak.
void PrintFigures(const Series& s) {
  if (s.total.empty()) {
    std::printf(" %9s %7s %8s %7s %6s %6s %7s %6s", "-", "", "", "", "", "", "", "");
    return;
  }
  std::printf(" %9.0f %7.0f %8.1f %7.1f", Median(s.total), Largest(s.total), Median(s.longest), Largest(s.longest));
  if (s.key.empty())
    std::printf(" %6s %6s", "-", "");
  else
    std::printf(" %6.1f %6.1f", Median(s.key), Largest(s.key));
  std::printf(" %7.0f %6.0f", Median(s.cpu), Median(s.peak));
}

void PrintHeader(int load) {
  const char* figures = " %9s %7s %8s %7s %6s %6s %7s %6s";
  std::printf("%-28s %9s %-5s", "row", "size", "");
  if (load > 0) std::printf(" |%-63s|%s", " quiet", (" load " + std::to_string(load)).c_str());
  std::printf("\n%-28s %9s %-5s", "", "", "");
  for (int c = 0; c < (load > 0 ? 2 : 1); ++c) {
    if (load > 0) std::printf(" |");
    std::printf(figures, "total ms", "(max)", "longest", "(max)", "key ms", "(max)", "UI cpu", "peakMB");
  }
  std::printf("\n");
}

// The runs of row at one size on each host, in turn run by run (A B A B ...: a machine whose
// speed drifts disturbs both alike), each quiet and then, with load, under load; printed as a
// line a host with the load average; false for a host on which no run succeeded.
std::vector<bool> Measure(const std::vector<std::string>& hosts, const fs::path& folder, const Row& row,
                          long long size, int runs, int load, std::vector<Measured>& medians) {
  std::vector<bool> done(hosts.size(), false);
  medians.assign(hosts.size(), Measured{});
  const std::string file = row.file(size);
  if (file.empty()) {
    std::fprintf(stderr, "%s: its file of %lld %s could not be made\n", row.name.c_str(), size, row.unit);
    return done;
  }
  const Load before = LoadNow();
  std::vector<Series> quiet(hosts.size()), loaded(hosts.size());
  std::vector<double> quietLoad, quietRunning, loadedLoad, loadedRunning;
  for (int r = 0; r < runs; ++r) {
    for (std::size_t h = 0; h < hosts.size(); ++h) {
      const Figures f = Run(hosts[h], g_hostEnv[h], folder, file, row);
      const Load now = LoadNow();
      quietLoad.push_back(now.average);
      quietRunning.push_back(now.running);
      if (f.total >= 0) quiet[h].Add(f);
    }
    if (load <= 0) continue;
    const BusyLoad busy(load);
    for (std::size_t h = 0; h < hosts.size(); ++h) {
      const Figures f = Run(hosts[h], g_hostEnv[h], folder, file, row);
      const Load now = LoadNow();
      loadedLoad.push_back(now.average);
      loadedRunning.push_back(now.running);
      if (f.total >= 0) loaded[h].Add(f);
    }
  }
  const Load after = LoadNow();
  for (std::size_t h = 0; h < hosts.size(); ++h) {
    if (quiet[h].total.empty() && loaded[h].total.empty()) continue;
    done[h] = !quiet[h].total.empty();
    if (done[h]) medians[h] = {Median(quiet[h].total), Median(quiet[h].longest)};
    const std::string label = hosts.size() > 1 ? row.name + (h == 0 ? " A" : " B") : row.name;
    std::printf("%-28s %9lld %-5s", label.c_str(), size, row.unit);
    if (load > 0) std::printf(" |");
    PrintFigures(quiet[h]);
    if (load > 0) {
      std::printf(" |");
      PrintFigures(loaded[h]);
    }
    const bool over = Median(quiet[h].longest) > 50 || (load > 0 && Median(loaded[h].longest) > 50);
    for (const Series* s : {&quiet[h], &loaded[h]})
      if (!s->idle.empty()) std::printf("  idle %.1f MB, own %.1f", Median(s->idle), Median(s->idleOwn));
    std::printf("%s%s\n", quiet[h].raw || loaded[h].raw ? "  longest raw" : "", over ? "  step over 50 ms" : "");
  }
  std::printf("%-28s load average %.2f -> %.2f; as runs ended: quiet %.2f (running %.0f)", "", before.average,
              after.average, Median(quietLoad), Median(quietRunning));
  if (load > 0)
    std::printf(", with %d busy: %.2f (running %.0f)", load, Median(loadedLoad), Median(loadedRunning));
  std::printf("; %d %s\n", runs, hosts.size() > 1 ? "pairs" : "runs");
  std::fflush(stdout);
  return done;
}

// The build type (CMAKE_BUILD_TYPE) of the build a host belongs to, from the CMakeCache.txt of
// its build folder (the host's folder or one above it); empty when none is found.
std::string BuildTypeOf(const std::string& host, fs::path& cache) {
  std::error_code error;
  fs::path dir = fs::absolute(host, error).parent_path();
  for (int up = 0; up < 4 && !dir.empty(); ++up) {
    if (fs::exists(dir / "CMakeCache.txt", error)) {
      cache = dir / "CMakeCache.txt";
      std::ifstream in(cache);
      for (std::string line; std::getline(in, line);)
        if (line.rfind("CMAKE_BUILD_TYPE:", 0) == 0) {
          const std::string type = line.substr(line.find('=') + 1);
          return type.empty() ? "(none)" : type;
        }
      return "(none)";
    }
    if (dir == dir.root_path()) break;
    dir = dir.parent_path();
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string other;
  if (const auto vs = std::find(args.begin(), args.end(), "--vs"); vs != args.end() && vs + 1 != args.end()) {
    other = *(vs + 1);
    args.erase(vs, vs + 2);
  }
  int load = 0;
  if (const auto l = std::find(args.begin(), args.end(), "--load"); l != args.end()) {
    if (l + 1 == args.end() || std::atoi((l + 1)->c_str()) <= 0) {
      std::fprintf(stderr, "--load takes the number of busy processes\n");
      return 2;
    }
    load = std::atoi((l + 1)->c_str());
    args.erase(l, l + 2);
  }
  bool anyBuild = false;
  if (const auto a = std::find(args.begin(), args.end(), "--any-build"); a != args.end()) {
    anyBuild = true;
    args.erase(a);
  }
  g_hostEnv.assign(2, {});
  for (auto e = std::find(args.begin(), args.end(), "--env-b"); e != args.end() && e + 1 != args.end();
       e = std::find(args.begin(), args.end(), "--env-b")) {
    const std::string setting = *(e + 1);
    const std::size_t eq = setting.find('=');
    if (eq == std::string::npos || eq == 0) {
      std::fprintf(stderr, "--env-b takes NAME=VALUE, not %s\n", setting.c_str());
      return 2;
    }
    g_hostEnv[1].emplace_back(setting.substr(0, eq), setting.substr(eq + 1));
    args.erase(e, e + 2);
  }
  if (args.size() < 2) {
    std::fprintf(stderr,
                 "usage: %s [--vs OTHER_HOST] [--env-b NAME=VALUE]... [--load N] [--any-build] HOST FOLDER [RUNS] "
                 "[FILTER] [SIZES]\n",
                 argv[0]);
    return 2;
  }
  // With --vs, A is HOST and B the other build's host; each run of a row runs on both in turn.
  std::vector<std::string> hosts{args[0]};
  if (!other.empty()) hosts.push_back(other);
  if (!g_hostEnv[1].empty() && other.empty()) {
    std::fprintf(stderr, "--env-b needs --vs OTHER_HOST (the same host measures one build two ways)\n");
    return 2;
  }
  // The figures are the program's only from a Release build's host.
  std::string notRelease;
  for (std::size_t h = 0; h < hosts.size(); ++h) {
    fs::path cache;
    const std::string type = BuildTypeOf(hosts[h], cache);
    if (type == "Release") continue;
    notRelease += std::string(h == 0 ? "A" : "B") + " (" + hosts[h] + ") is " +
                  (type.empty() ? "of no build found beside it (no CMakeCache.txt)"
                                : "of a " + type + " build (" + cache.string() + ")") +
                  ", not of a Release build\n";
  }
  if (!notRelease.empty()) {
    if (!anyBuild) {
      std::fprintf(stderr,
                   "%sthe bench times the program as users run it: give the TarvexTestHost of a build "
                   "configured with -DCMAKE_BUILD_TYPE=Release -DTARVEX_BUILD_TESTS=ON (or --any-build)\n",
                   notRelease.c_str());
      return 2;
    }
    std::fprintf(stderr, "WARNING: %s", notRelease.c_str());
    std::printf("WARNING: NOT RELEASE: %sthese figures are not the program's as users run it\n", notRelease.c_str());
  }
  const fs::path folder = fs::absolute(args[1]);
  const int runs = args.size() > 2 ? std::max(1, std::atoi(args[2].c_str())) : 3;
  const std::vector<Pick> picks = Picks(args.size() > 3 ? args[3] : "");
  const int sizes = args.size() > 4 ? std::clamp(std::atoi(args[4].c_str()), 2, 3) : 2;
  fs::create_directories(folder);
  // The workbook writer is built beside this program.
  const std::string writer = (fs::canonical("/proc/self/exe").parent_path() / "bench_write_analysed_workbook").string();
  std::map<std::string, std::map<long long, Measured>> measured;
  if (hosts.size() > 1) {
    std::printf("A: %s\nB: %s", hosts[0].c_str(), hosts[1].c_str());
    for (const auto& [name, value] : g_hostEnv[1]) std::printf(" %s=%s", name.c_str(), value.c_str());
    std::printf("\n");
  }
  PrintHeader(load);
  for (const Row& row : Rows(folder, writer)) {
    for (const long long size : SizesOf(row, picks, sizes)) {
      std::vector<Measured> m;
      const std::vector<bool> done = Measure(hosts, folder, row, size, runs, load, m);
      for (std::size_t h = 0; h < hosts.size(); ++h)
        if (done[h]) measured[hosts.size() > 1 ? row.name + (h == 0 ? " A" : " B") : row.name][size] = m[h];
    }
  }
  std::printf("\n%-28s %12s %12s  (quiet; k of time ~ size^k from the smallest size to the largest; over 1.2 is "
              "worse than n log n)\n",
              "row", "k total", "k longest");
  for (const auto& [name, bySize] : measured) {
    if (bySize.size() < 2) continue;
    const Measured first = bySize.begin()->second, last = bySize.rbegin()->second;
    const double span = std::log(double(bySize.rbegin()->first) / double(bySize.begin()->first));
    const double kTotal = std::log(last.total / first.total) / span;
    const double kLongest = std::log(std::max(last.longest, 1.0) / std::max(first.longest, 1.0)) / span;
    std::printf("%-28s %12.2f %12.2f%s\n", name.c_str(), kTotal, kLongest,
                kTotal > 1.2 || kLongest > 1.2 ? "  worse than n log n" : "");
  }
  if (!notRelease.empty()) std::printf("WARNING: NOT RELEASE: %s", notRelease.c_str());
  return 0;
}
