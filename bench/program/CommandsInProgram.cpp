// What the user waits for, timed in the program: the program (the test host of the test build:
// the same libraries and start-up as the program users run, driven by a script of its own) is
// started with settings of its own, and each row runs its untimed set-up (a file opened, an
// analysis run) and then its timed steps, from the command to the last UI step of its result
// (the list shown, the file written and its message answered, the picture exact, and the
// window settled: every picture drawn). While the timed steps run, a timer pings the UI thread
// every 5 ms; the longest gap between two pings is the longest step the user saw the window
// not answer. Beside them, the processor time the UI thread used from the command to the
// window settled ("UI cpu"): what the UI thread did, which a busy machine disturbs less than
// the clock (a step that waits for the X server or the disk is in the clock only).
//
// The growth family: every row runs at n and 4n (16n with SIZES 3) of its own measure (lines
// of an instrument file, seconds of a log, a workbook or a recording) and prints, per size, the
// median and the largest of the total and of the longest UI step over the runs, and the peak
// memory of the program. Then the exponent k of time ~ size^k from n to 4n for the total and
// for the longest step: a fixed part (a dialog, the settle) keeps k under 1 for small work;
// k over 1.2 is worse than n log n and is flagged. The rows:
//   open/*          the readers as the program starts them: File Open, the file dialog, the
//                   instrument dialog where the kind asks for one, until the file is shown;
//                   timed from the last OK the user gives before the program works (the
//                   instrument dialog's, or the file dialog's: a log is read before it asks
//                   how to open it, and that question is answered at once);
//   analysis/*      every command whose work runs on a worker, to the result shown;
//   view/*          a result tab opened from the list; a recording's picture zoomed in (the
//                   time axis) and moved by the wheel, to the exact picture;
//   export/*        the exports (the file written on a worker): to the file written and its
//                   message answered.
// First, the start ("start"): the pings begin with the script, as the main window is shown, and
// the program is then left idle for 2 s (its total): the longest step is the longest of the
// first frame and of the work that follows it, the UI cpu all the UI thread did from the
// program's start to idle, and beside the peak the memory the idle program holds (its resident
// set, and of it the program's own: anonymous and shared memory, not the pages of its files).
// Last, a week-long instrument log (604,800 one-second rows) and a week's analysed workbook
// opened, with their time, their longest UI step and the program's peak memory, and the
// longest recording a WAV file holds at 48 kHz 16-bit stereo (its sizes are 32-bit: 4 GiB of
// samples, 6 h 12 min; 7 h would be 4.8 GB) opened to its exact picture.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" bench_commands_in_program [--vs OTHER_HOST] [--env-b NAME=VALUE]... HOST FOLDER [RUNS] [FILTER] [SIZES]
//
// HOST is the built TarvexTestHost; FOLDER keeps the files made (once) and each run's folders;
// FILTER runs only the rows whose name holds it (the start, the week and the longest recording
// only when it names them whole: start, open/instrument_log_week, open/workbook_week,
// open/recording_longest).
// --vs OTHER_HOST (another build's test host: before and after a change) runs every run of a row on HOST (A) and OTHER_HOST (B) in turn,
// A B A B ..., prints the medians of each and the load average over the row, and the exponents
// of each. --env-b NAME=VALUE sets a variable for B's runs only: with OTHER_HOST the same
// host, one build measured two ways (TARVEX_TEST_OVERVIEW_WORKERS=1: a recording's overview
// built on one worker).
#include <fcntl.h>
#include <signal.h>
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
  int idleMs = 0;  // > 0: no settle first; the program is left so long from its clock's
                   // beginning, then its memory read and $HOME/go made (for the steps to wait for)
};

