// Commands timed where the user waits for them: the program (the test host of the test build:
// the same libraries and start-up as the program users run, driven by a script of its own) is
// started with settings of its own, reads an instrument file of n, 4n and 16n rows through File
// Open and its instrument dialog, and then runs each command timed here from the command to
// the last UI step of its result (the list shown and the window settled: every picture drawn).
// While a command runs, a timer pings the UI thread every 5 ms; the longest gap between two
// pings is the longest step the user saw the window not answer. Prints, per command and size,
// the median and the largest of the total and of the longest UI step over the runs, and the
// growth of the total (time ~ size^k). Then a 48 kHz stereo recording of an hour is opened:
// from the instrument chosen to the exact picture (no part of it drawn from a preview), and to
// the window settled, with the longest UI step.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" bench_commands_in_program HOST FOLDER [RUNS] [FILTER]
//
// HOST is the built TarvexTestHost; FOLDER keeps the files made (once) and each run's folders;
// FILTER runs only the commands whose name holds it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An instrument text (one-octave bands) of rows lines at 10 a second: a 40-second flyover
// (peak 85 dB over 50 dB) every 300 s.
std::string InstrumentFile(const fs::path& folder, long long rows) {
  const fs::path path = folder / ("nx" + std::to_string(rows) + ".NX");
  if (fs::exists(path)) return path.string();
  const fs::path part = path.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary);
    out << "NX3580\r\n测点:P1\r\n类型:1/1OCT\r\n开始时间:2021-05-04 00:00:00\r\n间隔:100ms\r\n[data]\r\n";
    for (int c = 0; c < 10; ++c) out << "L" << c << " ";
    out << "Time\r\n";
    char row[256];
    for (long long k = 0; k < rows; ++k) {
      const double t = double(k % 3000) / 10, d = (t - 60.0) / 8.0;
      const double level = 50.0 + 35.0 * std::exp(-d * d) + 0.5 * std::sin(double(k) * 0.37);
      int n = 0;
      for (int c = 0; c < 10; ++c)
        n += std::snprintf(row + n, sizeof row - size_t(n), "%.1f\t", c == 0 ? level : level - 8 - 0.3 * c);
      std::snprintf(row + n, sizeof row - size_t(n), "00:00:00:000\r\n");
      out << row;
    }
  }
  fs::rename(part, path);
  return path.string();
}

void Put(std::ofstream& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(char((v >> (8 * i)) & 0xFF));
}

// A 48 kHz 16-bit stereo recording of an hour as an instrument writes it (its fact chunk holds
// the start time): noise at a level that changes from second to second.
std::string Recording(const fs::path& folder) {
  const fs::path path = folder / "rec60min.wav";
  if (fs::exists(path)) return path.string();
  const fs::path part = path.string() + ".part";
  {
    const std::uint32_t rate = 48000, frames = rate * 3600u, bytes = frames * 4u;
    std::string fact(40, ' ');
    fact.replace(16, 19, "2024-03-05 10:00:30");
    std::ofstream out(part, std::ios::binary);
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
    for (std::uint32_t s = 0; s < 3600; ++s) {
      const double level = 3000.0 * (0.6 + 0.4 * std::sin(double(s) * 0.1));
      for (auto& x : second) {
        noise = noise * 1664525u + 1013904223u;
        x = std::int16_t(double(int(noise >> 20) - 2048) / 2048.0 * level);
      }
      out.write(reinterpret_cast<const char*>(second.data()), std::streamsize(second.size() * 2));
    }
  }
  fs::rename(part, path);
  return path.string();
}

struct Command {
  const char* name;
  std::string steps;  // the steps timed, from the command to its result (settle follows)
};

// The steps that open file through File Open, choosing the instrument that wrote it.
std::string OpenSteps(const std::string& file) {
  return "cmd 57601;filedialog " + file + ";waitdialog 仪器选择;dialogcheck 1018 1;dialogbutton ok;waitcmd";
}

std::vector<Command> Commands(const std::string& file) {
  return {
      {"open_instrument_file", OpenSteps(file)},
      // 噪声分析 with the method the dialog offers first.
      {"noise_analysis", "cmd 32859;waitdialog 分析类型选择;dialogbutton ok;waitcmd"},
      {"leq_analysis", "cmd 32851;waitcmd"},
  };
}

struct Figures {
  double total = -1, longest = -1, exact = -1;
};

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

// One run of command on file: the program opens the file first (untimed, but for the open
// itself), then the command is timed.
Figures Run(const std::string& host, const fs::path& folder, const std::string& file, const Command& command,
            bool isOpen) {
  const fs::path home = folder / "home";
  fs::remove_all(home);
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all);
  const fs::path dump = home / "dump.txt";
  std::string script = "settle;";
  if (!isOpen) script += OpenSteps(file) + ";settle;";
  // The clock starts at the command unless its steps start it themselves (after a dialog).
  script += "pingstart 5;";
  if (command.steps.find("clock begin") == std::string::npos) script += "clock begin;";
  script += command.steps + ";clock exact;settle;clock end;pingstop timed;exit";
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
    ::setenv("TARVEX_TEST_MESSAGE_BOX", "ok", 1);
    ::setenv("TARVEX_AUDIO_OUTPUT", "null", 1);
    ::execl(host.c_str(), host.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::string text = ReadAll(dump);
  Figures f;
  const std::string begin = Value(text, "begin.ms"), end = Value(text, "end.ms"), gap = Value(text, "timed.pinggap");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || begin.empty() || end.empty() || gap.empty()) {
    std::fprintf(stderr, "%s: the run failed (status %d)\n%s\n", command.name, status, text.c_str());
    return f;
  }
  f.total = double(std::stoll(end) - std::stoll(begin));
  f.longest = std::stod(gap);
  if (const std::string exact = Value(text, "exact.ms"); !exact.empty()) f.exact = double(std::stoll(exact) - std::stoll(begin));
  return f;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s HOST FOLDER [RUNS] [FILTER]\n", argv[0]);
    return 2;
  }
  const std::string host = argv[1];
  const fs::path folder = argv[2];
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const std::string filter = argc > 4 ? argv[4] : "";
  fs::create_directories(folder);
  const long long n = 50000;
  std::map<std::string, std::map<long long, double>> totals;
  std::printf("%-22s %9s %11s %11s %13s %13s\n", "command", "rows", "total ms", "(max)", "longest UI ms",
              "(max)");
  for (long long rows : {n, 4 * n, 16 * n}) {
    const std::string file = InstrumentFile(folder, rows);
    for (const Command& command : Commands(file)) {
      if (!filter.empty() && std::string(command.name).find(filter) == std::string::npos) continue;
      std::vector<double> total, longest;
      for (int r = 0; r < runs; ++r) {
        const Figures f = Run(host, folder, file, command, std::string(command.name) == "open_instrument_file");
        if (f.total < 0) continue;
        total.push_back(f.total);
        longest.push_back(f.longest);
      }
      if (total.empty()) continue;
      totals[command.name][rows] = Median(total);
      std::printf("%-22s %9lld %11.0f %11.0f %13.1f %13.1f%s\n", command.name, rows, Median(total),
                  *std::max_element(total.begin(), total.end()), Median(longest),
                  *std::max_element(longest.begin(), longest.end()), Median(longest) > 50 ? "  step over 50 ms" : "");
      std::fflush(stdout);
    }
  }
  // The recording of an hour: from the instrument chosen (its dialog's OK) to the exact
  // picture (no part of it drawn from a preview any more), then to the window settled.
  if (filter.empty() || std::string("open_recording").find(filter) != std::string::npos) {
    const std::string file = Recording(folder);
    const Command open{"open_recording_60min",
                       "cmd 57601;filedialog " + file + ";waitdialog 仪器选择;clock begin;dialogbutton ok;waitcmd;waitcurve preview=0"};
    std::vector<double> exact, total, longest;
    for (int r = 0; r < runs; ++r) {
      const Figures f = Run(host, folder, file, open, true);
      if (f.total < 0 || f.exact < 0) continue;
      exact.push_back(f.exact);
      total.push_back(f.total);
      longest.push_back(f.longest);
    }
    if (!total.empty())
      std::printf("%-22s exact picture %.0f ms (max %.0f), settled %.0f ms, longest UI step %.1f ms (max %.1f)\n",
                  open.name, Median(exact), *std::max_element(exact.begin(), exact.end()), Median(total), Median(longest),
                  *std::max_element(longest.begin(), longest.end()));
  }
  std::printf("\n%-22s %9s\n", "command", "k n..16n");
  for (const auto& [name, t] : totals)
    if (t.size() == 3) std::printf("%-22s %9.2f\n", name.c_str(), std::log(t.rbegin()->second / t.begin()->second) / std::log(16.0));
  return 0;
}