std::vector<Row> Rows(const fs::path& folder, const std::string& writer) {
  auto nx = [folder](long long rows) { return InstrumentFile(folder, rows); };
  auto opened = [](const std::string& f) { return OpenNx(f); };
  auto analysed = [](const std::string& f) { return OpenNx(f) + ";settle;" + kNoise; };
  // A recording opened with its exact picture drawn.
  auto shown = [](const std::string& f) {
    return "cmd 57601;filedialog " + f + ";waitdialog 仪器选择;dialogbutton ok;waitcmd;waitcurve preview=0";
  };
  const std::string out = "$HOME/out.xlsx";
  return {
      {"open/instrument_text", 50000, "lines", nx, nullptr, [](const std::string& f) { return OpenNxTimed(f); }},
      {"open/instrument_log", 86400, "s", [folder](long long s) { return InstrumentLog(folder, s); }, nullptr,
       [](const std::string& f) { return OpenLog(f); }},
      {"open/workbook", 21600, "s", [folder, writer](long long s) { return AnalysedWorkbook(folder, s, writer); },
       nullptr, [](const std::string& f) { return OpenWorkbook(f); }},
      {"open/recording", 900, "s", [folder](long long s) { return Recording(folder, s); }, nullptr,
       [](const std::string& f) {
         return "cmd 57601;filedialog " + f + ";waitdialog 仪器选择;clock begin;dialogbutton ok;waitcmd;waitcurve preview=0";
       }},
      {"view/zoom", 900, "s", [folder](long long s) { return Recording(folder, s); }, shown,
       [](const std::string&) { return std::string("cmd 5040;waitcmd;waitcurve preview=0"); }},
      {"view/wheel", 900, "s", [folder](long long s) { return Recording(folder, s); }, shown,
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
  };
}

// The variables each host's runs get beside the bench's own (--env-b: B's).
std::vector<std::vector<std::pair<std::string, std::string>>> g_hostEnv;

struct Figures {
  double total = -1, longest = -1, exact = -1, peakMb = -1, uiCpu = -1, idleMb = -1, idleOwnMb = -1;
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
  // OK of its last dialog: the dialogs before it are the user's time, not the program's).
  std::string timed = row.timed(file);
  if (const std::size_t at = timed.find("clock begin"); at != std::string::npos)
    timed.insert(at, "pingstart 5;");
  else
    timed = "pingstart 5;clock begin;" + timed;
  script += timed + ";clock exact;settle;clock end;pingstop timed;exit";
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
  const std::string begin = Value(text, "begin.ms"), end = Value(text, "end.ms"), gap = Value(text, "timed.pinggap");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || begin.empty() || end.empty() || gap.empty()) {
    std::fprintf(stderr, "%s: the run failed (status %d)\n%s\n", row.name.c_str(), status, text.c_str());
    return f;
  }
  f.total = double(std::stoll(end) - std::stoll(begin));
  f.longest = std::stod(gap);
  f.peakMb = double(usage.ru_maxrss) / 1024.0;
  if (const std::string exact = Value(text, "exact.ms"); !exact.empty()) f.exact = double(std::stoll(exact) - std::stoll(begin));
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

// The load average over the last minute, as the kernel gives it.
double LoadAverage() {
  double one = -1;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &one) != 1) one = -1;
    std::fclose(f);
  }
  return one;
}

struct Series {
  std::vector<double> total, longest, exact, peak, cpu, idle, idleOwn;
};

void PrintSeries(const std::string& label, const Row& row, long long size, const Series& s) {
  std::printf("%-22s %9lld %-5s %9.0f %9.0f %11.1f %9.1f %9.0f %8.0f", label.c_str(), size, row.unit,
              Median(s.total), Largest(s.total), Median(s.longest), Largest(s.longest), Median(s.cpu),
              Median(s.peak));
  if (!s.exact.empty()) std::printf("  exact picture %.0f ms (max %.0f)", Median(s.exact), Largest(s.exact));
  if (!s.idle.empty()) std::printf("  idle %.1f MB, own %.1f", Median(s.idle), Median(s.idleOwn));
  std::printf("%s\n", Median(s.longest) > 50 ? "  step over 50 ms" : "");
}

// The runs of row at one size on each host, in turn run by run (A B A B ...: a machine whose
// speed drifts disturbs both alike), printed as a line a host with the load average before and
// after; false for a host on which no run succeeded.
std::vector<bool> Measure(const std::vector<std::string>& hosts, const fs::path& folder, const Row& row,
                          long long size, int runs, std::vector<Measured>& medians) {
  std::vector<bool> done(hosts.size(), false);
  medians.assign(hosts.size(), Measured{});
  const std::string file = row.file(size);
  if (file.empty()) {
    std::fprintf(stderr, "%s: its file of %lld %s could not be made\n", row.name.c_str(), size, row.unit);
    return done;
  }
  const double loadBefore = LoadAverage();
  std::vector<Series> series(hosts.size());
  for (int r = 0; r < runs; ++r)
    for (std::size_t h = 0; h < hosts.size(); ++h) {
      const Figures f = Run(hosts[h], g_hostEnv[h], folder, file, row);
      if (f.total < 0) continue;
      Series& s = series[h];
      s.total.push_back(f.total);
      s.longest.push_back(f.longest);
      s.peak.push_back(f.peakMb);
      s.cpu.push_back(f.uiCpu);
      if (f.exact >= 0 && row.name.starts_with("open/recording")) s.exact.push_back(f.exact);
      if (f.idleMb >= 0) s.idle.push_back(f.idleMb), s.idleOwn.push_back(f.idleOwnMb);
    }
  const double loadAfter = LoadAverage();
  for (std::size_t h = 0; h < hosts.size(); ++h) {
    if (series[h].total.empty()) continue;
    done[h] = true;
    medians[h] = {Median(series[h].total), Median(series[h].longest)};
    PrintSeries(hosts.size() > 1 ? row.name + (h == 0 ? " A" : " B") : row.name, row, size, series[h]);
  }
  if (hosts.size() > 1) std::printf("%-22s load %.2f -> %.2f, %d pairs\n", "", loadBefore, loadAfter, runs);
  std::fflush(stdout);
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string other;
  if (const auto vs = std::find(args.begin(), args.end(), "--vs"); vs != args.end() && vs + 1 != args.end()) {
    other = *(vs + 1);
    args.erase(vs, vs + 2);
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
    std::fprintf(stderr, "usage: %s [--vs OTHER_HOST] [--env-b NAME=VALUE]... HOST FOLDER [RUNS] [FILTER] [SIZES]\n", argv[0]);
    return 2;
  }
  // With --vs, A is HOST and B the other build's host; each run of a row runs on both in turn.
  std::vector<std::string> hosts{args[0]};
  if (!other.empty()) hosts.push_back(other);
  if (!g_hostEnv[1].empty() && other.empty()) {
    std::fprintf(stderr, "--env-b needs --vs OTHER_HOST (the same host measures one build two ways)\n");
    return 2;
  }
  const fs::path folder = fs::absolute(args[1]);
  const int runs = args.size() > 2 ? std::max(1, std::atoi(args[2].c_str())) : 3;
  const std::string filter = args.size() > 3 ? args[3] : "";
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
  std::printf("%-22s %9s %-5s %9s %9s %11s %9s %9s %8s\n", "row", "size", "", "total ms", "(max)", "longest UI",
              "(max)", "UI cpu ms", "peak MB");
  if (filter.empty() || filter == "start") {
    const Row start{"start", 0, "", [](long long) { return std::string("-"); }, nullptr,
                    [](const std::string&) { return std::string("waitfile $HOME/go"); }, 2000};
    std::vector<Measured> m;
    Measure(hosts, folder, start, 0, runs, m);
  }
  for (const Row& row : Rows(folder, writer)) {
    if (!filter.empty() && row.name.find(filter) == std::string::npos) continue;
    long long size = row.n;
    for (int s = 0; s < sizes; ++s, size *= 4) {
      std::vector<Measured> m;
      const std::vector<bool> done = Measure(hosts, folder, row, size, runs, m);
      for (std::size_t h = 0; h < hosts.size(); ++h)
        if (done[h]) measured[hosts.size() > 1 ? row.name + (h == 0 ? " A" : " B") : row.name][size] = m[h];
    }
  }
  // The long rows run without a filter or when the filter names them whole: a filter of the
  // rows above ("open/workbook") does not start a week's file or a 4 GB recording.
  const auto runsLong = [&filter](const char* name) { return filter.empty() || filter == name; };
  // A week of an instrument's one-second log and of an analysed workbook: the time, the longest
  // step and the program's memory.
  if (runsLong("open/instrument_log_week")) {
    Row week{"open/instrument_log", 604800, "s", [&](long long s) { return InstrumentLog(folder, s); }, nullptr,
             [](const std::string& f) { return OpenLog(f); }};
    std::vector<Measured> m;
    std::printf("a week:\n");
    Measure(hosts, folder, week, week.n, runs, m);
  }
  if (runsLong("open/workbook_week")) {
    Row week{"open/workbook", 604800, "s", [&](long long s) { return AnalysedWorkbook(folder, s, writer); }, nullptr,
             [](const std::string& f) { return OpenWorkbook(f); }};
    std::vector<Measured> m;
    std::printf("a week:\n");
    Measure(hosts, folder, week, week.n, runs, m);
  }
  // The longest recording one WAV file of 48 kHz 16-bit stereo holds, to its exact picture.
  if (runsLong("open/recording_longest")) {
    const std::vector<Row> rows = Rows(folder, writer);
    Row longest = *std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.name == "open/recording"; });
    longest.name = "open/recording_longest";
    std::vector<Measured> m;
    std::printf("the longest recording:\n");
    Measure(hosts, folder, longest, kLongestRecordingSeconds, runs, m);
  }
  std::printf("\n%-22s %12s %12s  (k of time ~ size^k from n to %s; over 1.2 is worse than n log n)\n", "row",
              "k total", "k longest", sizes == 3 ? "16n" : "4n");
  for (const auto& [name, bySize] : measured) {
    if (bySize.size() < 2) continue;
    const Measured first = bySize.begin()->second, last = bySize.rbegin()->second;
    const double span = std::log(double(bySize.rbegin()->first) / double(bySize.begin()->first));
    const double kTotal = std::log(last.total / first.total) / span;
    const double kLongest = std::log(std::max(last.longest, 1.0) / std::max(first.longest, 1.0)) / span;
    std::printf("%-22s %12.2f %12.2f%s\n", name.c_str(), kTotal, kLongest,
                kTotal > 1.2 || kLongest > 1.2 ? "  worse than n log n" : "");
  }
  return 0;
}
